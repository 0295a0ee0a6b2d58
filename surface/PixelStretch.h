#pragma once
// Stretching a picture onto a surface, leaving the target untouched wherever
// the source has the transparent colour. Only the visible part of the
// destination is visited, so a destination far larger than the page costs no
// more than the page.
//
// Along a side the picture is enlarged on (or kept), each destination pixel
// takes the source pixel at its centre. Along a side it is shrunk on, it
// takes the mean of the source pixels it covers (of at most kMostSamples of
// them, spread evenly, so that a huge picture drawn small costs no more than
// a small one): picked one in three, a scanned page at 300 dpi lost most of
// its strokes at 100 dpi, and thin lines came and went. Transparent source
// pixels count as the target's own, so the edge of a masked shape shows
// how much of each pixel it covers.
#include "surface/Dib.h"
#include "surface/DrawSurface.h"
#include "surface/Region.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumora {

namespace stretch {

inline constexpr int32_t kMostSamples = 8;

// The source pixels each destination pixel of one side takes, destination
// pixels [first, first + count) of a side `destLength` long onto a source
// side `sourceLength` long: offsets[i] to offsets[i + 1] in `samples`.
struct SideSamples {
    std::vector<int32_t> samples;
    std::vector<size_t> offsets;

    SideSamples(int64_t first, int64_t count, int64_t destLength, int32_t sourceLength)
    {
        offsets.reserve(size_t(count) + 1);
        offsets.push_back(0);
        for (int64_t d = first; d < first + count; ++d) {
            if (sourceLength <= destLength) {
                // The centre of each destination pixel.
                samples.push_back(int32_t(((2 * d + 1) * sourceLength) / (2 * destLength)));
            } else {
                const int64_t from = (d * sourceLength) / destLength;
                const int64_t to = std::max(from + 1, ((d + 1) * sourceLength) / destLength);
                const int64_t covered = to - from;
                const int64_t taken = std::min<int64_t>(covered, kMostSamples);
                for (int64_t k = 0; k < taken; ++k)
                    samples.push_back(int32_t(from + ((2 * k + 1) * covered) / (2 * taken)));
            }
            offsets.push_back(samples.size());
        }
    }
    size_t Begin(int64_t i) const { return offsets[size_t(i)]; }
    size_t End(int64_t i) const { return offsets[size_t(i) + 1]; }
};

// Cairo's pixel 0x00RRGGBB.
inline uint32_t CairoPixel(uint32_t red, uint32_t green, uint32_t blue) { return red << 16 | green << 8 | blue; }

} // namespace stretch

// sample(x, y) gives the source colour 0x00BBGGRR at source pixel (x, y),
// rows top-down.
template <class Sample>
void StretchOnto(DrawSurface &target, const RegionRect &destination, int32_t sourceWidth, int32_t sourceHeight,
                 Sample sample, uint32_t transparentColour)
{
    cairo_surface_t *surface = target.CairoSurface();
    const int64_t destWidth = int64_t(destination.right) - destination.left;
    const int64_t destHeight = int64_t(destination.bottom) - destination.top;
    if (!surface || destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;

    RegionPtr visible = MakeRectRegion(std::max(destination.left, 0), std::max(destination.top, 0),
                                       std::min(destination.right, target.GetWidth()),
                                       std::min(destination.bottom, target.GetHeight()));
    if (target.ClipRegion())
        cairo_region_intersect(visible.get(), target.ClipRegion());
    if (cairo_region_is_empty(visible.get()))
        return;

    cairo_surface_flush(surface);
    uint8_t *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int rectangles = cairo_region_num_rectangles(visible.get());
    for (int i = 0; i < rectangles; ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(visible.get(), i, &rect);
        const stretch::SideSamples columns(rect.x - int64_t(destination.left), rect.width, destWidth, sourceWidth);
        const stretch::SideSamples rows(rect.y - int64_t(destination.top), rect.height, destHeight, sourceHeight);
        for (int y = 0; y < rect.height; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(data + size_t(rect.y + y) * stride) + rect.x;
            for (int x = 0; x < rect.width; ++x) {
                uint32_t red = 0, green = 0, blue = 0, taken = 0, kept = 0;
                for (size_t r = rows.Begin(y); r < rows.End(y); ++r) {
                    for (size_t c = columns.Begin(x); c < columns.End(x); ++c) {
                        const uint32_t colour = sample(columns.samples[c], rows.samples[r]);
                        ++taken;
                        if (colour == transparentColour) {
                            ++kept;
                            continue;
                        }
                        red += RedOf(colour);
                        green += GreenOf(colour);
                        blue += BlueOf(colour);
                    }
                }
                if (kept == taken)
                    continue;
                if (taken == 1) { // the common case: one pixel, copied without dividing
                    row[x] = stretch::CairoPixel(red, green, blue);
                    continue;
                }
                const uint32_t below = row[x];
                const auto mean = [&](uint32_t sum, uint32_t beneath) {
                    return uint8_t((sum + kept * beneath + taken / 2) / taken);
                };
                row[x] = stretch::CairoPixel(mean(red, (below >> 16) & 0xFF), mean(green, (below >> 8) & 0xFF),
                                             mean(blue, below & 0xFF));
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace lumora
