// Writes the vector-heavy benchmark document: 120 letter pages in the manner
// of a technical book's figures, each with a heading, a few lines of caption
// and two figures drawn by cairo's PDF surface, as plotting programs make
// them: line plots on dashed grids, scatter plots clipped to their frames,
// bar charts, block diagrams with curved arrows, filled contours and meshes
// seen through nested clips, all with text labels.
//
//   make_vector_pdf out.pdf
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

namespace {

// Lets unique_ptr release the cairo surface and context when main returns early or ends.
struct SurfaceDeleter {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t *context) const { cairo_destroy(context); }
};

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr int kPages = 120;

// The same data on every run, so that every run converts the same document.
class Samples {
public:
    // The whole document draws from one stream, so adding or removing any Next call changes every
    // figure drawn after it.
    explicit Samples(uint32_t seed) : state_(seed) {}
    double Next()
    {
        // A linear congruential step; the multiply and add wrap modulo 2^32 through uint32_t
        // arithmetic.
        state_ = state_ * 1664525u + 1013904223u;
        // Keeps the top 24 bits and divides by 2^24, giving a value in [0, 1): the largest state
        // gives 16777215/16777216.
        return double(state_ >> 8) / double(1u << 24);
    }

private:
    uint32_t state_;
};

// The area one figure takes on the page.
struct Frame {
    // In cairo's page space y grows downward, so y is the top edge and y + height the bottom edge
    // of the frame.
    double x, y, width, height;
};

