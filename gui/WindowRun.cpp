#include "gui/WindowRun.h"

#include "app/HeadlessRun.h"
#include "app/StartUpDecisions.h"
#include "gui/ConverterDlg.h"
#include "gui/UsageDialog.h"

#include "settings/SettingsStore.h"

#include <QApplication>

namespace lumora::gui {

namespace {

// The name and organisation under which Qt keeps what it stores.
void NameApplication()
{
    QApplication::setApplicationName(
        QString::fromUtf8(settings::kApplicationName.data(), qsizetype(settings::kApplicationName.size())));
    QApplication::setOrganizationName(
        QString::fromUtf8(settings::kProfileFolderName.data(), qsizetype(settings::kProfileFolderName.size())));
}

} // namespace

int RunWithWindow(int argc, char *argv[], const app::ParsedCommandLine &commandLine)
{
    app::QuietLibraries();
    // Qt sees the program name only: the converter's options are its own.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    NameApplication();

    CConverterDlg window(StandardPrompts());
    if (!window.Initialise(commandLine)) {
        CUsageDlg usage;
        usage.exec();
        return 1;
    }
    window.exec();
    return 0;
}

} // namespace lumora::gui
