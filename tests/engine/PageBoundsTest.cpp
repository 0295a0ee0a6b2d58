// The bounds of one page: a pixel budget for its bitmap and a time budget for
// its rendering.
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
        ScopedEnvironment variable(kPageSecondsVariable, c.text);
        EXPECT_DOUBLE_EQ(PageTimeBudgetSeconds(), c.seconds) << c.text;
    }
}

} // namespace
} // namespace lumora
