#pragma once
// Start-up: where the settings live, whether the program needs a window at
// all, and the run itself, with the window or without one.
#include "app/CommandLine.h"

namespace lumora::gui {

// Unattended runs (-m) never show a window, and without a display none can
// be shown: these run without any window object.
bool RunsWithoutWindow(const app::ParsedCommandLine &commandLine);

// Whether an X or Wayland display can be reached.
bool HasDisplay();

// The run without a window: the worker, the command line, the event loop.
int RunHeadless(int argc, char *argv[], const app::ParsedCommandLine &commandLine);

// The run with the main window for the whole life of the process.
int RunWithWindow(int argc, char *argv[], const app::ParsedCommandLine &commandLine);

} // namespace lumora::gui