void Label(cairo_t *cr, double x, double y, double size, const std::string &text)
{
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// Axes with ticks and numbers, and a dashed grid behind the data.
void DrawAxes(cairo_t *cr, const Frame &frame, int ticks)
{
    // Save and restore confine the grey colour, the thin width and the dash to the grid, so the
    // frame and ticks come out solid.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 0.4);
    const double dashes[] = {2, 2};
    cairo_set_dash(cr, dashes, 2, 0);
    // Only inner lines are drawn: with 10 ticks, 9 vertical and 9 horizontal lines, all stroked
    // together at the end.
    for (int i = 1; i < ticks; ++i) {
        const double x = frame.x + frame.width * i / ticks;
        const double y = frame.y + frame.height * i / ticks;
        cairo_move_to(cr, x, frame.y);
        cairo_line_to(cr, x, frame.y + frame.height);
        cairo_move_to(cr, frame.x, y);
        cairo_line_to(cr, frame.x + frame.width, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    cairo_stroke(cr);
    for (int i = 0; i <= ticks; ++i) {
        const double x = frame.x + frame.width * i / ticks;
        // Tick values rise upward from the bottom edge, hence the subtraction from the frame's
        // bottom.
        const double y = frame.y + frame.height - frame.height * i / ticks;
        cairo_move_to(cr, x, frame.y + frame.height);
        cairo_line_to(cr, x, frame.y + frame.height - 4);
        cairo_move_to(cr, frame.x, y);
        cairo_line_to(cr, frame.x + 4, y);
        cairo_stroke(cr);
        char number[16];
        // Labels run from 0.0 to 10.0 whatever the tick count; with 5 ticks they are 0.0, 2.0, ...
        // 10.0.
        std::snprintf(number, sizeof number, "%.1f", double(i) / ticks * 10);
        Label(cr, x - 6, frame.y + frame.height + 10, 7, number);
        Label(cr, frame.x - 18, y + 2, 7, number);
    }
}

void LinePlot(cairo_t *cr, const Frame &frame, Samples &samples)
{
    DrawAxes(cr, frame, 10);
    const double colours[][3] = {{0.8, 0.1, 0.1}, {0.1, 0.3, 0.8}, {0.1, 0.6, 0.2}};
    for (int curve = 0; curve < 3; ++curve) {
        // Frequency falls in [1, 4) cycles across the frame and phase in [0, 6).
        const double frequency = 1 + 3 * samples.Next();
        const double phase = 6 * samples.Next();
        cairo_set_source_rgb(cr, colours[curve][0], colours[curve][1], colours[curve][2]);
        cairo_set_line_width(cr, 1 + curve * 0.5);
        if (curve == 2) {
            const double dashes[] = {6, 3, 1, 3};
            cairo_set_dash(cr, dashes, 4, 0);
        }
        constexpr int kSteps = 400;
        for (int step = 0; step <= kSteps; ++step) {
            const double t = double(step) / kSteps;
            // Curve 0 never decays. Curve 2 ends with amplitude 0.4·e⁻² ≈ 0.054 around 0.5, and
            // the noise adds at most ±0.01.
            const double value = 0.5 +
                                 0.4 * std::sin(frequency * t * 2 * std::numbers::pi + phase) * std::exp(-t * curve) +
                                 0.02 * (samples.Next() - 0.5);
            const double x = frame.x + t * frame.width;
            // Subtracting from 1 makes a value of 1 land at the top edge, because y grows
            // downward.
            const double y = frame.y + frame.height * (1 - value);
            step == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        // Clearing the dash after each stroke keeps later curves, legend swatches and figures
        // solid.
        cairo_set_dash(cr, nullptr, 0, 0);
        // Legend entries stack 10 units apart near the frame's top-right corner, each a 20-unit
        // swatch followed by its label.
        cairo_move_to(cr, frame.x + frame.width - 70, frame.y + 12 + 10 * curve);
        cairo_rel_line_to(cr, 20, 0);
        cairo_stroke(cr);
        Label(cr, frame.x + frame.width - 45, frame.y + 15 + 10 * curve, 7, "series " + std::to_string(curve + 1));
    }
}

void ScatterPlot(cairo_t *cr, const Frame &frame, Samples &samples)
{
    DrawAxes(cr, frame, 8);
    cairo_save(cr);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    // X positions span -5% to 105% of the width, so the clip trims the points that fall outside
    // the frame.
    cairo_clip(cr);
    for (int point = 0; point < 500; ++point) {
        // One draw sets the vertical spread, the red-to-blue colour and the radius (1.5 to 3) of
        // each point.
        const double spread = samples.Next();
        const double x = frame.x + frame.width * (samples.Next() * 1.1 - 0.05);
        const double y = frame.y + frame.height * (0.5 + (samples.Next() - 0.5) * spread);
        cairo_set_source_rgb(cr, spread, 0.3, 1 - spread);
        cairo_arc(cr, x, y, 1.5 + 1.5 * spread, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void BarChart(cairo_t *cr, const Frame &frame, Samples &samples)
{
    DrawAxes(cr, frame, 5);
    constexpr int kBars = 36;
    // Each bar fills the middle 70% of its slot, leaving 15% on either side.
    const double barWidth = frame.width / kBars;
    for (int bar = 0; bar < kBars; ++bar) {
        const double value = 0.1 + 0.8 * samples.Next();
        const double x = frame.x + bar * barWidth + barWidth * 0.15;
        const double top = frame.y + frame.height * (1 - value);
        cairo_rectangle(cr, x, top, barWidth * 0.7, frame.y + frame.height - top);
        cairo_set_source_rgb(cr, 0.3 + 0.02 * (bar % 10), 0.5, 0.7);
        // The preserved rectangle is filled and then outlined with the same path.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
        // The error bar reaches up to 8% of the frame height above and below the bar's top, with
        // 4-unit caps.
        const double error = 0.08 * frame.height * samples.Next();
        const double centre = x + barWidth * 0.35;
        cairo_move_to(cr, centre, top - error);
        cairo_line_to(cr, centre, top + error);
        cairo_move_to(cr, centre - 2, top - error);
        cairo_rel_line_to(cr, 4, 0);
        cairo_move_to(cr, centre - 2, top + error);
        cairo_rel_line_to(cr, 4, 0);
        cairo_stroke(cr);
    }
}

void RoundedBox(cairo_t *cr, double x, double y, double width, double height, double radius)
{
    // A new sub-path stops the first arc from being joined by a line to the current point.
    cairo_new_sub_path(cr);
    // The corners run top-right, bottom-right, bottom-left, top-left, each a quarter turn.
    cairo_arc(cr, x + width - radius, y + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + radius, y + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void Arrow(cairo_t *cr, double x0, double y0, double x1, double y1)
{
    // Control points half the horizontal distance in give horizontal tangents at both ends.
    const double bend = (x1 - x0) * 0.5;
    cairo_move_to(cr, x0, y0);
    // The curve stops 6 units short, so the line ends inside the 7-unit triangular head whose tip
    // is at (x1, y1).
    cairo_curve_to(cr, x0 + bend, y0, x1 - bend, y1, x1 - 6, y1);
    cairo_stroke(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x1 - 7, y1 - 3);
    cairo_line_to(cr, x1 - 7, y1 + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void BlockDiagram(cairo_t *cr, const Frame &frame, Samples &samples)
{
    constexpr int kColumns = 5, kRows = 4;
    // The 8-unit inset and the box width of cellWidth − 28 leave a 20-unit gap on the right for
    // arrows.
    const double cellWidth = frame.width / kColumns, cellHeight = frame.height / kRows;
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            const double x = frame.x + column * cellWidth + 8, y = frame.y + row * cellHeight + 8;
            RoundedBox(cr, x, y, cellWidth - 28, cellHeight - 16, 6);
            cairo_set_source_rgb(cr, 0.9, 0.93 - 0.05 * row, 0.8 + 0.04 * column);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.3);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // Stages are numbered down each column: column 1, row 2 is "stage 7".
            Label(cr, x + 6, y + 14, 8, "stage " + std::to_string(column * kRows + row + 1));
            // Only the first four columns draw arrows, each to the middle of a randomly chosen box
            // in the next column.
            if (column + 1 < kColumns) {
                const int target = int(samples.Next() * kRows);
                Arrow(cr, x + cellWidth - 28, y + (cellHeight - 16) / 2, frame.x + (column + 1) * cellWidth + 8,
                      frame.y + target * cellHeight + 8 + (cellHeight - 16) / 2);
            }
        }
    }
}

// Nested ellipses filled from the outside in, as a contour plot draws its levels.
void ContourPlot(cairo_t *cr, const Frame &frame, Samples &samples)
{
    cairo_save(cr);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    cairo_clip(cr);
    for (int peak = 0; peak < 3; ++peak) {
        const double cx = frame.x + frame.width * samples.Next(), cy = frame.y + frame.height * samples.Next();
        // Levels run from the largest ring down to the smallest, so each smaller ellipse is
        // painted over the larger one around it.
        for (int level = 12; level > 0; --level) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            // The scale applies only while the arc is added. After the restore the path stays
            // stretched 1.6 times wide, but the 0.3 stroke is not widened.
            cairo_scale(cr, 1.6, 1);
            cairo_arc(cr, 0, 0, level * 9 + 4 * samples.Next(), 0, 2 * std::numbers::pi);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 1 - level / 14.0, 0.4 + level / 40.0, level / 13.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_set_line_width(cr, 0.3);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    // The axes come after the clip is removed, so the grid lies over the contours and the tick
    // labels outside the frame stay visible.
    DrawAxes(cr, frame, 6);
}

// A surface mesh seen through a round window, with hatching inside a second
// clip nested in the first.
void ClippedMesh(cairo_t *cr, const Frame &frame, Samples &samples)
{
    const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
    cairo_save(cr);
    cairo_new_path(cr); // no line from where the last label ended
    cairo_arc(cr, cx, cy, frame.height / 2, 0, 2 * std::numbers::pi);
    cairo_clip(cr);
    constexpr int kCells = 24;
    // For a 260-unit frame, size is 13; the sheared grid is wider than the circle, which trims it.
    const double size = frame.height / kCells * 1.2;
    for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
            // Height, roughly −8 to 11, lifts each cell and shifts its colour from blue toward
            // red.
            const double height = std::sin(i * 0.4) * std::cos(j * 0.3) * 8 + 3 * samples.Next();
            const double x = cx - kCells * size / 2 + (i + j * 0.4) * size * 0.8;
            const double y = cy - kCells * size / 4 + j * size * 0.5 - height;
            cairo_move_to(cr, x, y);
            cairo_rel_line_to(cr, size * 0.8, -1);
            cairo_rel_line_to(cr, size * 0.32, size * 0.5);
            cairo_rel_line_to(cr, -size * 0.8, 1);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.5 + height / 24, 0.5, 0.5 - height / 24);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_set_line_width(cr, 0.25);
            cairo_stroke(cr);
        }
    }
    cairo_save(cr);
    cairo_rectangle(cr, cx - frame.height / 4, cy - frame.height / 4, frame.height / 2, frame.height / 2);
    // The square clip intersects the circular one, so the hatching shows only where both overlap.
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.5);
    cairo_set_line_width(cr, 0.5);
    for (double offset = -frame.height; offset < frame.height; offset += 4) {
        cairo_move_to(cr, cx + offset, cy - frame.height / 2);
        cairo_rel_line_to(cr, frame.height / 2, frame.height);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // The two restores undo the clips in reverse order, leaving the outline and label unclipped.
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_arc(cr, cx, cy, frame.height / 2, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    Label(cr, frame.x, frame.y + frame.height, 8, "z = sin(0.4 i) cos(0.3 j)");
}

using FigureMaker = void (*)(cairo_t *, const Frame &, Samples &);
// DrawPage picks from this fixed order by index, so reordering the list changes which figures each
// page gets.
constexpr FigureMaker kFigures[] = {LinePlot, ScatterPlot, BarChart, BlockDiagram, ContourPlot, ClippedMesh};
constexpr int kFigureKinds = int(std::size(kFigures));

void DrawPage(cairo_t *cr, int page, Samples &samples)
{
    // Bold applies only to the heading; captions, figure labels and the page number use the
    // regular face.
    cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Label(cr, 72, 60, 14, "Figures " + std::to_string(2 * page - 1) + " and " + std::to_string(2 * page));
    cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int line = 0; line < 4; ++line)
        Label(cr, 72, 80 + 12 * line, 9,
              "Caption line " + std::to_string(line + 1) +
                  ": what the figures below show, and how the measurements were taken.");
    // Both frames sit between x 100 and 540; the top one spans y 150 to 410, the bottom one y 470
    // to 730.
    const Frame top{100, 150, 440, 260};
    const Frame bottom{100, 470, 440, 260};
    // Every pairing of two different kinds comes round in turn.
    const int first = page % kFigureKinds;
    // The offset 1 + (page / 6) % 5 lies between 1 and 5, so the two kinds always differ. Page 7
    // gives first 1 and second 3 (scatter over block diagram). The pair repeats every 30 pages, so
    // the 120 pages show each of the 30 ordered pairs four times.
    const int second = (first + 1 + (page / kFigureKinds) % (kFigureKinds - 1)) % kFigureKinds;
    kFigures[first](cr, top, samples);
    kFigures[second](cr, bottom, samples);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Label(cr, kPageWidth / 2 - 6, kPageHeight - 30, 9, std::to_string(page));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_vector_pdf out.pdf\n");
        return 1;
    }
    // The PDF surface writes straight to the named file, with page size given in points.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create(argv[1], kPageWidth, kPageHeight));
    // A fixed date, so that the document is the same from run to run.
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z");
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    // A fixed seed makes every figure come out the same on every run.
    Samples samples(24);
    for (int page = 1; page <= kPages; ++page) {
        DrawPage(context.get(), page, samples);
        // Emits the finished page and starts a blank one for the next.
        cairo_show_page(context.get());
    }
    // The context is released before the surface is finished.
    context.reset();
    // Finishing the surface writes the rest of the file.
    cairo_surface_finish(surface.get());
    // This single check after finishing covers the errors the surface recorded, writing the file
    // among them.
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_vector_pdf: %s\n", cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
