// Paths: strokes, fills and clips of the page. Each path is converted into
// integer device points (PathFlattening.h) and handed to the surface as
// line segments, polygons or a clip region.
#include "device/DeviceMath.h"
#include "device/PageOutputDev.h"
#include "device/PathFlattening.h"
#include "device/StrokeDashing.h"
#include "surface/Region.h"

#include <GfxState.h>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Converts the state's current path in device space, clamped to the area
// around the page, every point moved by `shift` before it is rounded; in fill
// form the subpaths are grouped into compound polygons.
void ConvertPath(GfxState &state, PathForm form, double shift, int32_t flatness, int32_t pageWidth, int32_t pageHeight,
                 PathPoints &points)
{
    const GfxPath *path = state.getPath();
    if (!path)
        return;
    const double threshold = FlatnessThreshold(flatness);
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *subpath = path->getSubpath(i);
        auto pointAt = [&](int index) {
            DevicePoint point;
            state.transform(subpath->getX(index), subpath->getY(index), &point.x, &point.y);
            return DevicePoint{point.x + shift, point.y + shift};
        };
        auto startsCurve = [&](int index) { return subpath->getCurve(index); };
        ConvertSubpath(points, subpath->getNumPoints(), pointAt, startsCurve, threshold);
    }
    points.Clamp(pageWidth, pageHeight);
    if (form == PathForm::Fill)
        points.JoinOverlappingSubpaths();
}

// One line segment per pair of consecutive points.
void DrawPolyline(DrawSurface &surface, std::span<const PagePoint> points, int32_t width, uint32_t colour,
                  uint32_t style)
{
    for (size_t m = 1; m < points.size(); ++m)
        surface.DrawLines(points[m - 1].x, points[m - 1].y, points[m].x, points[m].y, width, colour, style);
}

// Whether a polygon is at most about two pixels thick: twice its area over
// its perimeter, a rectangle's shorter side give or take, is below 2.
bool IsThin(std::span<const PagePoint> polygon)
{
    double twiceArea = 0;
    double perimeter = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const PagePoint &from = polygon[i];
        const PagePoint &to = polygon[(i + 1) % polygon.size()];
        twiceArea += double(from.x) * to.y - double(to.x) * from.y;
        perimeter += std::hypot(double(to.x) - from.x, double(to.y) - from.y);
    }
    return perimeter <= 0 || std::fabs(twiceArea) < 2 * perimeter;
}

// The pen's width in whole pixels. A stroke thinner than a pixel gets width
// 0, the thin pen (see DrawSurface::DrawLines); a width of zero in the
// document asks for the thinnest line the device draws, a full pixel.
int32_t PenWidth(GfxState &state)
{
    const double width = state.getTransformedLineWidth();
    if (width > 0 && width < 1)
        return 0;
    const int32_t rounded = Round(width);
    return rounded > 0 ? rounded : 1;
}

// How far a stroke's points move before they are rounded. The surface draws
// a pen of whole pixels through the middle of the pixel at a point, so the
// pen's first pixel lies half its width, in whole pixels, before it. The
// stroke's own edge lies half its true width before the point, and the
// pen's first pixel should be the one nearest that edge, as in the PDF
// library's own rendering: a hairline lies in the pixel nearest its point,
// a one-pixel line in the pixel that holds it. Rounded as corners instead,
// a one-pixel line at 99.7 was drawn at 100.5, and one on the inner edge of
// a clip (a form field's border) was cut off by it.
double StrokeShift(GfxState &state, int32_t penWidth)
{
    const double width = state.getTransformedLineWidth();
    const double bounded = width >= 0 ? std::min(width, double(penWidth) + 1) : 0; // NaN too
    return penWidth / 2 - bounded / 2;
}

// The state's dash pattern in device pixels.
DashPattern DeviceDash(GfxState &state)
{
    DashPattern pattern;
    double phase = 0;
    for (double length : state.getLineDash(&phase))
        pattern.lengths.push_back(state.transformWidth(length));
    pattern.phase = state.transformWidth(phase);
    return pattern;
}

// A subpath drawn with the dash the document gives it: its drawn pieces as
// solid lines where they can be cut, else solid or with the surface's dash.
// The stroke's pieces are counted across its subpaths (piecesLeft), so that
// a path of many subpaths is not cut without end either.
void DrawDashedPolyline(DrawSurface &surface, std::span<const PagePoint> points, int32_t width, uint32_t colour,
                        const DashPattern &dash, std::vector<PagePoint> &pieces, double &piecesLeft)
{
    const DashDrawing drawing =
        dash.lengths.empty() ? DashDrawing::Solid : DashDrawingFor(dash, PolylineLength(points), piecesLeft);
    switch (drawing) {
    case DashDrawing::Solid: DrawPolyline(surface, points, width, colour, LINE_STYLE_SOLID); return;
    case DashDrawing::StandardDash: DrawPolyline(surface, points, width, colour, LINE_STYLE_DASHED); return;
    case DashDrawing::Pieces:
        pieces.clear();
        CutIntoDashes(points, dash, pieces);
        for (size_t i = 0; i + 1 < pieces.size(); i += 2)
            DrawPolyline(surface, std::span(pieces).subspan(i, 2), width, colour, LINE_STYLE_SOLID);
        return;
    }
}

