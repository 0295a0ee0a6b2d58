// The primitives in both modes: what they record while a page object is
// captured, and what they paint otherwise.
#include "surface/Dib.h"
#include "surface/PageBlocks.h"
#include "surface/DrawSurface.h"
#include "surface/Region.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace lumora {
namespace {

// Colours are laid out as 0x00BBGGRR, so red lies in the low byte and blue in the third.
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kBlue = 0x00FF0000;

// Each test starts on a white 40 x 30 surface of 24 bits with an empty page object; Capture makes
// primitives record into that page, and Paint makes them draw on the surface.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(surface().Create(40, 30, 24));
        surface().FillRect(kWhite);
    }
    DrawSurface &surface() const { return *surface_; }
    void Capture() { surface().CaptureInto(page.get()); }
    void Paint() { surface().CaptureInto(nullptr); }
    // Scans every pixel for any colour other than white.
    bool PaintedAnything() const
    {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (surface().PixelAt(x, y) != kWhite)
                    return true;
        return false;
    }

    std::unique_ptr<DrawSurface> surface_ = std::make_unique<DrawSurface>();
    RecordPtr<PageObject> page = NewRecord<PageObject>();
    // A 10 x 10 square from (5, 5) to (15, 15), drawn clockwise.
    const std::vector<PagePoint> square{{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // One mask row of four bytes whose top bit sets the first pixel.
    const uint8_t onePixelMask[4] = {0x80, 0, 0, 0};
};

TEST_F(Primitives, RecordLinesWithTheirPenAndStyle)
{
    Capture();
    surface().DrawLines(1, 2, 30, 4, 3, kRed, LINE_STYLE_DASHED);
    ASSERT_EQ(page->blockCount, 1);
    ASSERT_EQ(page->blocks[0]->blockType, PAGE_BLOCK_LINE);
    const LineBlock &line = *page->blocks[0]->line;
    EXPECT_EQ(line.x1, 1);
    EXPECT_EQ(line.y1, 2);
    EXPECT_EQ(line.x2, 30);
    EXPECT_EQ(line.y2, 4);
    EXPECT_EQ(line.width, 3);
    EXPECT_EQ(line.colour, kRed);
    EXPECT_EQ(line.style, uint32_t(LINE_STYLE_DASHED));
    // Recording a line leaves the surface untouched.
    EXPECT_FALSE(PaintedAnything());
}

// A one-pixel line from x 10 to x 20 covers x 10 to 19 on its own row only, without caps past its
// end.
TEST_F(Primitives, PaintFlatEndedLinesOnTheirRows)
{
    surface().DrawLines(10, 10, 20, 10, 1, kRed, LINE_STYLE_SOLID);
    EXPECT_EQ(surface().PixelAt(10, 10), kRed);
    EXPECT_EQ(surface().PixelAt(19, 10), kRed);
    EXPECT_EQ(surface().PixelAt(21, 10), kWhite); // flat end
    EXPECT_EQ(surface().PixelAt(15, 9), kWhite);
    EXPECT_EQ(surface().PixelAt(15, 11), kWhite);
    // Painting records nothing.
    EXPECT_EQ(page->blockCount, 0);
}

// A dashed two-pixel line across all 40 columns paints more than half of row 20 but leaves gaps.
TEST_F(Primitives, PaintDashedLinesWithGaps)
{
    surface().DrawLines(0, 20, 40, 20, 2, kBlue, LINE_STYLE_DASHED);
    int painted = 0;
    for (int x = 0; x < 40; ++x)
        painted += surface().PixelAt(x, 20) == kBlue;
    EXPECT_GT(painted, 20);
    EXPECT_LT(painted, 40);
}

TEST_F(Primitives, RecordPolygonsWithTheirPointsAndFillMode)
{
    Capture();
    surface().FillPolygon(square.data(), 4, 0, FILL_MODE_WINDING, 1, kBlue);
    ASSERT_EQ(page->blockCount, 1);
    const PolygonBlock &polygon = *page->blocks[0]->polygon;
    ASSERT_EQ(polygon.pointCount, 4);
    EXPECT_EQ(polygon.points[2].x, 15);
    EXPECT_EQ(polygon.points[2].y, 15);
    EXPECT_EQ(polygon.fillMode, FILL_MODE_WINDING);
    EXPECT_EQ(polygon.shape, 0);
    // Fields not taken from the call are recorded as zero.
    EXPECT_EQ(polygon.reserved, 0u);
    EXPECT_EQ(polygon.colour, kBlue);
    EXPECT_EQ(polygon.width, 1);
}

// Only the exact colour 0x00FF0101 is skipped while recording; 0x00FE0101, one step away, is
// recorded, and in paint mode the skipped colour is painted as usual.
TEST_F(Primitives, ThePaintOnlyColourIsPaintedButNeverRecorded)
{
    constexpr uint32_t kPaintOnly = 0x00FF0101;
    Capture();
    surface().FillPolygon(square.data(), 4, 0, FILL_MODE_EVEN_ODD, 1, kPaintOnly);
    EXPECT_EQ(page->blockCount, 0);
    surface().FillPolygon(square.data(), 4, 0, FILL_MODE_EVEN_ODD, 1, 0x00FE0101);
    EXPECT_EQ(page->blockCount, 1);
    Paint();
    surface().FillPolygon(square.data(), 4, 0, FILL_MODE_EVEN_ODD, 1, kPaintOnly);
    EXPECT_EQ(surface().PixelAt(10, 10), kPaintOnly);
}

// A null point array, a zero count or a negative count do nothing whether recording or painting.
TEST_F(Primitives, PolygonsWithoutPointsDoNothingInEitherMode)
{
    for (const bool capturing : {true, false}) {
        surface().CaptureInto(capturing ? page.get() : nullptr);
        surface().FillPolygon(nullptr, 4, 0, FILL_MODE_WINDING, 1, kRed);
        surface().FillPolygon(square.data(), 0, 0, FILL_MODE_WINDING, 1, kRed);
        surface().FillPolygon(square.data(), -3, 0, FILL_MODE_WINDING, 1, kRed);
    }
    EXPECT_EQ(page->blockCount, 0);
    EXPECT_FALSE(PaintedAnything());
}

// Drawing the square twice gives winding number 2 inside: nonzero under the winding rule, even
// under even-odd.
TEST_F(Primitives, PaintPolygonsByTheirFillRule)
{
    // A square drawn twice in the same direction: the winding rule fills it,
    // the even-odd rule leaves it empty.
    std::vector<PagePoint> twice = square;
    twice.insert(twice.end(), square.begin(), square.end());
    surface().FillPolygon(twice.data(), 8, 0, FILL_MODE_WINDING, 1, kRed);
    EXPECT_EQ(surface().PixelAt(10, 10), kRed);
    // Clears the page so the second fill is judged alone.
    surface().FillRect(kWhite);
    surface().FillPolygon(twice.data(), 8, 0, FILL_MODE_EVEN_ODD, 1, kRed);
    EXPECT_EQ(surface().PixelAt(10, 10), kWhite);
}

// The clip covers x 0 to 10, so the square shows at x 7 but not at x 12.
TEST_F(Primitives, PaintingRespectsTheClipRegion)
{
    RegionPtr left = MakeRectRegion(0, 0, 10, 30);
    surface().SetClipRegion(left.get());
    surface().FillPolygon(square.data(), 4, 0, FILL_MODE_WINDING, 1, kRed);
    surface().SetClipRegion(nullptr);
    EXPECT_EQ(surface().PixelAt(7, 10), kRed);
    EXPECT_EQ(surface().PixelAt(12, 10), kWhite);
}

// The surface paints every primitive with one drawing context; whatever one
// primitive set (clip, dash, fill rule) must not reach the next.
struct PaintStep {
    std::optional<RegionRect> clip; // none: unclipped
    std::function<void(DrawSurface &)> paint;
};

// The clip is cleared before the region naming it is destroyed at the end of each iteration.
void PaintSteps(DrawSurface &target, std::span<const PaintStep> steps)
{
    for (const PaintStep &step : steps) {
        RegionPtr clip =
            step.clip ? MakeRectRegion(step.clip->left, step.clip->top, step.clip->right, step.clip->bottom) : nullptr;
        target.SetClipRegion(clip.get());
        step.paint(target);
        target.SetClipRegion(nullptr);
    }
}

// Dashes, fill rules and clips from one step must not reach the next: painting all steps in turn
// must equal the union of each step painted alone.
TEST_F(Primitives, EachPrimitivePaintsAsOnASurfaceOfItsOwn)
{
    // A self-crossing outline whose two triangles are both filled under the winding rule.
    const std::vector<PagePoint> bowTie{{2, 20}, {12, 28}, {12, 20}, {2, 28}};
    std::vector<PagePoint> doubled = square;
    doubled.insert(doubled.end(), square.begin(), square.end());
    // Adjacent steps differ in dash, clip or fill rule, and one step clips to an empty rectangle.
    const PaintStep steps[] = {
        {RegionRect{0, 0, 20, 30}, [](DrawSurface &s) { s.DrawLines(0, 1, 39, 1, 1, kRed, LINE_STYLE_DASHED); }},
        {std::nullopt, [](DrawSurface &s) { s.DrawLines(0, 3, 39, 3, 1, kBlue, LINE_STYLE_SOLID); }},
        {RegionRect{6, 0, 40, 30},
         [&](DrawSurface &s) { s.FillPolygon(doubled.data(), 8, 0, FILL_MODE_EVEN_ODD, 1, kRed); }},
        {RegionRect{6, 0, 40, 30},
         [&](DrawSurface &s) { s.FillPolygon(bowTie.data(), 4, 0, FILL_MODE_WINDING, 1, kBlue); }},
        {std::nullopt, [](DrawSurface &s) { s.DrawLines(20, 8, 38, 8, 3, kBlue, LINE_STYLE_DASHED); }},
        {RegionRect{30, 0, 40, 30}, [](DrawSurface &s) { s.DrawLines(20, 14, 38, 24, 2, kRed, LINE_STYLE_SOLID); }},
        {RegionRect{0, 0, 0, 0}, [](DrawSurface &s) { s.DrawLines(0, 29, 39, 29, 1, kRed, LINE_STYLE_SOLID); }},
        {std::nullopt, [](DrawSurface &s) { s.DrawLines(14, 18, 26, 18, 1, kRed, LINE_STYLE_SOLID); }},
    };
    PaintSteps(surface(), steps);

    // Each step alone on a fresh surface: the steps paint apart from one
    // another, so together they must show exactly the union.
    std::vector<uint32_t> expected(40 * 30, kWhite);
    // Later steps overwrite earlier ones in expected, as they do when painted in turn.
    for (const PaintStep &step : steps) {
        DrawSurface alone;
        ASSERT_TRUE(alone.Create(40, 30, 24));
        alone.FillRect(kWhite);
        PaintSteps(alone, std::span(&step, 1));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (alone.PixelAt(x, y) != kWhite)
                    expected[size_t(y) * 40 + x] = alone.PixelAt(x, y);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(surface().PixelAt(x, y), expected[size_t(y) * 40 + x]) << "at " << x << "," << y;
    // The even-odd square leaves its inside white.
    EXPECT_EQ(surface().PixelAt(10, 10), kWhite) << "even-odd hole";
    // The solid blue line at row 3 follows the dashed one, so x 20 lands in what would be a gap if
    // the dash carried over.
    EXPECT_EQ(surface().PixelAt(20, 3), kBlue) << "solid after dashed";
}

// A region changed in place and set again must be read again, not recognised by its address: row 5
// stops at x 10, row 7 at x 30, and row 9 is unclipped.
TEST_F(Primitives, AClipRegionChangedAndSetAgainIsTakenAnew)
{
    RegionPtr clip = MakeRectRegion(0, 0, 10, 30);
    surface().SetClipRegion(clip.get());
    surface().DrawLines(0, 5, 39, 5, 1, kRed, LINE_STYLE_SOLID);
    const RegionPtr wider = MakeRectRegion(0, 0, 30, 30);
    cairo_region_union(clip.get(), wider.get());
    surface().SetClipRegion(clip.get());
    surface().DrawLines(0, 7, 39, 7, 1, kRed, LINE_STYLE_SOLID);
    surface().SetClipRegion(nullptr);
    surface().DrawLines(0, 9, 39, 9, 1, kRed, LINE_STYLE_SOLID);
    EXPECT_EQ(surface().PixelAt(20, 5), kWhite);
    EXPECT_EQ(surface().PixelAt(20, 7), kRed);
    EXPECT_EQ(surface().PixelAt(35, 7), kWhite);
    EXPECT_EQ(surface().PixelAt(35, 9), kRed) << "the clip was taken away";
}

// After a new, larger bitmap the line must reach x 55, beyond the old width and outside the old
// corner clip.
TEST_F(Primitives, ANewBitmapIsPaintedWhole)
{
    RegionPtr corner = MakeRectRegion(0, 0, 5, 5);
    surface().SetClipRegion(corner.get());
    surface().DrawLines(0, 2, 39, 2, 1, kRed, LINE_STYLE_SOLID);
    surface().SetClipRegion(nullptr);
    ASSERT_TRUE(surface().Create(60, 40, 24));
    surface().FillRect(kWhite);
    surface().DrawLines(0, 2, 59, 2, 1, kRed, LINE_STYLE_SOLID);
    EXPECT_EQ(surface().PixelAt(55, 2), kRed);
}

// Destination sizes decide it the same way in both modes: 1 x 1 and zero sizes do nothing, 1 x 5
// paints and records.
TEST_F(Primitives, ImageSizesDecideWhetherAnythingHappens)
{
    struct Case {
        int32_t width, height;
        bool happens;
    };
    for (const Case &sizes : {Case{1, 1, false}, Case{1, 5, true}, Case{0, 5, false}, Case{5, 0, false}}) {
        RecordPtr<PageObject> captured = NewRecord<PageObject>();
        surface().CaptureInto(captured.get());
        surface().DrawImage(1, kRed, 1, 1, onePixelMask, 2, 2, sizes.width, sizes.height, nullptr);
        EXPECT_EQ(captured->blockCount, sizes.happens ? 1 : 0) << sizes.width << "x" << sizes.height;

        Paint();
        surface().FillRect(kWhite);
        surface().DrawImage(1, kRed, 1, 1, onePixelMask, 2, 2, sizes.width, sizes.height, nullptr);
        EXPECT_EQ(PaintedAnything(), sizes.happens) << sizes.width << "x" << sizes.height;
    }
}

// A one-bit image is recorded with a 40-byte header, white in colour entry 0, the given colour in
// entry 1, zero in the rest, and its rows copied.
TEST_F(Primitives, RecordImagesWithTheirDescriptionAndPixels)
{
    Capture();
    const uint8_t rows[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0}; // 2 rows of a 2-pixel mask
    surface().DrawImage(1, 0x00336699, 2, 2, rows, 3, 4, 10, 12, nullptr);
    ASSERT_EQ(page->blockCount, 1);
    const ImageBlock &image = *page->blocks[0]->image;
    EXPECT_EQ(image.imageHeader.biSize, 40u);
    EXPECT_EQ(image.imageHeader.biWidth, 2);
    EXPECT_EQ(image.imageHeader.biHeight, 2);
    EXPECT_EQ(image.imageHeader.biBitCount, 1);
    EXPECT_EQ(image.imageHeader.biSizeImage, 0u);
    // The three channels AND to 255 only if each is 255.
    EXPECT_EQ(image.colourTable[0].red & image.colourTable[0].green & image.colourTable[0].blue, 255);
    // 0x00336699 splits into red 0x99, green 0x66, blue 0x33.
    EXPECT_EQ(image.colourTable[1].red, 0x99);
    EXPECT_EQ(image.colourTable[1].green, 0x66);
    EXPECT_EQ(image.colourTable[1].blue, 0x33);
    // Both are zero only if their OR is zero.
    EXPECT_EQ(image.colourTable[2].red | image.colourTable[255].blue, 0);
    EXPECT_EQ(image.x, 3);
    EXPECT_EQ(image.y, 4);
    EXPECT_EQ(image.destWidth, 10);
    EXPECT_EQ(image.destHeight, 12);
    EXPECT_EQ(0, std::memcmp(image.pixels, rows, 8));
    EXPECT_EQ(image.hasAttachedText, 0);
}

// Mask rows are stored bottom-up: the first row's left bit becomes the bottom-left quarter and the
// second row's right bit the top-right quarter of the 20 x 20 stretch.
TEST_F(Primitives, AMaskPaintsItsColourWhereItsBitsAreSetAndNothingElse)
{
    surface().FillRect(kBlue);
    // Bottom-up rows: the first stored row is the bottom one.
    const uint8_t rows[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    surface().DrawImage(1, kRed, 2, 2, rows, 0, 0, 20, 20, nullptr);
    EXPECT_EQ(surface().PixelAt(5, 15), kRed); // bottom-left bit
    EXPECT_EQ(surface().PixelAt(15, 5), kRed); // top-right bit
    EXPECT_EQ(surface().PixelAt(5, 5), kBlue); // clear bits leave the page
    EXPECT_EQ(surface().PixelAt(15, 15), kBlue);
}

// One 32-bit pixel stretched to 100 x 100 from (30, 20) covers (35, 25) but not x 29; the parts
// beyond the 40 x 30 surface are cut off.
TEST_F(Primitives, AColourImageIsStretchedIntoItsRectangle)
{
    // One 32-bit pixel, blue green red zero.
    const uint8_t pixel[4] = {0x10, 0x20, 0x30, 0};
    surface().DrawImage(32, 0, 1, 1, pixel, 30, 20, 100, 100, nullptr); // mostly off the page
    EXPECT_EQ(surface().PixelAt(35, 25), ColourFromBytes(0x30, 0x20, 0x10));
    EXPECT_EQ(surface().PixelAt(29, 25), kWhite);
}

// A two-rectangle region is recorded as a 32-byte header with 16 bytes per rectangle, its bounds
// and each rectangle as left, top, right, bottom; cairo's {20, 10, 5, 5} becomes right 25 and
// bottom 15.
TEST_F(Primitives, ClipChangesAreRecordedAsRegionData)
{
    Capture();
    RegionPtr region = MakeRectRegion(0, 0, 10, 5);
    const cairo_rectangle_int_t second{20, 10, 5, 5};
    cairo_region_union_rectangle(region.get(), &second);
    surface().ChangeClipRegion(region.get());
    surface().ChangeClipRegion(nullptr);
    ASSERT_EQ(page->blockCount, 2);
    const ClipBlock &clip = *page->blocks[0]->clip;
    EXPECT_EQ(clip.headerSize, 32u);
    EXPECT_EQ(clip.kind, 1u);
    ASSERT_EQ(clip.rectCount, 2u);
    EXPECT_EQ(clip.rectBytes, 32u);
    EXPECT_EQ(clip.bounds.left, 0);
    EXPECT_EQ(clip.bounds.top, 0);
    EXPECT_EQ(clip.bounds.right, 25);
    EXPECT_EQ(clip.bounds.bottom, 15);
    EXPECT_EQ(clip.rects[1].left, 20);
    EXPECT_EQ(clip.rects[1].bottom, 15);
    EXPECT_EQ(page->blocks[1]->blockType, PAGE_BLOCK_CLIP);
    // Removing the clip is recorded as a clip block without region data.
    EXPECT_EQ(page->blocks[1]->clip, nullptr); // clipping off from here on

    // Rebuilding the region from the block gives back the region that was set.
    RegionPtr replayed = RegionFromClipBlock(clip);
    EXPECT_TRUE(cairo_region_equal(replayed.get(), region.get()));
}

// Changing the clip while painting leaves every pixel white.
TEST_F(Primitives, ClipChangesPaintNothing)
{
    RegionPtr region = MakeRectRegion(0, 0, 10, 5);
    surface().ChangeClipRegion(region.get());
    surface().ChangeClipRegion(nullptr);
    EXPECT_FALSE(PaintedAnything());
}

// Lines fill all but one slot, a polygon takes the last, and then each kind of primitive, clip
// changes included, adds nothing.
TEST_F(Primitives, TheBlockLimitStopsEveryKindOfPrimitive)
{
    Capture();
    for (int i = 0; i < PAGE_BLOCK_LIMIT - 1; ++i)
        surface().DrawLines(0, 0, 1, 1, 1, kRed, 0);
    ASSERT_EQ(page->blockCount, PAGE_BLOCK_LIMIT - 1);
    RegionPtr region = MakeRectRegion(0, 0, 10, 5);
    const std::vector<std::function<void()>> primitives = {
        [&] { surface().DrawLines(0, 0, 1, 1, 1, kRed, 0); },
        [&] { surface().FillPolygon(square.data(), 4, 0, FILL_MODE_WINDING, 1, kRed); },
        [&] { surface().DrawImage(1, kRed, 1, 1, onePixelMask, 0, 0, 4, 4, nullptr); },
        [&] { surface().ChangeClipRegion(region.get()); },
        [&] { surface().ChangeClipRegion(nullptr); },
    };
    primitives[1]();
    EXPECT_EQ(page->blockCount, PAGE_BLOCK_LIMIT); // the last one still fits
    for (const auto &primitive : primitives) {
        primitive();
        EXPECT_EQ(page->blockCount, PAGE_BLOCK_LIMIT);
    }
}

} // namespace
} // namespace lumora
