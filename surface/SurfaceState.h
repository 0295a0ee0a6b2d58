#pragma once
// The drawing surface's process-wide state: the page surface and the page
// object being captured. One page is rendered at a time in the whole
// process, from one thread; nothing here is locked. The page object being
// captured is the rendering thread's own: page pictures painted on another
// thread meanwhile (onto surfaces of their own) always paint.
#include "surface/DrawSurface.h"

namespace lumora {

// The bitmap of the page being rendered.
DrawSurface &PageSurface();

// The page object the primitives called on this thread record into, or
// null: then they paint.
PageObject *CurrentPageObject();
void SetCurrentPageObject(PageObject *page);

} // namespace lumora
