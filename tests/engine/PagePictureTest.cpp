// Page pictures: a page drawn like the one before is written with the bytes
// of its picture; every page still gets a file of its own, and a page that
// differs in anything that shows is painted and encoded afresh.
#include "engine/PagePicture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/ImageBlockSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumora {
namespace {

using test::ReadFileBytes;
using test::TempDir;

constexpr uint32_t kRed = 0x000000FF;

// What a test page is drawn with: a clip, a polygon over the whole page in
// the sheet colour, a small image and, on request, a line across it.
struct Drawing {
    int32_t width = 120;
    int32_t height = 90;
    uint32_t sheet = kWhite;
    // The clip defaults to the whole 120 by 90 page, so the "clip" case below changes what shows
    // just by setting right to 60.
    RegionRect clip{0, 0, 120, 90};
    bool line = false;
    int32_t lineY = 40;
    uint32_t lineColour = kRed;
    uint32_t lineStyle = LINE_STYLE_SOLID;
    int32_t imageX = 10;
    uint8_t imageGreen = 0x80;
};

// Blocks go in a fixed order (clip, the polygon cover, the image, then the optional line), so two
// Drawings that differ in one field give pages that differ only in the blocks built from that
// field.
RecordPtr<PageObject> Page(const Drawing &drawing)
{
    auto page = NewRecord<PageObject>();
    page->width = drawing.width;
    page->height = drawing.height;
    // One allocation holds the header and the single RegionRect after it: the extra
    // sizeof(RegionRect) bytes are the storage for rects[0], and calloc leaves every other field
    // zero.
    RecordPtr<ClipBlock> clip(static_cast<ClipBlock *>(std::calloc(1, sizeof(ClipBlock) + sizeof(RegionRect))));
    clip->headerSize = sizeof(ClipBlock);
    clip->kind = 1;
    clip->rectCount = 1;
    clip->rectBytes = sizeof(RegionRect);
    // With one rectangle the bounds and the rectangle are the same.
    clip->bounds = clip->rects[0] = drawing.clip;
    AppendBlock(*page, std::move(clip));
    auto cover = NewRecord<PolygonBlock>();
    // The buffer has room for exactly the four corners that pointCount declares below.
    cover->points = static_cast<PagePoint *>(std::calloc(4, sizeof(PagePoint)));
    // The corners follow the page's own width and height, so the "wider" and "taller" cases change
    // the cover as well as the page size.
    const PagePoint corners[] = {{0, 0}, {drawing.width, 0}, {drawing.width, drawing.height}, {0, drawing.height}};
    std::copy(std::begin(corners), std::end(corners), cover->points);
    cover->pointCount = 4;
    cover->fillMode = FILL_MODE_WINDING;
    cover->colour = drawing.sheet;
    cover->width = 1;
    AppendBlock(*page, std::move(cover));
    // Only imageX and imageGreen vary between drawings, so "image place" and "image pixels" each
    // change this block alone.
    AppendBlock(*page, test::OneColourImage(drawing.imageX, 10, 20, 20, ColourFromBytes(0, drawing.imageGreen, 0)));
    if (drawing.line) {
        auto line = NewRecord<LineBlock>();
        *line = LineBlock{0, drawing.lineY, drawing.width - 1, drawing.lineY, 3, drawing.lineColour, drawing.lineStyle};
        AppendBlock(*page, std::move(line));
    }
    return page;
}

// Every file goes into dir; canvas lives for the whole test, so successive Picture calls on it can
// reuse what it painted for the page before, while Alone paints on a canvas of its own as the
// baseline.
class PagePictures : public ::testing::Test {
protected:
    // Paints and encodes the page as dir/name on the canvas; its bytes.
    std::string Picture(const Drawing &drawing, const std::string &name, PictureCanvas &onto,
                        const PageWriterSettings &settings = {})
    {
        auto page = Page(drawing);
        // EXPECT rather than ASSERT lets the helper go on to read the file and return its bytes;
        // the file name in the message tells which page failed.
        EXPECT_TRUE(PaintAndEncode(TakePagePicture(*page, dir.File(name), settings), onto)) << name;
        return ReadFileBytes(dir.File(name));
    }
    // The same page on a canvas that has painted nothing before.
    std::string Alone(const Drawing &drawing, const std::string &name, const PageWriterSettings &settings = {})
    {
        PictureCanvas fresh;
        // The "alone-" prefix keeps the baseline from overwriting the file the shared canvas wrote
        // under the same name.
        return Picture(drawing, "alone-" + name, fresh, settings);
    }

