// The window side of the program as a module of its own, which the program
// loads only when a window is wanted (app/WindowModuleLoader.h).
#include "app/WindowModuleLoader.h"

#include "app/CommandLine.h"
#include "gui/WindowRun.h"
#include "settings/TemporaryFolder.h"

#include <string>
#include <type_traits>
#include <vector>

extern "C" __attribute__((visibility("default"))) int lumora_window_main(int argc, char *argv[])
{
    using namespace lumora;
    // The module has its own temporary folder, so it is this module's
    // handler that must remove it on SIGINT, SIGTERM and SIGHUP.
    HandleEndingSignals();
    const std::vector<std::string> arguments(argv, argv + argc);
    return gui::RunWithWindow(argc, argv, app::ParseCommandLine(arguments));
}

static_assert(std::is_same_v<decltype(lumora_window_main), lumora::app::WindowMain>);
