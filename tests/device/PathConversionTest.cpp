// Paths through the whole rendering path: a PDF page's strokes, fills and
// clips as the captured page's line, polygon and clip blocks, and as pixels
// of the page bitmap.
#include "device/PageOutputDev.h"
#include "device/StrokeDashing.h"
#include "support/PdfBuilder.h"
#include "surface/Dib.h"
#include "surface/DrawSurface.h"
#include "surface/PageBlocks.h"
#include "surface/Region.h"

#include <array>
#include <gtest/gtest.h>
#include <tuple>

#include <GfxState.h>
#include <PDFDoc.h> // PDFRectangle

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::TempDir;

struct PageObjectDeleter {
    void operator()(PageObject *page) const { PDF_DestroyPageObject(page); }
};
using PageObjectPtr = std::unique_ptr<PageObject, PageObjectDeleter>;

struct Line {
    int32_t x1, y1, x2, y2, width;
    uint32_t colour, style;
    bool operator==(const Line &) const = default;
};

void PrintTo(const Line &line, std::ostream *out)
{
    *out << "(" << line.x1 << "," << line.y1 << ")-(" << line.x2 << "," << line.y2 << ") w" << line.width << " c"
         << std::hex << line.colour << std::dec << " s" << line.style;
}

std::vector<Line> Lines(const PageObject &page)
{
    std::vector<Line> lines;
    for (int32_t i = 0; i < page.blockCount; ++i)
        if (const PageBlock &block = *page.blocks[i]; block.blockType == PAGE_BLOCK_LINE) {
            const LineBlock &l = *block.line;
            lines.push_back({l.x1, l.y1, l.x2, l.y2, l.width, l.colour, l.style});
        }
    return lines;
}

std::vector<const PolygonBlock *> Polygons(const PageObject &page)
{
    std::vector<const PolygonBlock *> polygons;
    for (int32_t i = 0; i < page.blockCount; ++i)
        if (page.blocks[i]->blockType == PAGE_BLOCK_POLYGON)
            polygons.push_back(page.blocks[i]->polygon);
    return polygons;
}

std::vector<const ClipBlock *> Clips(const PageObject &page)
{
    std::vector<const ClipBlock *> clips;
    for (int32_t i = 0; i < page.blockCount; ++i)
        if (page.blocks[i]->blockType == PAGE_BLOCK_CLIP)
            clips.push_back(page.blocks[i]->clip);
    return clips;
}

// A 200 x 200 point page at 72 dpi: device x is user x, device y is 200 - user y.
class PathConversion : public ::testing::Test {
protected:
    void TearDown() override { PDF_Close(handle_); }

    EngineHandle Open(const std::string &content, double width = 200, double height = 200)
    {
        PdfBuilder pdf;
        return Open(pdf, content, width, height);
    }
    // With what the test added to the builder (graphics states, say).
    EngineHandle Open(PdfBuilder &pdf, const std::string &content, double width = 200, double height = 200)
    {
        pdf.AddPage(width, height, content);
        const std::string path = dir_.File("paths.pdf");
        pdf.Save(path);
        PDF_Close(handle_);
        handle_ = PDF_Open(path.c_str(), nullptr, nullptr, 72);
        return handle_;
    }

    PageObjectPtr Capture(const std::string &content, double width = 200, double height = 200)
    {
        if (!Open(content, width, height))
            return nullptr;
        return PageObjectPtr(PDF_GetPageObject(handle_, 1));
    }

    TempDir dir_;
    EngineHandle handle_ = nullptr;
};

// ---- Strokes

TEST_F(PathConversion, AStrokeOfNPointsGivesNMinusOneLines)
{
    const auto page = Capture("1 0 0 RG 2 w 10 190 m 60 190 l 60 140 l 10 140 l S");
    ASSERT_TRUE(page);
    EXPECT_EQ(Lines(*page), (std::vector<Line>{{10, 10, 60, 10, 2, 0x0000FF, 0},
                                               {60, 10, 60, 60, 2, 0x0000FF, 0},
                                               {60, 60, 10, 60, 2, 0x0000FF, 0}}));
    EXPECT_TRUE(Polygons(*page).empty());
}

