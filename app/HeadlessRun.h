#pragma once
// The run without a window, and what it shares with the run that has one.
// Nothing here uses Qt: a run without a window loads none of it.
#include "app/CommandLine.h"
#include "app/ConversionJob.h"

namespace lumora::app {

// Unattended runs (-m) never show a window, and without a display none can
// be shown: these run without any window object.
bool RunsWithoutWindow(const ParsedCommandLine &commandLine);

// Whether an X or Wayland display can be reached.
bool HasDisplay();

// The run without a window: the worker and the command line. Returns only
// when there is nothing to convert; otherwise the worker ends the process
// after the last file.
int RunHeadless(const ParsedCommandLine &commandLine);

} // namespace lumora::app
