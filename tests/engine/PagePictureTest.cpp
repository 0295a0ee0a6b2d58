// Page pictures: a page with nothing to paint shares the encoded bytes of
// the last blank picture like it; every page still gets a file of its own.
#include "engine/PagePicture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lumora {
namespace {

using test::ReadFileBytes;
using test::TempDir;

constexpr int32_t kWidth = 120;
constexpr int32_t kHeight = 90;

// A captured page of the size: blank, or with one line across it, and a
// clip block either way (a clip alone paints nothing).
RecordPtr<PageObject> Page(bool withLine, int32_t width = kWidth, int32_t height = kHeight)
{
    auto page = NewRecord<PageObject>();
    page->width = width;
    page->height = height;
    AppendBlock(*page, RecordPtr<ClipBlock>());
    if (withLine) {
        auto line = NewRecord<LineBlock>();
        *line = LineBlock{0, 40, width - 1, 40, 3, 0x000000FF, LINE_STYLE_SOLID};
        AppendBlock(*page, std::move(line));
    }
    return page;
}

class PagePictures : public ::testing::Test {
protected:
    // Paints and encodes the page as dir/name on the canvas; its bytes.
    std::string Picture(PageObject &page, const std::string &name, PictureCanvas &onto,
                        const PageWriterSettings &settings = {})
    {
        EXPECT_TRUE(PaintAndEncode(TakePagePicture(page, dir.File(name), settings), onto)) << name;
        return ReadFileBytes(dir.File(name));
    }
    // The same page on a canvas that has painted nothing before.
    std::string Alone(PageObject &page, const std::string &name, const PageWriterSettings &settings = {})
    {
        PictureCanvas fresh;
        return Picture(page, name, fresh, settings);
    }

    TempDir dir;
    PictureCanvas canvas;
};

TEST_F(PagePictures, BlankPagesAreWrittenEachAsTheyWouldBeAlone)
{
    auto blank = Page(false), drawn = Page(true), blankAgain = Page(false), blankAlone = Page(false),
         drawnAlone = Page(true);
    const std::string first = Picture(*blank, "1.jpg", canvas);
    const std::string second = Picture(*drawn, "2.jpg", canvas);
    const std::string third = Picture(*blankAgain, "3.jpg", canvas);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Alone(*blankAlone, "alone-blank.jpg"));
    EXPECT_EQ(second, Alone(*drawnAlone, "alone-drawn.jpg"));
    EXPECT_NE(second, first);
    EXPECT_EQ(third, first) << "the line of the page before is not in the blank picture";
}

TEST_F(PagePictures, ABlankPictureServesOnlyPagesOfItsSizeAndSettings)
{
    PageWriterSettings grey;
    grey.background = 0x00C0C0C0;
    PageWriterSettings low;
    low.jpegQuality = 20;
    PageWriterSettings grayscale;
    grayscale.grayscale = true;
    struct Case {
        const char *name;
        int32_t width, height;
        PageWriterSettings settings;
    };
    const Case cases[] = {
        {"wider", kWidth + 16, kHeight, {}},       {"taller", kWidth, kHeight + 16, {}},
        {"background", kWidth, kHeight, grey},     {"quality", kWidth, kHeight, low},
        {"grayscale", kWidth, kHeight, grayscale},
    };
    for (const Case &c : cases) {
        PictureCanvas shared;
        auto white = Page(false);
        Picture(*white, "white.jpg", shared);
        auto page = Page(false, c.width, c.height), alone = Page(false, c.width, c.height);
        EXPECT_EQ(Picture(*page, std::string(c.name) + ".jpg", shared, c.settings),
                  Alone(*alone, std::string(c.name) + "-alone.jpg", c.settings))
            << c.name;
    }
}

TEST_F(PagePictures, ABlankPictureThatCannotBeWrittenLeavesNoFile)
{
    auto first = Page(false), second = Page(false);
    Picture(*first, "1.jpg", canvas);
    const std::string unwritable = dir.File("missing/2.jpg");
    EXPECT_FALSE(PaintAndEncode(TakePagePicture(*second, unwritable, {}), canvas));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

} // namespace
} // namespace lumora
