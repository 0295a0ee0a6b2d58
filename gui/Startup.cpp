#include "gui/Startup.h"

#include "app/HeadlessRun.h"
#include "app/StartUp.h"
#include "gui/ConverterDlg.h"
#include "gui/UsageDialog.h"

#include <QApplication>

namespace lumora::gui {

int RunWithWindow(int argc, char *argv[], const app::ParsedCommandLine &commandLine)
{
    app::QuietLibraries(false);
    // Qt sees the program name only: the converter's options are its own.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    app::NameApplication();

    CConverterDlg window(StandardPrompts());
    app::RoutePageWriterMessages(window.JobWindow());
    if (!window.Initialise(commandLine)) {
        CUsageDlg usage;
        usage.exec();
        return 1;
    }
    window.exec();
    return 0;
}

} // namespace lumora::gui
