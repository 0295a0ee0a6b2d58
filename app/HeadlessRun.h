#pragma once
// The run without a window, and what it shares with the run that has one.
// Nothing here needs more of Qt than its core, so that an unattended run
// loads no library of the window system.
#include "app/CommandLine.h"
#include "app/ConversionJob.h"

namespace lumora::app {

// Unattended runs (-m) never show a window, and without a display none can
// be shown: these run without any window object.
bool RunsWithoutWindow(const ParsedCommandLine &commandLine);

// Whether an X or Wayland display can be reached.
bool HasDisplay();

// The run without a window: the worker, the command line, the event loop.
int RunHeadless(int argc, char *argv[], const ParsedCommandLine &commandLine);

// The application's name and organisation, under which Qt keeps its
// settings; call once the application object exists.
void NameApplication();

// The page writer's "Create file error" goes nowhere under -r, to standard
// error under -m, and to the window otherwise.
void RoutePageWriterMessages(JobWindow &window);

} // namespace lumora::app
