/*
 * Builds cairo regions from rectangles and polygons, converts them to and from recorded ClipBlock
 * data, and applies them as a cairo clip. A polygon that is an upright rectangle becomes a
 * rectangle region directly. Any other polygon is filled without antialiasing into an 8-bit mask
 * the size of its box (cut to the bounds), and the mask is read back as one-pixel-high runs of set
 * pixels. ClipBlock data keeps the region's rectangles in the order cairo gives them, plus their
 * extents; reading it back drops empty rectangles.
 */
#include "surface/Region.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace lumora {

RegionPtr MakeRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Equal or inverted edges give an empty region: left 5, right 5 has no pixels.
    if (right <= left || bottom <= top)
        return RegionPtr(cairo_region_create());
    // Cairo takes a width and height: left 2, right 5 becomes x 2, width 3.
    const cairo_rectangle_int_t rect{left, top, right - left, bottom - top};
    return RegionPtr(cairo_region_create_rectangle(&rect));
}

RegionPtr CopyRegion(const cairo_region_t *region)
{
    return RegionPtr(region ? cairo_region_copy(region) : cairo_region_create());
}

namespace {

// Each point claims the pixel to its right and below it, so points (0,0) and (4,3) give x 0, y 0,
// width 5, height 4 before the box is cut to the bounds. The sums are done in int64_t, so a point
// at INT32_MAX plus one cannot overflow.
cairo_rectangle_int_t PolygonBox(std::span<const PagePoint> points, const cairo_rectangle_int_t &bounds)
{
    int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const PagePoint &point : points) {
        left = std::min<int64_t>(left, point.x);
        top = std::min<int64_t>(top, point.y);
        right = std::max<int64_t>(right, point.x + 1);
        bottom = std::max<int64_t>(bottom, point.y + 1);
    }
    left = std::max<int64_t>(left, bounds.x);
    top = std::max<int64_t>(top, bounds.y);
    right = std::min<int64_t>(right, int64_t(bounds.x) + bounds.width);
    bottom = std::min<int64_t>(bottom, int64_t(bounds.y) + bounds.height);
    // Nothing of the polygon lies within the bounds; the caller treats a zero width as an empty
    // region.
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

// Scans a rasterised mask row by row into one rectangle per run of set pixels.
std::vector<cairo_rectangle_int_t> MaskRuns(cairo_surface_t *mask, const cairo_rectangle_int_t &box)
{
    // The fill must reach the image memory before its bytes are read.
    cairo_surface_flush(mask);
    const unsigned char *data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<cairo_rectangle_int_t> runs;
    for (int row = 0; row < box.height; ++row) {
        const unsigned char *pixels = data + size_t(row) * stride;
        for (int column = 0; column < box.width;) {
            // An A8 mask has one byte per pixel, and any nonzero byte counts as set.
            if (!pixels[column]) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < box.width && pixels[column])
                ++column;
            // Set columns 2 to 4 of row 0, with box.x 10, give the run {12, box.y, 3, 1}.
            runs.push_back({box.x + start, box.y + row, column - start, 1});
        }
    }
    return runs;
}

// The corners of an upright rectangle given as four points, each side
// horizontal or vertical in turn (a closing point repeating the first may
// follow); none for any other polygon.
std::optional<RegionRect> UprightRectangle(std::span<const PagePoint> points)
{
    // A closing point that repeats the first is dropped, so five points can still make a
    // rectangle.
    if (points.size() == 5 && points[4].x == points[0].x && points[4].y == points[0].y)
        points = points.first(4);
    if (points.size() != 4)
        return std::nullopt;
    const auto across = [&](size_t i) { return points[i].y == points[(i + 1) % 4].y; };
    const auto upDown = [&](size_t i) { return points[i].x == points[(i + 1) % 4].x; };
    // The sides must alternate, starting horizontal or starting vertical; a rectangle turned at
    // any other angle fails both tests.
    const bool acrossFirst = across(0) && upDown(1) && across(2) && upDown(3);
    const bool upDownFirst = upDown(0) && across(1) && upDown(2) && across(3);
    if (!acrossFirst && !upDownFirst)
        return std::nullopt;
    // Corners 0 and 2 are opposite each other, so their minimum and maximum give the edges
    // whichever way the points turn.
    return RegionRect{std::min(points[0].x, points[2].x), std::min(points[0].y, points[2].y),
                      std::max(points[0].x, points[2].x), std::max(points[0].y, points[2].y)};
}

} // namespace

