#pragma once
// The run with the main window. The program reaches it through the window
// module (gui/WindowModuleEntry.cpp), so that runs without a window never load
// the window system's libraries.
#include "app/CommandLine.h"

namespace lumora::gui {

// The run with the main window for the whole life of the process.
int RunWithWindow(int argc, char *argv[], const app::ParsedCommandLine &commandLine);

} // namespace lumora::gui