// A stroke thinner than a pixel gets the thin pen, width 0.
TEST_F(PathConversion, StrokeWidthIsTheDeviceWidthRounded)
{
    struct Case {
        const char *state;
        int32_t width;
        uint32_t style;
    };
    const Case cases[] = {
        {"0.3 w", 0, LINE_STYLE_SOLID},
        {"1 w", 1, LINE_STYLE_SOLID},
        {"1.5 w", 2, LINE_STYLE_SOLID},
        {"0 w", 1, LINE_STYLE_SOLID},
        {"2 0 0 2 0 0 cm 1.5 w", 3, LINE_STYLE_SOLID}, // the width goes through the CTM
        {"[4 2] 1 d [] 0 d", 1, LINE_STYLE_SOLID},
        {"2 J 2 j 9 M 4 w", 4, LINE_STYLE_SOLID}, // caps, joins and miters play no part
    };
    for (const Case &c : cases) {
        const auto page = Capture(std::string(c.state) + " 10 10 m 50 10 l S");
        ASSERT_TRUE(page) << c.state;
        const auto lines = Lines(*page);
        ASSERT_EQ(lines.size(), 1u) << c.state;
        EXPECT_EQ(lines[0].width, c.width) << c.state;
        EXPECT_EQ(lines[0].style, c.style) << c.state;
    }
}

// A hairline along y = 10 from x = 10 to 50 unless the case draws its own.
TEST_F(PathConversion, ADashedStrokeIsCutIntoTheDocumentsDashes)
{
    using Pieces = std::vector<std::array<int32_t, 4>>;
    struct Case {
        const char *dash;
        const char *path;
        Pieces pieces;
    };
    const char *line = "10 190 m 50 190 l";
    const Case cases[] = {
        {"[4 6] 0 d", line, {{10, 10, 14, 10}, {20, 10, 24, 10}, {30, 10, 34, 10}, {40, 10, 44, 10}}},
        {"[4 6] 2 d", line, {{10, 10, 12, 10}, {18, 10, 22, 10}, {28, 10, 32, 10}, {38, 10, 42, 10}, {48, 10, 50, 10}}},
        {"[4 6] -8 d",
         line,
         {{10, 10, 12, 10}, {18, 10, 22, 10}, {28, 10, 32, 10}, {38, 10, 42, 10}, {48, 10, 50, 10}}},
        {"[5] 0 d", line, {{10, 10, 15, 10}, {20, 10, 25, 10}, {30, 10, 35, 10}, {40, 10, 45, 10}}},
        {"[10 4 2 4] 0 d", line, {{10, 10, 20, 10}, {24, 10, 26, 10}, {30, 10, 40, 10}, {44, 10, 46, 10}}},
        // Lengths go through the CTM as widths do.
        {"2 0 0 2 0 0 cm [2 3] 0 d",
         "5 95 m 25 95 l",
         {{10, 10, 14, 10}, {20, 10, 24, 10}, {30, 10, 34, 10}, {40, 10, 44, 10}}},
        // A dash goes on round a corner; each subpath starts the pattern anew.
        {"[15 5] 0 d", "10 190 m 20 190 l 20 170 l", {{10, 10, 20, 10}, {20, 10, 20, 15}, {20, 20, 20, 30}}},
        {"[4 6] 0 d", "10 190 m 13 190 l 20 180 m 30 180 l", {{10, 10, 13, 10}, {20, 20, 24, 20}}},
        // Zero-length dashes draw nothing with flat ends.
        {"[0 5] 0 d", line, {}},
    };
    for (const Case &c : cases) {
        const auto page = Capture(std::string("0 w ") + c.dash + " " + c.path + " S");
        ASSERT_TRUE(page) << c.dash;
        Pieces pieces;
        for (const Line &l : Lines(*page)) {
            EXPECT_EQ(l.style, LINE_STYLE_SOLID) << c.dash;
            pieces.push_back({l.x1, l.y1, l.x2, l.y2});
        }
        EXPECT_EQ(pieces, c.pieces) << c.dash << " " << c.path;
    }
}

