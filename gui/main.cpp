// The lumora program: the main window for the whole life of the process, or
// no window at all for unattended runs. The window side is a module loaded
// only when a window is wanted, so that unattended runs start without the
// window system's libraries.
#include "app/HeadlessRun.h"
#include "app/StartUpDecisions.h"
#include "app/WindowModuleLoader.h"
#include "settings/TemporaryFolder.h"

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    using namespace lumora;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const int exitCode = app::AnswerInfoRequest(arguments); exitCode >= 0)
        return exitCode;
    // Parsing has no effect beyond the options, so it comes first: whether a
    // window is wanted depends on -m.
    const app::ParsedCommandLine commandLine = app::ParseCommandLine(arguments);
    if (!app::RunsWithoutWindow(commandLine))
        return app::RunWindowModule(argc, argv);
    // Before any thread starts, so that every thread leaves these signals to
    // the one that cleans up.
    HandleEndingSignals();
    return app::RunHeadless(commandLine);
}
