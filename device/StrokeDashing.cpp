/*
 * Cuts a polyline into the drawn pieces of a dash pattern. DashDrawingFor first checks the
 * pattern, estimates how many pieces the stroke needs and takes them from the stroke's budget.
 * CutIntoDashes is meant only for a pattern that got the Pieces answer, since its DashCursor reads
 * the first length and works modulo the period. The cursor runs on from one side of the polyline
 * to the next, so a dash that turns a corner goes on along the next side. Each piece's ends are
 * rounded to whole pixels.
 */
#include "device/StrokeDashing.h"

#include "device/DeviceMath.h"

#include <cmath>
#include <numeric>

namespace lumora {

namespace {

// A pattern finer than this, in pixels, shows as a lighter line at best.
constexpr double kFinestPeriod = 3;

// Where the pattern stands: which length, whether it is drawn, how much of
// it is left.
class DashCursor {
public:
    // lengths_ refers to the pattern's own vector, so the pattern must outlive the cursor; front()
    // needs at least one length.
    explicit DashCursor(const DashPattern &pattern) : lengths_(pattern.lengths), left_(lengths_.front())
    {
        const double period = pattern.Period();
        // A non-finite phase starts at the pattern's beginning, and a negative one is wrapped
        // forward by one period.
        double phase = std::isfinite(pattern.phase) ? std::fmod(pattern.phase, period) : 0;
        if (phase < 0)
            phase += period;
        // Example with lengths {4, 6}: phase 13 becomes 3, which is below 4, so the cursor starts
        // drawn with 1 left. Phase 25 becomes 5, which passes the first dash, so it starts skipped
        // with 5 of the 6 left.
        while (phase > 0 && phase >= left_) {
            phase -= left_;
            Next();
        }
        left_ -= phase;
    }

    bool Drawn() const { return drawn_; }
    double Left() const { return left_; }

    void Use(double length)
    {
        left_ -= length;
        if (left_ <= 0)
            Next();
    }

private:
    // Each length swaps the role, so an odd count repeats with the roles
    // swapped.
    void Next()
    {
        // With the single length {3}, index_ stays 0 while drawn_ flips, which gives 3 on and 3
        // off; that is why Period doubles an odd count.
        index_ = (index_ + 1) % lengths_.size();
        drawn_ = !drawn_;
        left_ = lengths_[index_];
    }

    const std::vector<double> &lengths_;
    size_t index_ = 0;
    bool drawn_ = true;
    double left_;
};

PagePoint PointAlong(const PagePoint &from, const PagePoint &to, double share)
{
    return {Round(from.x + (double(to.x) - from.x) * share), Round(from.y + (double(to.y) - from.y) * share)};
}

double SideLength(const PagePoint &from, const PagePoint &to)
{
    return std::hypot(double(to.x) - from.x, double(to.y) - from.y);
}

} // namespace

double DashPattern::Period() const
{
    const double sum = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    return lengths.size() % 2 ? 2 * sum : sum;
}

double PolylineLength(std::span<const PagePoint> points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += SideLength(points[i - 1], points[i]);
    return length;
}

DashDrawing DashDrawingFor(const DashPattern &pattern, double pathLength, double &piecesLeft)
{
    if (pattern.lengths.empty())
        return DashDrawing::Solid;
    for (double length : pattern.lengths)
        if (!std::isfinite(length) || length < 0)
            return DashDrawing::Solid;
    const double period = pattern.Period();
    if (period <= 0)
        return DashDrawing::Solid;
    // Example: a 100-pixel path with lengths {4, 6} has period 10, so (10 + 1) * 2 = 22 pieces are
    // estimated. StandardDash takes nothing from piecesLeft.
    const double pieces = (pathLength / period + 1) * double(pattern.lengths.size());
    if (period < kFinestPeriod || pieces > piecesLeft)
        return DashDrawing::StandardDash;
    piecesLeft -= pieces;
    return DashDrawing::Pieces;
}

void CutIntoDashes(std::span<const PagePoint> points, const DashPattern &pattern, std::vector<PagePoint> &pieces)
{
    if (points.size() < 2)
        return;
    DashCursor cursor(pattern);
    for (size_t i = 1; i < points.size(); ++i) {
        const PagePoint &from = points[i - 1];
        const PagePoint &to = points[i];
        const double length = SideLength(from, to);
        for (double done = 0; done < length;) {
            // When the current length lasts past the side's end, only the rest of the side is
            // used, and what remains of that length carries on to the next side.
            const bool reachesCorner = cursor.Left() >= length - done;
            const double step = reachesCorner ? length - done : cursor.Left();
            // Skipped spans and drawn spans under half a pixel add no piece but still move the
            // cursor on.
            if (cursor.Drawn() && step >= 0.5) {
                const PagePoint start = PointAlong(from, to, done / length);
                const PagePoint end = PointAlong(from, to, (done + step) / length);
                // Rounding can bring both ends onto the same pixel, and such a piece is dropped.
                if (start.x != end.x || start.y != end.y) {
                    pieces.push_back(start);
                    pieces.push_back(end);
                }
            }
            done = reachesCorner ? length : done + step;
            cursor.Use(step);
        }
    }
}

} // namespace lumora