// However many subpaths a stroke has, it is cut into a bounded number of
// pieces; the subpaths beyond get the surface's own dash.
TEST_F(PathConversion, AStrokeIsCutIntoABoundedNumberOfDashes)
{
    std::string path = "0 w [1.5 1.5] 0 d ";
    for (int i = 0; i < 2000; ++i)
        path += "10 " + std::to_string(5 + i % 190) + " m 190 " + std::to_string(5 + i % 190) + " l ";
    const auto page = Capture(path + "S");
    ASSERT_TRUE(page);
    const auto lines = Lines(*page);
    const auto dashed = std::count_if(lines.begin(), lines.end(), [](const Line &l) { return l.style != 0; });
    EXPECT_LE(lines.size(), size_t(kMostDashPieces) + 2000);
    EXPECT_GT(dashed, 1000) << "the later subpaths keep the surface's dash";
    EXPECT_LT(dashed, 2000) << "the first ones are cut";
}

// A pattern too fine to cut keeps the surface's own dash; one without length
// or with a negative length is no pattern.
TEST_F(PathConversion, ADashTooFineOrEmptyIsOneLine)
{
    struct Case {
        const char *dash;
        uint32_t style;
    };
    const Case cases[] = {
        {"[0.5 0.5] 0 d", LINE_STYLE_DASHED},
        {"[0 0] 0 d", LINE_STYLE_SOLID},
        {"[-4 6] 0 d", LINE_STYLE_SOLID},
    };
    for (const Case &c : cases) {
        const auto page = Capture(std::string("0 w ") + c.dash + " 10 190 m 50 190 l S");
        ASSERT_TRUE(page) << c.dash;
        const auto lines = Lines(*page);
        ASSERT_EQ(lines.size(), 1u) << c.dash;
        EXPECT_EQ(lines[0].style, c.style) << c.dash;
    }
}

// The surface draws a pen of whole pixels through the middle of the pixel at
// its point, so a stroke's point is chosen for the pen's first pixel to be
// the one nearest the stroke's edge: a one-pixel line at x 10.7 (edge 10.2)
// lies in column 10, not 11 (painted, see the border case below); a
// hairline at 10.7 in column 11; a three-pixel pen at 10.7 (edge 9.2) starts
// in column 9, so its point is column 10 (its middle).
TEST_F(PathConversion, AStrokeLiesWhereItsEdgeIs)
{
    struct Case {
        const char *width;
        Line line;
    };
    const Case cases[] = {
        {"1 w", {10, 10, 60, 10, 1, 0xFF0000, 0}},
        {"0.1 w", {11, 10, 60, 10, 0, 0xFF0000, 0}},
        {"3 w", {10, 10, 60, 10, 3, 0xFF0000, 0}},
    };
    for (const Case &c : cases) {
        const auto page = Capture(std::string("0 0 1 RG ") + c.width + " 10.7 189.8 m 60.2 189.8 l S");
        ASSERT_TRUE(page) << c.width;
        EXPECT_EQ(Lines(*page), std::vector<Line>{c.line}) << c.width;
    }
}

TEST_F(PathConversion, SeparateSubpathsAreNotConnectedAndLonePointsDrawNothing)
{
    const auto page = Capture("10 10 m 20 10 l 100 100 m 100 120 l 150 150 m S");
    ASSERT_TRUE(page);
    EXPECT_EQ(Lines(*page), (std::vector<Line>{{10, 190, 20, 190, 1, 0, 0}, {100, 100, 100, 80, 1, 0, 0}}));
}

