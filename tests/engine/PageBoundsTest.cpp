// The bounds of one page: a pixel budget for its bitmap, a byte budget for
// the images it records and a time budget for its rendering; and the time
// budget of a whole file.
#include "engine/PageBounds.h"
#include "engine/EngineHandle.h"
#include "support/PdfBuilder.h"
#include "support/RunawayPdfs.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::ScopedEnvironment;
using test::TempDir;

struct BoundsCase {
    const char *name;
    PdfBuilder pdf;
    int zoom;
    PageRefusal refusal;
    const char *seconds = "60"; // the time budget; the default is two minutes
};

class PageBoundsTest : public ::testing::TestWithParam<BoundsCase> {
protected:
    void TearDown() override { PDF_Close(handle_); }
    EngineHandle Open(const PdfBuilder &pdf, int zoom)
    {
        const std::string path = dir_.File("page.pdf");
        pdf.Save(path);
        handle_ = PDF_Open(path.c_str(), nullptr, nullptr, zoom);
        return handle_;
    }

    TempDir dir_;
    ScopedEnvironment seconds_{kPageSecondsVariable, GetParam().seconds};
    EngineHandle handle_ = nullptr;
};

TEST_P(PageBoundsTest, EachPageCallEndsWithinItsBudgets)
{
    const BoundsCase &c = GetParam();
    ASSERT_TRUE(Open(c.pdf, c.zoom));
    const bool refused = c.refusal != PageRefusal::None;

    const auto start = std::chrono::steady_clock::now();
    PageObject *object = PDF_GetPageObject(handle_, 1);
    EXPECT_EQ(object == nullptr, refused);
    EXPECT_EQ(PageRefusalOf(handle_).reason, c.refusal);
    PDF_DestroyPageObject(object);

    PageBmp bitmap = PDF_GetPageBmp(handle_, 1);
    EXPECT_EQ(bitmap == nullptr, refused);
    EXPECT_EQ(PageRefusalOf(handle_).reason, c.refusal);
    PDF_DestroyPageBmp(bitmap);
    // Both calls together, with plenty of room for a slow machine; without
    // the budgets the fan-out alone runs for hours.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(PageRefusalOf(handle_).page, refused ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageBoundsTest,
    ::testing::Values(BoundsCase{"OrdinaryPage", test::PageOfPoints(612, 792), 200, PageRefusal::None},
                      // 23000 by 23000 pixels: 529 million.
                      BoundsCase{"HugePage", test::PageOfPoints(14400, 14400), 115, PageRefusal::TooManyPixels},
                      // An A0 poster at the highest zoom still fits.
                      BoundsCase{"PosterAtZoom200", test::PageOfPoints(2384, 3370), 200, PageRefusal::None},
                      BoundsCase{"FormFanOut", test::FormFanOut(30), 72, PageRefusal::OutOfTime, "0.5"}),
    [](const ::testing::TestParamInfo<BoundsCase> &info) { return std::string(info.param.name); });

// Each of the five draws keeps a picture of 100 MB (4999 pixels square, drawn
// larger than that): the fourth goes over the budget and stops the page. A
// painted page keeps no picture and is complete.
TEST(PageBoundsMemory, RecordedImagesStopAtTheByteBudget)
{
    TempDir dir;
    const std::string path = dir.File("images.pdf");
    test::ImageDrawnManyTimes(4999, 5, 6000, 6000).Save(path);
    EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 72);
    ASSERT_TRUE(handle);

    EXPECT_EQ(PDF_GetPageObject(handle, 1), nullptr);
    const PageRefusalReport report = PageRefusalOf(handle);
    EXPECT_EQ(report.reason, PageRefusal::OutOfMemory);
    EXPECT_EQ(report.page, 1);
    EXPECT_EQ(report.bytes, kPageRecordBudget);

    PageBmp bitmap = PDF_GetPageBmp(handle, 1);
    EXPECT_NE(bitmap, nullptr);
    EXPECT_EQ(PageRefusalOf(handle).reason, PageRefusal::None);
    PDF_DestroyPageBmp(bitmap);
    PDF_Close(handle);
}

