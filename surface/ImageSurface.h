#pragma once
// Image surfaces for page bitmaps.
#include "surface/CairoPtr.h"

#include <cstddef>
#include <cstdint>

namespace lumora {

// Bitmaps at least this large are laid in huge pages.
inline constexpr std::size_t kHugePageSize = std::size_t(2) << 20;

// A blank (zeroed) RGB24 image surface. A page's bitmap is megabytes, and
// filling a fresh one faults in a page of memory every few rows, which
// costs more than painting a text page's picture: a bitmap of
// kHugePageSize or more gets memory of its own that the system is asked to
// back with huge pages (a handful of faults), which it does where
// transparent huge pages are enabled for those who ask. The surface owns
// that memory. A size cairo refuses gives cairo's error surface, as
// cairo_image_surface_create does.
CairoSurfacePtr NewRgbImageSurface(int32_t width, int32_t height);

} // namespace lumora