TEST_F(PathConversion, CurvesFlattenIntoSegments)
{
    struct Case {
        const char *content;
        size_t segments;
    };
    const Case cases[] = {
        // Straight, but its controls are far from the chord's middle.
        {"0 100 m 100 100 200 100 300 100 c S", 64},
        // Controls within a pixel of the chord's middle.
        {"0 100 m 150 100.5 150 99.5 300 100 c S", 1},
        // A plain line after the curve continues from the curve's end.
        {"0 100 m 150 100.5 150 99.5 300 100 c 300 10 l S", 2},
        // A bend that the default flatness splits and a flatness of 100 does not.
        {"0 100 m 0 120 30 120 30 100 c S", 0},
        {"100 i 0 100 m 0 120 30 120 30 100 c S", 1},
    };
    for (const Case &c : cases) {
        const auto page = Capture(c.content, 400, 200);
        ASSERT_TRUE(page) << c.content;
        const auto lines = Lines(*page);
        if (c.segments == 0)
            EXPECT_GT(lines.size(), 1u) << c.content;
        else
            EXPECT_EQ(lines.size(), c.segments) << c.content;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().x1, 0) << c.content;
        for (size_t i = 1; i < lines.size(); ++i) // one connected chain
            EXPECT_TRUE(lines[i].x1 == lines[i - 1].x2 && lines[i].y1 == lines[i - 1].y2) << c.content;
    }
}

// ---- Fills

TEST_F(PathConversion, AFilledRectangleIsOneClosedPolygon)
{
    const auto page = Capture("0 0 1 rg 10 10 50 30 re f");
    ASSERT_TRUE(page);
    const auto polygons = Polygons(*page);
    ASSERT_EQ(polygons.size(), 1u);
    const PolygonBlock &polygon = *polygons[0];
    ASSERT_EQ(polygon.pointCount, 5);
    const PagePoint expected[] = {{10, 190}, {60, 190}, {60, 160}, {10, 160}, {10, 190}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(polygon.points[i].x, expected[i].x) << i;
        EXPECT_EQ(polygon.points[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(polygon.fillMode, FILL_MODE_WINDING);
    EXPECT_EQ(polygon.shape, 0);
    EXPECT_EQ(polygon.width, 1);
    EXPECT_EQ(polygon.colour, 0xFF0000u);
    // A shape this wide needs no outline, which would only widen it.
    EXPECT_TRUE(Lines(*page).empty());
}

// The outline in the fill colour keeps a shape about two pixels thick or
// thinner visible; a wider one has none, as it would paint a row and a
// column beyond the shape's edges, over what borders it.
TEST_F(PathConversion, OnlyAThinFilledShapeGetsItsOutline)
{
    struct Case {
        const char *content;
        size_t lines;
    };
    const Case cases[] = {
        {"10 10 50 0.5 re f", 4},
        {"10 10 50 2 re f", 4},
        {"10 10 3 3 re f", 4},
        {"10 10 50 4 re f", 0},
        {"10 10 50 30 re f", 0},
        // A slanted bar two pixels thick
        {"10 10 m 60 60 l 61 59 l 11 9 l f", 4},
    };
    for (const Case &c : cases) {
        const auto page = Capture(c.content);
        ASSERT_TRUE(page) << c.content;
        EXPECT_EQ(Lines(*page).size(), c.lines) << c.content;
    }
}

TEST_F(PathConversion, AnOpenSubpathIsClosedForFilling)
{
    const auto page = Capture("10 10 m 50 10 l 50 50 l f*");
    ASSERT_TRUE(page);
    const auto polygons = Polygons(*page);
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0]->pointCount, 4);
    EXPECT_EQ(polygons[0]->points[3].x, 10);
    EXPECT_EQ(polygons[0]->points[3].y, 190);
    EXPECT_EQ(polygons[0]->fillMode, FILL_MODE_EVEN_ODD);
}

TEST_F(PathConversion, ARingIsOneCompoundPolygonWithoutOutline)
{
    for (const auto &[op, mode] : {std::pair{"f*", FILL_MODE_EVEN_ODD}, std::pair{"f", FILL_MODE_WINDING}}) {
        const auto page = Capture(std::string("10 10 100 100 re 30 30 40 40 re ") + op);
        ASSERT_TRUE(page) << op;
        const auto polygons = Polygons(*page);
        ASSERT_EQ(polygons.size(), 1u) << op;
        const PolygonBlock &ring = *polygons[0];
        ASSERT_EQ(ring.pointCount, 11) << op; // 5 + bridge + 5
        EXPECT_EQ(ring.fillMode, mode) << op;
        // Outer square, the bridge back to its first point, the inner square.
        EXPECT_EQ(ring.points[5].x, 10);
        EXPECT_EQ(ring.points[5].y, 190);
        EXPECT_EQ(ring.points[6].x, 30);
        EXPECT_EQ(ring.points[6].y, 170);
        EXPECT_TRUE(Lines(*page).empty()) << op;
    }
}

TEST_F(PathConversion, SubpathsFarApartFillAsSeparatePolygons)
{
    const auto page = Capture("10 10 20 20 re 150 150 20 20 re f");
    ASSERT_TRUE(page);
    const auto polygons = Polygons(*page);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0]->pointCount, 5);
    EXPECT_EQ(polygons[1]->pointCount, 5);
    EXPECT_EQ(polygons[1]->points[0].x, 150);
    EXPECT_TRUE(Lines(*page).empty());
}

