// The lumora program: the main window for the whole life of the process, or
// no window at all for unattended runs.
#include "app/StartUp.h"
#include "gui/Startup.h"
#include "settings/TemporaryFolder.h"

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    using namespace lumora;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const int exitCode = app::AnswerInfoRequest(arguments); exitCode >= 0)
        return exitCode;
    // Before any thread starts, so that every thread leaves these signals to
    // the one that cleans up.
    HandleEndingSignals();
    // Parsing has no effect beyond the options, so it comes first: whether a
    // window is wanted depends on -m.
    const app::ParsedCommandLine commandLine = app::ParseCommandLine(arguments);
    if (gui::RunsWithoutWindow(commandLine))
        return gui::RunHeadless(argc, argv, commandLine);
    return gui::RunWithWindow(argc, argv, commandLine);
}
