#include "surface/Trace.h"

#include <cstdio>

namespace lumora {
void Trace(TraceHook hook, const char *format, ...)
{
    if (!hook)
        return; // the normal case: formatting costs nothing
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    hook(line);
}

} // namespace lumora