TEST_F(PathConversion, APathOfThousandsOfSubpathsFillsEveryOne)
{
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += std::to_string(i % 60 * 3) + " " + std::to_string(i / 60 * 3) + " 2 2 re\n";
    const auto page = Capture(content + "f");
    ASSERT_TRUE(page);
    EXPECT_EQ(Polygons(*page).size(), 3000u);
    EXPECT_TRUE(Lines(*page).empty());
}

// ---- Clips

// Whether the region of a clip block holds the pixel.
bool ClipHolds(const ClipBlock &clip, int x, int y)
{
    RegionPtr region = RegionFromClipBlock(clip);
    return cairo_region_contains_point(region.get(), x, y);
}

// The clip in force at the page's first polygon.
const ClipBlock *ClipAtFirstPolygon(const PageObject &page)
{
    const ClipBlock *clip = nullptr;
    for (int32_t i = 0; i < page.blockCount; ++i) {
        if (page.blocks[i]->blockType == PAGE_BLOCK_POLYGON)
            return clip;
        if (page.blocks[i]->blockType == PAGE_BLOCK_CLIP)
            clip = page.blocks[i]->clip;
    }
    return nullptr;
}

TEST_F(PathConversion, AClipNarrowsTheClipBeforeWhatFollows)
{
    struct Case {
        const char *name;
        const char *content;
        std::vector<std::pair<int, int>> inside, outside; // device pixels
    };
    const Case cases[] = {
        {"limited to the page", "-20 -20 60 60 re W n", {{0, 199}, {39, 160}}, {{40, 170}, {10, 159}}},
        {"two rectangles", "10 10 20 20 re 150 150 20 20 re W n", {{15, 185}, {160, 40}}, {{100, 100}}},
        {"a second clip intersects", "0 0 100 100 re W n 50 50 100 100 re W n", {{75, 125}}, {{25, 175}, {150, 25}}},
        {"even-odd ring has a hole", "10 10 100 100 re 30 30 40 40 re W* n", {{20, 180}}, {{50, 150}}},
        // Under non-zero winding an inner square drawn the same way is no hole.
        {"winding ring is filled", "10 10 100 100 re 30 30 40 40 re W n", {{20, 180}, {50, 150}}, {}},
        {"a clip cannot widen the clip", "0 0 100 100 re W n -50 -50 400 400 re W n", {{50, 150}}, {{150, 50}}},
    };
    for (const Case &c : cases) {
        const auto page = Capture(std::string(c.content) + " 0 0 1 rg 0 0 200 200 re f");
        ASSERT_TRUE(page) << c.name;
        const ClipBlock *clip = ClipAtFirstPolygon(*page);
        ASSERT_NE(clip, nullptr) << c.name;
        for (auto [x, y] : c.inside)
            EXPECT_TRUE(ClipHolds(*clip, x, y)) << c.name << " (" << x << "," << y << ")";
        for (auto [x, y] : c.outside)
            EXPECT_FALSE(ClipHolds(*clip, x, y)) << c.name << " (" << x << "," << y << ")";
        EXPECT_LE(clip->bounds.right, 200) << c.name;
        EXPECT_GE(clip->bounds.left, 0) << c.name;
        // Recording keeps the fill whole: the clip applies when it is replayed.
        ASSERT_EQ(Polygons(*page).size(), 1u) << c.name;
        EXPECT_EQ(Polygons(*page)[0]->points[1].x, 200) << c.name;
    }
}

