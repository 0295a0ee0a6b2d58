#pragma once
// Threads carry a name of their own, so that a profiler, a debugger or
// /proc/<pid>/task tells the fonts' loading from a page's painting.

namespace lumora {

// Names the calling thread; names longer than 15 bytes are cut, as the
// system keeps no more. Nothing happens where names are not kept.
void NameThisThread(const char *name);

} // namespace lumora
