#pragma once
// Diagnostic trace lines of the drawing primitives. They go to the hook of
// the surface they are drawn on, which has none unless a developer connects
// one: then they are discarded.
#include <cstdarg>

namespace lumora {

using TraceHook = void (*)(const char *line);


// Formats a line printf-style and hands it to the hook, if any.
void Trace(TraceHook hook, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace lumora
