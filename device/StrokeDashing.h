#pragma once
// Dashed strokes. The surface's own dash is one fixed pattern (three pen
// widths on, one off), so a stroke with the document's dash pattern is cut
// into its drawn pieces here and each piece is drawn solid: a plot's dotted
// grid or a 4-on-6-off rule look as they do in the document.
#include "lumora_engine.h"

#include <cstddef>
#include <span>
#include <vector>

namespace lumora {

// Lengths in device pixels, alternately drawn and skipped (an odd count
// repeats with the roles swapped, as the document's pattern does), and how
// far into them each subpath starts.
struct DashPattern {
    std::vector<double> lengths;
    double phase = 0;

    // The pattern's length once round (twice the lengths for an odd count).
    double Period() const;
};

// How a stroke's dash is drawn.
enum class DashDrawing {
    Solid,        // no pattern, or one of zero length
    Pieces,       // cut into its drawn pieces (CutIntoDashes)
    StandardDash, // too fine or too many pieces: the surface's own dash
};

// The most pieces one stroke is cut into: each becomes a line of its own.
inline constexpr double kMostDashPieces = 50000;

// Whether `pattern` (lengths already in device pixels, as the document gives
// them: perhaps negative or not numbers) can be cut along `pathLength` pixels
// of stroke into at most `piecesLeft` pieces, which then go from it.
DashDrawing DashDrawingFor(const DashPattern &pattern, double pathLength, double &piecesLeft);

// The drawn pieces of the polyline `points` dashed by `pattern` (valid for
// Pieces), as pairs of end points appended to `pieces`; a piece that turns a
// corner is one piece per side of it. Pieces shorter than half a pixel draw
// nothing with flat ends and are left out.
void CutIntoDashes(std::span<const PagePoint> points, const DashPattern &pattern, std::vector<PagePoint> &pieces);

// The summed length of a polyline's sides.
double PolylineLength(std::span<const PagePoint> points);

} // namespace lumora
