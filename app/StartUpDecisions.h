#pragma once
// The decisions of start-up, apart from the window so that they can be
// tested: what a command line asks for before anything else, what an
// unattended run says when it ends at once, and how Qt is kept from writing
// on standard error.
//
// An unattended run (-m, or no display to show the window on) can never be
// used again once its queue is empty: it ends then, with the exit code of
// its conversions, and ends at once with the usage text when it was given
// nothing to convert. Its messages go to standard error, each with its
// cause.
#include "app/CommandLine.h"

#include <string>
#include <vector>

namespace lumora::app {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 1;

// --help and --version (the GNU conventions), looked for before the option
// table and before "--"; the first one found counts.
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(const std::vector<std::string> &arguments);

// The usage text with plain line ends, followed by the long options.
std::string HelpText();
// "lumora (Lumora PDF to HTML Converter) <version>" and a line end.
std::string VersionText();

// Answers --help (standard output) or --version; the exit code, or -1 when
// the command line asked for neither.
int AnswerInfoRequest(const std::vector<std::string> &arguments);

// Unknown options ("-x"), named for an unattended run; empty when there are
// none.
std::string IgnoredArgumentsMessage(const std::vector<std::string> &ignored);

// What limits an unattended run without its asking: a line for the stored
// page range when the run sets none itself, and one for the stored zoom when
// it sets none and that is not the usual 100; each says how to go back.
std::vector<std::string> StoredLimitMessages(const CommandLineOptions &options);

// What an unattended run with nothing queued prints before the usage text.
std::string NothingToConvertMessage(const CommandLineOptions &options);

// Keeps Qt quiet on standard error: a private runtime folder for it when
// XDG_RUNTIME_DIR is missing. Call before the QApplication exists. (Runs
// without a window load no Qt at all.)
void QuietLibraries();

// The folder used for XDG_RUNTIME_DIR when none is set: owned by the user,
// mode 0700, under the temporary directory; empty when none could be made.
std::string PrivateRuntimeDirectory();

} // namespace lumora::app
