#pragma once
// Where the files that ship beside the executable live, and where temporary
// files go.
#include <string>
#include <vector>

namespace lumora {

// The environment variable that points "beside the executable" at another
// folder. Tests use it so that each test can have its own config.ini.
inline constexpr const char *kModuleDirectoryVariable = "LUMORA_MODULE_DIR";

// A file every folder of the program's files holds (a site template).
inline constexpr const char *kProgramFileMarker = "pg_nav.htm";

// The directory of the running executable (/proc/self/exe), ending in '/';
// empty when it cannot be read.
std::string RunningExecutableDirectory();

// "Beside the executable", always ending in '/': $LUMORA_MODULE_DIR when it
// is set; else the first of the candidates below that holds the program's
// files; else the directory of the running executable.
std::string ExecutableDirectory();

// Where the program's files are looked for, in order: the directory of the
// running executable (/proc/self/exe), the directory of the library or
// program that holds the engine, the data folder of an install relative to
// each of them (bin/../share/lumora, lib/../share/lumora), and the data
// folder of the configured install prefix. Each ends in '/'.
std::vector<std::string> ProgramFileCandidates();

// The first candidate that holds the marker file; empty when none does.
std::string FirstHoldingProgramFiles(const std::vector<std::string> &candidates);

// config.ini beside the executable: ExecutableDirectory() + "config.ini".
// The font name mapping and the settings store both read it through this.
std::string ConfigIniPath();

// $TMPDIR when set and not empty, else "/tmp"; never ends in '/'.
std::string TemporaryDirectory();

} // namespace lumora
