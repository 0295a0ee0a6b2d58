#include "surface/SurfaceState.h"

namespace lumora {

namespace {
// Per thread: a page picture painted on another thread while this one
// captures a page must paint, not record.
thread_local PageObject *capturedPage = nullptr;
} // namespace

DrawSurface &PageSurface()
{
    static DrawSurface pageSurface;
    return pageSurface;
}

PageObject *CurrentPageObject() { return capturedPage; }
void SetCurrentPageObject(PageObject *page) { capturedPage = page; }

} // namespace lumora
