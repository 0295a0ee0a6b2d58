#pragma once
// The window side of the program is a module of its own, loaded only when a
// window is wanted: a run without one then never loads, nor relocates, the
// window system's libraries (Qt's widgets and GUI, X, EGL, D-Bus, ...).
//
// The module holds its own copy of the code below the window, the shared
// caches (fonts, faces) among it: once loaded, the whole run happens inside
// it, and the program's copy stays unused. Everything else a conversion
// uses is made for it and handed down, so no state is split between them.
#include <string>
#include <vector>

namespace lumora::app {

// The module's file name and the one function it exports: the whole run
// with the window, from the program's arguments to its exit code.
inline constexpr const char *kWindowModuleName = "liblumora_window.so";
inline constexpr const char *kWindowMainName = "lumora_window_main";
using WindowMain = int(int argc, char *argv[]);

// Where the module is looked for, in order, each ending in '/': beside the
// running executable (the build tree), the install's folder for it relative
// to the executable (bin/../lib/lumora), and that folder under the
// configured install prefix.
std::vector<std::string> WindowModuleCandidates();

// Loads the module from the first candidate that holds it and runs its
// WindowMain. When there is none, or it cannot be loaded, says so on
// standard error and returns 1.
int RunWindowModule(int argc, char *argv[]);

} // namespace lumora::app