bool SamePoints(std::span<const PagePoint> one, const std::vector<PagePoint> &other)
{
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const PagePoint &a, const PagePoint &b) { return a.x == b.x && a.y == b.y; });
}

} // namespace

// Paths laid on at no opacity show nothing; drawn in the paper's white,
// they would cover what is beneath.
void PageOutputDev::stroke(GfxState *state)
{
    if (!state || state->getStrokeOpacity() <= 0)
        return;
    const int32_t width = PenWidth(*state);
    PathPoints points(PathForm::Stroke);
    ConvertPath(*state, PathForm::Stroke, StrokeShift(*state, width), flatness_, pageWidth_, pageHeight_, points);
    const uint32_t colour = StrokeColour(*state);
    const DashPattern dash = DeviceDash(*state);
    SurfaceClipScope scope(surface_, currentClip_.get());
    std::vector<PagePoint> pieces; // of dashed subpaths, kept from one to the next
    double piecesLeft = kMostDashPieces;
    points.ForEachList([&](std::span<const PagePoint> subpath) {
        DrawDashedPolyline(surface_, subpath, width, colour, dash, pieces, piecesLeft);
    });
}

void PageOutputDev::fill(GfxState *state) { FillPath(state, FILL_MODE_WINDING); }

void PageOutputDev::eoFill(GfxState *state) { FillPath(state, FILL_MODE_EVEN_ODD); }

void PageOutputDev::clip(GfxState *state) { ClipToPath(state, FILL_MODE_WINDING); }

void PageOutputDev::eoClip(GfxState *state) { ClipToPath(state, FILL_MODE_EVEN_ODD); }

void PageOutputDev::FillPath(GfxState *state, int32_t fillMode)
{
    if (!state || state->getFillOpacity() <= 0)
        return;
    PathPoints points(PathForm::Fill);
    ConvertPath(*state, PathForm::Fill, 0, flatness_, pageWidth_, pageHeight_, points);
    const uint32_t colour = FillColour(*state);
    // A filled shape thinner than a pixel would vanish; its outline in the
    // fill colour keeps it visible. Only a lone thin subpath gets one: the
    // bridges of compound polygons are never drawn, and on a wider shape the
    // outline would only widen it by a row and a column, painting over
    // what borders it (the frame of the form field below a filled one).
    const bool outline = points.SubpathCount() == 1;
    SurfaceClipScope scope(surface_, currentClip_.get());
    points.ForEachList([&](std::span<const PagePoint> polygon) {
        surface_.FillPolygon(polygon.data(), int32_t(polygon.size()), 0, fillMode, 1, colour);
        if (outline && IsThin(polygon))
            DrawPolyline(surface_, polygon, 1, colour, LINE_STYLE_SOLID);
    });
}

void PageOutputDev::ClipToPath(GfxState *state, int32_t fillMode)
{
    if (!state)
        return;
    PathPoints points(PathForm::Fill);
    ConvertPath(*state, PathForm::Fill, 0, flatness_, pageWidth_, pageHeight_, points);
    const cairo_region_t &area = AreaOfClipPath(points, fillMode);
    // A clip only ever narrows the current one; an empty path leaves nothing.
    RegionPtr clipped = CopyRegion(currentClip_.get());
    cairo_region_intersect(clipped.get(), &area);
    ReplaceClip(std::move(clipped));
}

const cairo_region_t &PageOutputDev::AreaOfClipPath(const PathPoints &points, int32_t fillMode)
{
    // The page bounds the polygon regions: nothing outside it can be drawn,
    // and it keeps the regions' cost bounded for paths far off the page.
    const cairo_rectangle_int_t page{0, 0, pageWidth_, pageHeight_};
    clipPathLengths_.clear();
    points.ForEachList([&](std::span<const PagePoint> polygon) { clipPathLengths_.push_back(polygon.size()); });
    const auto all = points.AllPoints();
    const auto samePath = [&](const ClipPathArea &known) {
        return known.area && known.fillMode == fillMode && known.page.width == page.width &&
               known.page.height == page.height && known.lengths == clipPathLengths_ && SamePoints(all, known.points);
    };
    ++clipPathUses_;
    for (ClipPathArea &known : clipPathAreas_) {
        if (samePath(known)) {
            known.lastUse = clipPathUses_;
            return *known.area;
        }
    }
    RegionPtr area(cairo_region_create());
    points.ForEachList([&](std::span<const PagePoint> polygon) {
        RegionPtr part = MakePolygonRegion(polygon, fillMode, page);
        cairo_region_union(area.get(), part.get());
    });
    ClipPathArea &slot = *std::min_element(
        clipPathAreas_.begin(), clipPathAreas_.end(),
        [](const ClipPathArea &one, const ClipPathArea &other) { return one.lastUse < other.lastUse; });
    slot.lastUse = clipPathUses_;
    slot.points.assign(all.begin(), all.end());
    slot.lengths.swap(clipPathLengths_);
    slot.fillMode = fillMode;
    slot.page = page;
    slot.area = std::move(area);
    return *slot.area;
}

} // namespace lumora