TEST_F(PathConversion, EachClipIsAnnouncedOnce)
{
    const auto none = Capture("0 0 1 1 re f");
    const auto one = Capture("0 0 100 100 re W n 0 0 1 1 re f");
    const auto two = Capture("0 0 100 100 re W n 50 50 140 140 re W n 0 0 1 1 re f");
    ASSERT_TRUE(none && one && two);
    EXPECT_EQ(Clips(*one).size(), Clips(*none).size() + 1);
    EXPECT_EQ(Clips(*two).size(), Clips(*none).size() + 2);
    const ClipBlock *clip = ClipAtFirstPolygon(*two);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->rectCount, 1u);
    const RegionRect &rect = clip->rects[0];
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 150);
}

// The clip in force at each of the page's polygons.
std::vector<const ClipBlock *> ClipsAtPolygons(const PageObject &page)
{
    std::vector<const ClipBlock *> clips;
    const ClipBlock *clip = nullptr;
    for (int32_t i = 0; i < page.blockCount; ++i) {
        if (page.blocks[i]->blockType == PAGE_BLOCK_POLYGON)
            clips.push_back(clip);
        if (page.blocks[i]->blockType == PAGE_BLOCK_CLIP)
            clip = page.blocks[i]->clip;
    }
    return clips;
}

// Plotting programs set the same clip path again for every shape; the area
// worked out the first time must serve only the very same path and rule,
// and still be narrowed by the clip around it.
TEST_F(PathConversion, AClipPathSetAgainClipsAsTheFirstTime)
{
    const std::string ring = "10 10 100 100 re 30 30 40 40 re ";
    const std::string shape = " 0 0 1 rg 0 0 200 200 re f";
    const auto page =
        Capture("q " + ring + "W* n" + shape + " Q q " + ring + "W* n" + shape + " Q q " + ring + "W n" + shape +
                " Q q 0 0 50 200 re W n " + ring + "W* n" + shape + " Q q " + ring + "W* n" + shape + " Q");
    ASSERT_TRUE(page);
    const auto clips = ClipsAtPolygons(*page);
    ASSERT_EQ(clips.size(), 5u);
    for (const ClipBlock *clip : clips)
        ASSERT_NE(clip, nullptr);
    struct Expectation {
        bool hole, right;
    };
    const Expectation expected[] = {{false, true}, {false, true}, {true, true}, {false, false}, {false, true}};
    for (size_t i = 0; i < clips.size(); ++i) {
        EXPECT_TRUE(ClipHolds(*clips[i], 20, 180)) << "shape " << i;
        EXPECT_EQ(ClipHolds(*clips[i], 50, 150), expected[i].hole) << "shape " << i;
        EXPECT_EQ(ClipHolds(*clips[i], 100, 150), expected[i].right) << "shape " << i;
    }
}

// ---- Bad input