RegionPtr MakePolygonRegion(std::span<const PagePoint> points, int32_t fillMode, const cairo_rectangle_int_t &bounds)
{
    // Most clip paths are rectangles, whose pixels need no rasterising: with
    // corners on pixel corners they are the pixels the mask would show.
    if (const auto rect = UprightRectangle(points)) {
        // The edges are clamped to the bounds in int64_t. If clamping empties the rectangle,
        // MakeRectRegion returns an empty region.
        return MakeRectRegion(std::max(rect->left, bounds.x), std::max(rect->top, bounds.y),
                              int32_t(std::min<int64_t>(rect->right, int64_t(bounds.x) + bounds.width)),
                              int32_t(std::min<int64_t>(rect->bottom, int64_t(bounds.y) + bounds.height)));
    }
    const cairo_rectangle_int_t box = PolygonBox(points, bounds);
    if (points.size() < 3 || box.width == 0)
        return RegionPtr(cairo_region_create());
    CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, box.width, box.height));
    CairoContextPtr context(cairo_create(mask.get()));
    // If the mask or the context could not be made, the context's status shows it; the result is
    // then an empty region.
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS)
        return RegionPtr(cairo_region_create());
    cairo_set_antialias(context.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(context.get(),
                        fillMode == FILL_MODE_EVEN_ODD ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Points are pixel corners: shift by the box so coordinates stay small.
    cairo_move_to(context.get(), double(points[0].x) - box.x, double(points[0].y) - box.y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(context.get(), double(points[i].x) - box.x, double(points[i].y) - box.y);
    cairo_close_path(context.get());
    cairo_fill(context.get());
    const auto runs = MaskRuns(mask.get(), box);
    return RegionPtr(cairo_region_create_rectangles(runs.data(), int(runs.size())));
}

RecordPtr<ClipBlock> RegionToClipBlock(const cairo_region_t &region)
{
    // The header and all rectangles come from one zeroed allocation, so an empty region keeps zero
    // bounds.
    const int count = cairo_region_num_rectangles(&region);
    RecordPtr<ClipBlock> clip(
        static_cast<ClipBlock *>(std::calloc(1, sizeof(ClipBlock) + size_t(count) * sizeof(RegionRect))));
    if (!clip)
        return clip;
    clip->headerSize = sizeof(ClipBlock);
    clip->kind = 1;
    clip->rectCount = uint32_t(count);
    clip->rectBytes = uint32_t(count) * sizeof(RegionRect);
    if (count > 0) {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(&region, &extents);
        // The bounds and rectangles are stored with right and bottom edges, and are exclusive: x 2
        // with width 3 gives left 2, right 5.
        clip->bounds = {extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
    }
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(&region, i, &rect);
        clip->rects[i] = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    }
    return clip;
}

RegionPtr RegionFromClipBlock(const ClipBlock &clip)
{
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(clip.rectCount);
    for (uint32_t i = 0; i < clip.rectCount; ++i) {
        const RegionRect &rect = clip.rects[i];
        // Empty or inverted rectangles in the data are skipped, so only rectangles that hold
        // pixels reach cairo.
        if (rect.right > rect.left && rect.bottom > rect.top)
            rects.push_back({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
    }
    return RegionPtr(cairo_region_create_rectangles(rects.data(), int(rects.size())));
}

void ClipContextToRegion(cairo_t *context, const cairo_region_t &region)
{
    // Clears any path left on the context, so that only the region's rectangles form the clip.
    cairo_new_path(context);
    const int count = cairo_region_num_rectangles(&region);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(&region, i, &rect);
        cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
    }
    cairo_clip(context); // an empty path clips everything away
}

} // namespace lumora