// A huge image drawn small keeps only what shows: the page is captured
// whole, and its image blocks are no larger than the rectangles they fill.
TEST(PageBoundsMemory, AnImageIsKeptAtTheSizeItIsDrawnAt)
{
    TempDir dir;
    const std::string path = dir.File("small.pdf");
    test::ImageDrawnManyTimes(4999, 40, 10).Save(path);
    EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 100);
    ASSERT_TRUE(handle);
    PageObject *page = PDF_GetPageObject(handle, 1);
    ASSERT_NE(page, nullptr);
    int images = 0;
    for (int32_t i = 0; i < page->blockCount; ++i) {
        const PageBlock *block = page->blocks[i];
        if (!block || block->blockType != PAGE_BLOCK_IMAGE || !block->image)
            continue;
        ++images;
        EXPECT_LE(block->image->imageHeader.biWidth, block->image->destWidth);
        EXPECT_LE(block->image->imageHeader.biHeight, block->image->destHeight);
    }
    EXPECT_EQ(images, 40);
    PDF_DestroyPageObject(page);
    PDF_Close(handle);
}

// Three pages share a form that fans out without end: each is given up at
// the page budget until the file's budget is used up, and the page after
// that is refused at once.
TEST(PageBoundsFileTime, ThePagesOfAFileShareItsBudget)
{
    TempDir dir;
    PdfBuilder pdf = test::FormFanOut(30);
    pdf.AddPage(200, 200, "/Fan Do");
    pdf.AddPage(200, 200, "/Fan Do");
    const std::string path = dir.File("fanout.pdf");
    pdf.Save(path);
    ScopedEnvironment pageSeconds(kPageSecondsVariable, "0.4");
    ScopedEnvironment fileSeconds(kFileSecondsVariable, "0.6");
    EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 72);
    ASSERT_TRUE(handle);

    const auto start = std::chrono::steady_clock::now();
    const PageRefusal expected[] = {PageRefusal::OutOfTime, PageRefusal::FileOutOfTime, PageRefusal::FileOutOfTime};
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(PDF_GetPageObject(handle, page), nullptr);
        const PageRefusalReport report = PageRefusalOf(handle);
        EXPECT_EQ(report.reason, expected[page - 1]) << page;
        EXPECT_EQ(report.page, page);
        if (report.reason == PageRefusal::FileOutOfTime) {
            EXPECT_DOUBLE_EQ(report.seconds, 0.6);
        }
    }
    // Generous: the three pages together end near the file's 0.6 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    PDF_Close(handle);
}

TEST(PageBoundsSize, TheBitmapSizeFollowsZoomAndRotation)
{
    TempDir dir;
    PdfBuilder pdf;
    test::PageSpec turned;
    turned.mediaBox = {0, 0, 720, 144};
    turned.rotate = 90;
    pdf.AddPage(turned);
    const std::string path = dir.File("turned.pdf");
    pdf.Save(path);
    EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 144);
    ASSERT_TRUE(handle);
    const PageBitmapSize size = BitmapSizeOf(*handle, 1);
    EXPECT_EQ(size.width, 288);
    EXPECT_EQ(size.height, 1440);
    PDF_Close(handle);
}

TEST(PageBoundsTime, TheBudgetComesFromTheEnvironment)
{
    struct Case {
        const char *text;
        double seconds;
    };
    for (const Case &c :
         {Case{"0.25", 0.25}, Case{"7", 7}, Case{"", kDefaultPageSeconds}, Case{"-3", kDefaultPageSeconds},
          Case{"soon", kDefaultPageSeconds}, Case{"0", kDefaultPageSeconds}}) {
        ScopedEnvironment page(kPageSecondsVariable, c.text);
        EXPECT_DOUBLE_EQ(PageTimeBudgetSeconds(), c.seconds) << c.text;
        ScopedEnvironment file(kFileSecondsVariable, c.text);
        const double fileSeconds = c.seconds == kDefaultPageSeconds ? kDefaultFileSeconds : c.seconds;
        EXPECT_DOUBLE_EQ(FileTimeBudgetSeconds(), fileSeconds) << c.text;
    }
}

} // namespace
} // namespace lumora