// Every coordinate of the captured page within twice the page around it.
void ExpectBounded(const PageObject &page, int32_t width, int32_t height)
{
    auto inBand = [&](int32_t x, int32_t y) {
        return x >= -width && x <= 2 * width && y >= -height && y <= 2 * height;
    };
    for (const Line &l : Lines(page))
        EXPECT_TRUE(inBand(l.x1, l.y1) && inBand(l.x2, l.y2)) << ::testing::PrintToString(l);
    for (const PolygonBlock *polygon : Polygons(page))
        for (int32_t i = 0; i < polygon->pointCount; ++i)
            EXPECT_TRUE(inBand(polygon->points[i].x, polygon->points[i].y))
                << polygon->points[i].x << "," << polygon->points[i].y;
    for (const ClipBlock *clip : Clips(page))
        for (uint32_t i = 0; clip && i < clip->rectCount; ++i)
            EXPECT_TRUE(clip->rects[i].left >= 0 && clip->rects[i].right <= width && clip->rects[i].top >= 0 &&
                        clip->rects[i].bottom <= height);
}

TEST_F(PathConversion, HugeCoordinatesAreClampedAroundThePage)
{
    const std::string huge = "1" + std::string(40, '0');
    const std::string cases[] = {
        "10 10 m " + huge + " -" + huge + " l -" + huge + " 5 l S", "10 10 m " + huge + " 10 l 10 " + huge + " l f",
        "-" + huge + " -" + huge + " m " + huge + " 0 l 0 " + huge + " l W n 0 0 50 50 re f",
        // Matrices that overflow to infinity, and NaN where it meets a zero.
        huge + " 0 0 " + huge + " 0 0 cm " + huge + " 0 0 " + huge + " 0 0 cm 1 1 m 0 0 l 1 0 l S",
        huge + " 0 0 " + huge + " 0 0 cm " + huge + " 0 0 " + huge + " 0 0 cm 1 1 m 0 1 l 1 0 1 1 0 0 c f",
        "5 5 m 5 5 5 5 5 5 c 5 5 5 5 5 5 c S 5 5 m 5 5 5 5 5 5 c f", // coincident curve points
    };
    for (const std::string &content : cases) {
        const auto page = Capture(content);
        ASSERT_TRUE(page) << content;
        ExpectBounded(*page, 200, 200);
    }
}

