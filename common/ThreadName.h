#pragma once
// Threads carry a name of their own, so that a profiler, a debugger or
// /proc/<pid>/task tells the fonts' loading from a page's painting.

#include <functional>
#include <string>
#include <thread>

namespace lumora {

// Names the calling thread; names longer than 15 bytes are cut, as the
// system keeps no more. Nothing happens where names are not kept.
void NameThisThread(const char *name);

// Starts `thread` running `body` under that name, unless it runs already;
// false when the system gives no thread (the caller then does the work
// itself).
bool StartNamedThread(std::thread &thread, std::string name, std::function<void()> body);

} // namespace lumora