    TempDir dir;
    PictureCanvas canvas;
};

TEST_F(PagePictures, EveryPageIsWrittenAsItWouldBeAlone)
{
    const Drawing blank;
    Drawing ruled;
    ruled.line = true;
    // Pages 1 and 3 repeat the page before them, while pages 2 and 4 differ from it (a line added,
    // then taken away again).
    const Drawing sequence[] = {blank, blank, ruled, ruled, blank};
    std::string first;
    for (size_t i = 0; i < std::size(sequence); ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        const std::string bytes = Picture(sequence[i], name, canvas);
        ASSERT_FALSE(bytes.empty()) << name;
        // Each page is compared byte for byte with the same page painted alone, so reusing the
        // previous picture must never change the output.
        EXPECT_EQ(bytes, Alone(sequence[i], name)) << name;
        if (i == 0)
            first = bytes;
    }
    // 2.jpg is the first ruled page; its differing from the blank one shows that the line is
    // visible, so the equalities above compare pictures that really change.
    EXPECT_NE(ReadFileBytes(dir.File("2.jpg")), first);
}

// A page whose picture holds nothing (all its text upright) is its
// background alone, whatever the canvas painted before or was made ready
// with.
TEST_F(PagePictures, APictureOfNothingIsItsBackgroundWhateverCameBefore)
{
    // The page has a size but no blocks, so its picture holds nothing.
    const auto nothing = [this](const PageWriterSettings &settings, const std::string &name, PictureCanvas &onto) {
        auto page = NewRecord<PageObject>();
        page->width = 120;
        page->height = 90;
        EXPECT_TRUE(PaintAndEncode(TakePagePicture(*page, dir.File(name), settings), onto)) << name;
        return ReadFileBytes(dir.File(name));
    };
    PageWriterSettings grey;
    grey.background = 0x00C0C0C0;
    Drawing ruled;
    ruled.line = true;
    ruled.sheet = 0x00202020;
    // Preparing the canvas at the page's size before any page covers the case of a canvas that has
    // only been made ready.
    ASSERT_TRUE(PrepareCanvas(canvas, 120, 90));
    PictureCanvas fresh;
    const std::string white = nothing({}, "white.jpg", fresh);
    PictureCanvas freshGrey;
    const std::string greyBytes = nothing(grey, "grey.jpg", freshGrey);
    // If the background setting made no difference, the checks below could not tell grey pages
    // from white ones.
    ASSERT_NE(white, greyBytes);
    EXPECT_EQ(nothing({}, "1.jpg", canvas), white); // on the prepared canvas
    // A dark sheet with a line leaves the canvas well painted before the next empty page.
    Picture(ruled, "2.jpg", canvas);
    EXPECT_EQ(nothing({}, "3.jpg", canvas), white); // after a painted page
    // Switching to grey and back to white on the same canvas checks that the background follows
    // the settings of each page.
    EXPECT_EQ(nothing(grey, "4.jpg", canvas), greyBytes);
    EXPECT_EQ(nothing({}, "5.jpg", canvas), white);
}

TEST_F(PagePictures, APageThatDiffersInAnythingThatShowsIsPaintedAfresh)
{
    Drawing ruled;
    ruled.line = true;
    PageWriterSettings grey;
    grey.background = 0x00C0C0C0;
    PageWriterSettings low;
    low.jpegQuality = 20;
    PageWriterSettings grayscale;
    grayscale.grayscale = true;
    struct Case {
        const char *name;
        Drawing drawing;
        PageWriterSettings settings;
    };
    // Each case starts as a copy of ruled with one change applied, so it differs from the page
    // painted just before it in a single respect.
    auto with = [&](auto change) {
        Drawing drawing = ruled;
        change(drawing);
        return drawing;
    };
    const Case cases[] = {
        {"wider", with([](Drawing &d) { d.width += 16; }), {}},
        {"taller", with([](Drawing &d) { d.height += 16; }), {}},
        {"background", with([](Drawing &d) { d.sheet = 0x00C0C0C0; }), grey},
        {"quality", ruled, low},
        {"grayscale", ruled, grayscale},
        {"line colour", with([](Drawing &d) { d.lineColour = 0x00FF0000; }), {}},
        {"line place", with([](Drawing &d) { d.lineY = 60; }), {}},
        {"line style", with([](Drawing &d) { d.lineStyle = LINE_STYLE_DASHED; }), {}},
        {"polygon colour", with([](Drawing &d) { d.sheet = 0x00EEEEEE; }), {}},
        {"clip", with([](Drawing &d) { d.clip.right = 60; }), {}},
        {"no line", with([](Drawing &d) { d.line = false; }), {}},
        {"image place", with([](Drawing &d) { d.imageX = 30; }), {}},
        {"image pixels", with([](Drawing &d) { d.imageGreen = 0x20; }), {}},
    };
    for (const Case &c : cases) {
        // A new canvas for each case means every case follows exactly one ruled page.
        PictureCanvas shared;
        Picture(ruled, "ruled.jpg", shared);
        const std::string name = std::string(c.name) + ".jpg";
        // Whatever the difference, the page that follows ruled must come out as it would alone.
        EXPECT_EQ(Picture(c.drawing, name, shared, c.settings), Alone(c.drawing, name, c.settings)) << c.name;
    }
}

TEST_F(PagePictures, ARepeatedPictureThatCannotBeWrittenLeavesNoFile)
{
    const Drawing blank;
    Picture(blank, "1.jpg", canvas);
    auto page = Page(blank);
    // The "missing" subdirectory is never created, so this path cannot be written.
    const std::string unwritable = dir.File("missing/2.jpg");
    // 1.jpg was the same blank page, so this page repeats the one before and fails only in the
    // writing.
    EXPECT_FALSE(PaintAndEncode(TakePagePicture(*page, unwritable, {}), canvas));
    // A failed write must leave no empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

} // namespace
} // namespace lumora