// Drives the device directly with a state whose path holds NaN, which a
// content stream cannot write.
TEST(PathConversionState, NanPointsGiveBoundedOutput)
{
    RecordPtr<PageObject> capture = NewRecord<PageObject>();
    ASSERT_TRUE(capture);
    DrawSurface surface;
    surface.CaptureInto(capture.get());
    const PDFRectangle box(0, 0, 100, 100);
    GfxState state(72, 72, &box, 0, true);
    PageOutputDev device(surface, "unused");
    device.startPage(1, &state, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto nanPath = [&] {
        state.clearPath();
        state.moveTo(nan, 10);
        state.lineTo(10, nan);
        state.lineTo(inf, 20);
        state.curveTo(nan, nan, inf, -inf, 50, nan);
        state.closePath();
    };
    nanPath();
    device.stroke(&state);
    nanPath();
    device.fill(&state);
    nanPath();
    device.eoClip(&state);
    surface.CaptureInto(nullptr);

    ExpectBounded(*capture, 100, 100);
    // The stroke and the fill's outline: four lines and a curve of at most 64 segments each.
    EXPECT_LE(Lines(*capture).size(), 2 * (4u + 64));
    EXPECT_EQ(Polygons(*capture).size(), 1u);
}

// Blocks hold no opacity: a colour laid on at an opacity is mixed with the
// paper's white, and a path laid on at none draws nothing.
TEST_F(PathConversion, AColourLaidOnAtAnOpacityIsMixedWithThePaper)
{
    PdfBuilder pdf;
    pdf.AddResource("ExtGState", "Half", "<< /ca 0.5 /CA 0.25 >>");
    pdf.AddResource("ExtGState", "None", "<< /ca 0 /CA 0 >>");
    ASSERT_TRUE(Open(pdf, "0 0 1 rg 0 1 0 RG /Half gs 10 10 50 30 re f 10 190 m 60 190 l S "
                          "/None gs 100 100 50 30 re f 10 150 m 60 150 l S"));
    const PageObjectPtr page(PDF_GetPageObject(handle_, 1));
    ASSERT_TRUE(page);
    const auto polygons = Polygons(*page);
    ASSERT_EQ(polygons.size(), 1u) << "the shape at no opacity is left out";
    EXPECT_EQ(polygons[0]->colour, 0x00FF8080u); // blue, half way to white
    const auto lines = Lines(*page);
    ASSERT_EQ(lines.size(), 1u) << "the line at no opacity is left out";
    EXPECT_EQ(lines[0].colour, 0x00BFFFBFu); // green, a quarter of it
}

// ---- Painting mode

// Colour 0x00BBGGRR of pixel (x, y), counted from the top, of a 24-bit page bitmap.
uint32_t BitmapPixel(PageBmp bitmap, int x, int y)
{
    const auto &header = *static_cast<const BitmapInfoHeader *>(bitmap);
    const uint32_t stride = *DibStride(header.biWidth, 24);
    const auto *pixels = static_cast<const uint8_t *>(bitmap) + header.biSize;
    const uint8_t *pixel = pixels + size_t(header.biHeight - 1 - y) * stride + 3 * size_t(x);
    return uint32_t(pixel[2]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[0]) << 16;
}

TEST_F(PathConversion, PaintingModeFillsThePixelsWithinTheClip)
{
    struct Case {
        const char *name;
        const char *content;
        std::vector<std::pair<int, int>> filled, white;         // device pixels
        std::vector<std::tuple<int, int, uint32_t>> mixed = {}; // pixels of other colours
    };
    const Case cases[] = {
        {"rectangle",
         "0 0 1 rg 10 10 50 30 re f",
         {{11, 161}, {30, 175}, {58, 188}},
         {{5, 175}, {100, 100}, {30, 150}}},
        {"ring", "0 0 1 rg 10 10 100 100 re 30 30 40 40 re f*", {{20, 180}, {100, 100}}, {{50, 150}, {150, 50}}},
        {"clipped", "0 0 100 100 re W n 0 0 1 rg 0 0 200 200 re f", {{50, 150}}, {{150, 50}, {150, 150}}},
        // A shape thinner than a pixel still shows through its outline.
        {"hairline", "0 0 1 rg 10 100 100 0.2 re f", {{50, 100}}, {{50, 90}}},
        // A border on the inside of its own clip, as form fields draw theirs,
        // keeps all four sides: the clip holds columns 20 to 79, rows 160 to 179.
        // The thin pen: full strength across and up the page, half on a
        // slant (over white: half-way to white). A zero width is full.
        {"thin pen across", "0 0 1 RG 0.3 w 10 100 m 100 100 l S", {{50, 100}}, {{50, 99}}},
        {"thin pen slanted", "0 0 1 RG 0.3 w 10 10 m 100 190 l S", {}, {{150, 150}}, {{55, 100, 0xFF7F7F}}},
        {"zero width slanted", "0 0 1 RG 0 w 10 10 m 100 190 l S", {{55, 100}}, {{150, 150}}},
        {"border inside its clip",
         "20 20 60 20 re W n 0 0 1 RG 1 w 20.5 20.5 59 19 re S",
         {{20, 170}, {79, 170}, {50, 160}, {50, 179}},
         {{50, 170}, {80, 170}, {50, 180}}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Open(c.content)) << c.name;
        PageBmp bitmap = PDF_GetPageBmp(handle_, 1);
        ASSERT_NE(bitmap, nullptr) << c.name;
        for (auto [x, y] : c.filled)
            EXPECT_EQ(BitmapPixel(bitmap, x, y), 0xFF0000u) << c.name << " (" << x << "," << y << ")";
        for (auto [x, y] : c.white)
            EXPECT_EQ(BitmapPixel(bitmap, x, y), kWhite) << c.name << " (" << x << "," << y << ")";
        for (auto [x, y, colour] : c.mixed) {
            const uint32_t painted = BitmapPixel(bitmap, x, y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(painted >> shift & 0xFF), int(colour >> shift & 0xFF), 1)
                    << c.name << " (" << x << "," << y << ")";
        }
        PDF_DestroyPageBmp(bitmap);
    }
}

} // namespace
} // namespace lumora
