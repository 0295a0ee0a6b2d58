// Images and stencil masks through the whole rendering path: a PDF page's
// images as the captured page's image blocks, and as pixels of the page
// bitmap.
#include "device/ImageDecoding.h"
#include "settings/TemporaryFolder.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/DrawSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {
namespace {

using test::ImageSpec;
using test::PdfBuilder;
using test::TempDir;

// Lets a PageObjectPtr release a captured page through PDF_DestroyPageObject when it goes out of
// scope, including on the early returns that ASSERT_* makes.
struct PageObjectDeleter {
    void operator()(PageObject *page) const { PDF_DestroyPageObject(page); }
};
using PageObjectPtr = std::unique_ptr<PageObject, PageObjectDeleter>;

// Collects the image payloads of the page's image blocks in page order, skipping blocks of every
// other type, so that tests can count images and check them by position.
std::vector<const ImageBlock *> Images(const PageObject &page)
{
    std::vector<const ImageBlock *> images;
    for (int32_t i = 0; i < page.blockCount; ++i)
        if (page.blocks[i]->blockType == PAGE_BLOCK_IMAGE)
            images.push_back(page.blocks[i]->image);
    return images;
}

// Counts the page's blocks of one type. The comparison adds 1 for each match, so a page with one
// rectangle and one image gives 1 for PAGE_BLOCK_POLYGON.
int CountBlocks(const PageObject &page, int32_t type)
{
    int count = 0;
    for (int32_t i = 0; i < page.blockCount; ++i)
        count += page.blocks[i]->blockType == type;
    return count;
}

// Pixel (x, y) of a 32-bit image block, y counted from the top of the
// picture, as 0x00BBGGRR.
uint32_t BlockPixel(const ImageBlock &image, int x, int y)
{
    // A 32-bit row is four bytes per pixel, so it is already a multiple of four and needs no
    // stride padding.
    const int32_t width = image.imageHeader.biWidth;
    // Rows are stored bottom-up, so the top picture row y = 0 of a 3-high block sits at memory row
    // 2.
    const int32_t row = image.imageHeader.biHeight - 1 - y;
    const uint8_t *p = image.pixels + (size_t(row) * width + x) * 4;
    // The bytes in memory are blue, green, red, unused, so they are passed to ColourFromBytes in
    // reverse order.
    return ColourFromBytes(p[2], p[1], p[0]);
}

// Whether pixel (x, y) of a 1-bit image block is set, y from the top.
bool BlockBit(const ImageBlock &image, int x, int y)
{
    // One-bit rows are padded, so the row length comes from DibStride rather than from (width + 7)
    // / 8.
    const uint32_t stride = *DibStride(image.imageHeader.biWidth, 1);
    const int32_t row = image.imageHeader.biHeight - 1 - y;
    // The leftmost pixel of each byte is its high bit. For example, x = 10 reads byte 1 with mask
    // 0x80 >> 2 = 0x20.
    return image.pixels[size_t(row) * stride + x / 8] & (0x80 >> (x % 8));
}

// Entry 1 of the colour table: the image's colour.
uint32_t TableColour(const ImageBlock &image)
{
    // Entry 0 is left out; the tests read entry 1 as the colour that painted pixels take.
    const RgbQuad &entry = image.colourTable[1];
    return ColourFromBytes(entry.red, entry.green, entry.blue);
}

// A page bitmap as PDF_GetPageBmp hands it out.
class PageBitmap {
public:
    // Takes ownership of the handle and destroys it with PDF_DestroyPageBmp in the destructor.
    explicit PageBitmap(PageBmp bitmap) : bitmap_(bitmap) {}
    ~PageBitmap() { PDF_DestroyPageBmp(bitmap_); }
    // Copying is deleted, so two wrappers never destroy the same bitmap.
    PageBitmap(const PageBitmap &) = delete;
    PageBitmap &operator=(const PageBitmap &) = delete;

    // PDF_GetPageBmp can hand back nothing. Paint wraps that result too, so callers check both the
    // pointer and IsValid.
    bool IsValid() const { return bitmap_ != nullptr; }
    // The handle points straight at a BitmapInfoHeader, and the rows follow it.
    const BitmapInfoHeader &Header() const { return *static_cast<const BitmapInfoHeader *>(bitmap_); }
    // 0x00BBGGRR of pixel (x, y), y from the top.
    uint32_t At(int x, int y) const
    {
        const auto &header = Header();
        // The rows start biSize bytes after the header, with no colour table between them, as a
        // 24-bit bitmap has.
        const uint8_t *rows = static_cast<const uint8_t *>(bitmap_) + header.biSize;
        // Each pixel takes three bytes, and the row is flipped because the bitmap is bottom-up.
        // For example, on the 200-wide page the stride is 600 bytes, so pixel (5, 90) lies at row
        // 109, byte 65415.
        const uint8_t *p = rows + size_t(header.biHeight - 1 - y) * *DibStride(header.biWidth, 24) + size_t(x) * 3;
        return ColourFromBytes(p[2], p[1], p[0]);
    }
    // Writes the bitmap out as a .bmp file.
    void Write(const std::string &path) const { PDF_WriteToBMPFile(bitmap_, path.c_str()); }

private:
    PageBmp bitmap_;
};

// The colours use the 0x00BBGGRR layout that BlockPixel and At return, so red is the low byte and
// blue the high one.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
// Untouched page pixels read as this value, and so do image-block pixels that the image leaves
// unpainted.
constexpr uint32_t kPageWhite = 0xFFFFFF;

// The colours of a small test picture: every pixel different, none white.
uint32_t PictureColour(int x, int y) { return ColourFromBytes(uint8_t(30 + 60 * x), uint8_t(40 + 70 * y), 90); }

// Builds DeviceRGB samples in PDF order: rows from the top, three bytes per pixel, and no row
// padding.
std::string PictureData(int width, int height)
{
    std::string data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each sample comes from PictureColour, so a test can compare any rendered pixel
            // against the source colour for that position.
            const uint32_t colour = PictureColour(x, y);
            data += char(RedOf(colour));
            data += char(GreenOf(colour));
            data += char(BlueOf(colour));
        }
    return data;
}

// An 8 x 6 stencil mask with no symmetry; bit 1 paints (with the default
// Decode array the data holds the inverse).
bool MaskPaints(int x, int y) { return (x + 2 * y) % 3 == 0 || (x == 7 && y == 0); }

// Packs MaskPaints into one-bit rows that are padded to whole bytes, with the leftmost pixel in
// the high bit. When paintedBitIsOne is false, the painting pixels get 0 bits. For example, row 0
// paints x = 0, 3, 6 and 7, so it becomes bits 1, 2, 4 and 5, which is 0x6C.
std::string MaskData(int width, int height, bool paintedBitIsOne)
{
    std::string data;
    for (int y = 0; y < height; ++y)
        for (int byte = 0; byte < (width + 7) / 8; ++byte) {
            uint8_t bits = 0;
            // Stops at the width, so the padding bits in the last byte stay 0.
            for (int bit = 0; bit < 8 && byte * 8 + bit < width; ++bit)
                if (MaskPaints(byte * 8 + bit, y) == paintedBitIsOne)
                    bits |= uint8_t(0x80 >> bit);
            data += char(bits);
        }
    return data;
}
// Points the temporary directory at a test's own folder.

// A 200 x 200 point page at 72 dpi: device x is user x, device y is
// 200 - user y.
class ImageOutput : public ::testing::Test {
protected:
    // Closes whichever document the last Open left in handle_. A test that closes it itself sets
    // handle_ to nullptr first.
    void TearDown() override { PDF_Close(handle_); }

    // Saves the builder's PDF to the same path in the test's folder and reopens it at 72 dpi. Any
    // earlier document is closed first, so a Capture followed by a Paint of the same builder reads
    // a fresh copy.
    bool Open(const PdfBuilder &pdf)
    {
        const std::string path = dir_.File("images.pdf");
        pdf.Save(path);
        PDF_Close(handle_);
        handle_ = PDF_Open(path.c_str(), nullptr, nullptr, 72);
        return handle_ != nullptr;
    }

    PageObjectPtr Capture(PdfBuilder &pdf)
    {
        if (!Open(pdf))
            return nullptr;
        // Captures page 1 of the document just opened. Ownership passes to the returned pointer.
        return PageObjectPtr(PDF_GetPageObject(handle_, 1));
    }

    // Renders page 1 to a bitmap. A failed open returns null. A failed render still returns a
    // wrapper, whose IsValid is false.
    std::unique_ptr<PageBitmap> Paint(PdfBuilder &pdf)
    {
        if (!Open(pdf))
            return nullptr;
        return std::make_unique<PageBitmap>(PDF_GetPageBmp(handle_, 1));
    }

    // Each test gets its own folder, so the fixed name images.pdf never collides between tests.
    TempDir dir_;
    EngineHandle handle_ = nullptr;
};

// ---- Placement

TEST_F(ImageOutput, AnUprightImageKeepsItsRowsInBottomUpOrderInABoxOneLargerThanItsSize)
{
    // The picture is drawn into a 40 x 30 box at user (20, 100). Its top edge, at user y 130,
    // lands at device y 200 - 130 = 70. The box grows by one pixel each way, to 41 x 31, while the
    // block keeps the picture's own 4 x 3 samples.
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::Rgb(4, 3, PictureData(4, 3)));
    pdf.AddPage(200, 200, test::DrawImageOp(image, 20, 100, 40, 30));
    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 1u);
    const ImageBlock &block = *images[0];
    EXPECT_EQ(block.imageHeader.biSize, 40u);
    EXPECT_EQ(block.imageHeader.biWidth, 4);
    EXPECT_EQ(block.imageHeader.biHeight, 3);
    EXPECT_EQ(block.imageHeader.biBitCount, 32);
    EXPECT_EQ(block.x, 20);
    EXPECT_EQ(block.y, 70);
    EXPECT_EQ(block.destWidth, 41);
    EXPECT_EQ(block.destHeight, 31);
    // No text is attached to a plain image.
    EXPECT_EQ(block.hasAttachedText, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(BlockPixel(block, x, y), PictureColour(x, y)) << x << "," << y;
    // The first row of the data is the last row in memory.
    EXPECT_EQ(block.pixels[(2 * 4) * 4 + 2], RedOf(PictureColour(0, 0)));
    // Byte 3 is the fourth byte of the first pixel stored in memory, which the 32-bit block leaves
    // as 0.
    EXPECT_EQ(block.pixels[3], 0);
}

struct OrientationCase {
    const char *name;
    // a, b, c and d map the unit square to the image's box, and e and f place its corner in user
    // space.
    double a, b, c, d, e, f; // the image's cm in user space
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const OrientationCase &m, std::ostream *out) { *out << m.name; }

// Where the centre of source pixel (x, y) of a w x h image lands on the
// 200 x 200 page.
std::pair<int, int> PageSpot(const OrientationCase &m, int x, int y, int w, int h)
{
    // Takes the pixel centre in the unit square. v is flipped because source row 0 is the top of
    // the image, at v near 1. For example, in "upright", pixel (0, 0) of 4 x 3 gives u = 0.125 and
    // v = 0.833, so user (30, 150), which is device (30, 50).
    const double u = (x + 0.5) / w;
    const double v = 1 - (y + 0.5) / h;
    const double userX = m.a * u + m.c * v + m.e;
    const double userY = m.b * u + m.d * v + m.f;
    // Takes the floor of both coordinates, so a centre that falls on a pixel boundary is counted
    // in the pixel to its right or below.
    return {int(std::floor(userX)), int(std::floor(200 - userY))};
}

std::string CmOp(const OrientationCase &m)
{
    // Writes the six numbers in PDF form, followed by the cm operator, ready to go inside q ... Q.
    return test::PdfNumber(m.a) + " " + test::PdfNumber(m.b) + " " + test::PdfNumber(m.c) + " " + test::PdfNumber(m.d) +
           " " + test::PdfNumber(m.e) + " " + test::PdfNumber(m.f) + " cm";
}

// Every matrix maps the unit square onto an 80 x 60 box, or a 60 x 80 box when turned. Each box
// lies wholly inside the 200 x 200 page, so every sample pixel lands on the page.
const OrientationCase kOrientations[] = {
    {"upright", 80, 0, 0, 60, 20, 100},        {"flippedRows", 80, 0, 0, -60, 20, 160},
    {"mirrored", -80, 0, 0, 60, 120, 100},     {"halfTurn", -80, 0, 0, -60, 120, 160},
    {"xAxisUp", 0, 80, -60, 0, 120, 40},   // turned by 90 degrees
    {"xAxisDown", 0, -80, 60, 0, 40, 160}, // turned by -90 degrees
    {"xAxisUpMirrored", 0, 80, 60, 0, 40, 40}, {"xAxisDownMirrored", 0, -80, -60, 0, 120, 160},
};

// Reuses ImageOutput's open, capture and paint helpers, with one run of each test per entry of
// kOrientations.
class ImageOrientation : public ImageOutput, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(ImageOrientation, EveryImagePixelLandsWhereTheMatrixPutsIt)
{
    const OrientationCase &m = GetParam();
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::Rgb(4, 3, PictureData(4, 3)));
    pdf.AddPage(200, 200, "q " + CmOp(m) + " /" + image + " Do Q");

    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 1u);
    // Only the quarter-turn matrices have a nonzero b. For those, the captured block holds the
    // picture turned, so it is 3 wide and 4 high.
    const bool turned = m.b != 0;
    EXPECT_EQ(images[0]->imageHeader.biWidth, turned ? 3 : 4);
    EXPECT_EQ(images[0]->imageHeader.biHeight, turned ? 4 : 3);

    // The bitmap is checked at the centre of each source pixel. Each source pixel covers 20 x 20
    // page pixels, so a sample never falls on a pixel edge.
    const auto bitmap = Paint(pdf);
    ASSERT_TRUE(bitmap && bitmap->IsValid());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto [px, py] = PageSpot(m, x, y, 4, 3);
            EXPECT_EQ(bitmap->At(px, py), PictureColour(x, y)) << "source " << x << "," << y;
        }
}

TEST_P(ImageOrientation, EveryMaskPixelLandsWhereTheMatrixPutsIt)
{
    const OrientationCase &m = GetParam();
    PdfBuilder pdf;
    const std::string mask = pdf.AddImage(ImageSpec::Mask(8, 6, MaskData(8, 6, false)));
    // Fills the page green first and then sets the fill to red, which the stencil mask paints
    // with.
    pdf.AddPage(200, 200, "0 1 0 rg 0 0 200 200 re f 1 0 0 rg q " + CmOp(m) + " /" + mask + " Do Q");

    const auto bitmap = Paint(pdf);
    ASSERT_TRUE(bitmap && bitmap->IsValid());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const auto [px, py] = PageSpot(m, x, y, 8, 6);
            // Unpainted mask pixels let the green below show.
            EXPECT_EQ(bitmap->At(px, py), MaskPaints(x, y) ? kRed : kGreen) << "source " << x << "," << y;
        }
}

// Names each instance after its case, as in ImageOrientation/upright.
INSTANTIATE_TEST_SUITE_P(Matrices, ImageOrientation, ::testing::ValuesIn(kOrientations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImageOutput, AnImagePartlyLeftOfThePageIsCutToThePageAndShowsOnlyItsVisiblePart)
{
    PdfBuilder pdf;
    // A one-row picture with four columns, 10 user units each, drawn from x = -10.
    const std::string image = pdf.AddImage(ImageSpec::Rgb(4, 1, PictureData(4, 1)));
    pdf.AddPage(200, 200, test::DrawImageOp(image, -10, 100, 40, 20));
    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 1u);
    const ImageBlock &block = *images[0];
    EXPECT_EQ(block.x, 0);
    // The 41-wide box from x = -10 is cut at 0, which leaves 31 pixels.
    EXPECT_EQ(block.destWidth, 41 - 10);
    // The top edge is 200 - (100 + 20) = 80, and the height is 20 + 1.
    EXPECT_EQ(block.y, 80);
    EXPECT_EQ(block.destHeight, 21);
    // The box runs from -10 to 30: the first column lies mostly off the page.
    ASSERT_EQ(block.imageHeader.biWidth, 3);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(BlockPixel(block, x, 0), PictureColour(x + 1, 0)) << x;

    const auto bitmap = Paint(pdf);
    ASSERT_TRUE(bitmap && bitmap->IsValid());
    // x = 5, 15 and 25 are the middles of source columns 1, 2 and 3. x = 35 lies past the image's
    // box, so the page shows white there.
    EXPECT_EQ(bitmap->At(5, 90), PictureColour(1, 0));
    EXPECT_EQ(bitmap->At(15, 90), PictureColour(2, 0));
    EXPECT_EQ(bitmap->At(25, 90), PictureColour(3, 0));
    EXPECT_EQ(bitmap->At(35, 90), kPageWhite);
}

TEST_F(ImageOutput, AnImageWhollyOffThePageDrawsNothing)
{
    // Two images and two masks are placed wholly outside the page: right of x = 200, ending at x =
    // -10, above y = 200, and ending at y = -20. None of them may leave a block.
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::Rgb(4, 3, PictureData(4, 3)));
    const std::string mask = pdf.AddImage(ImageSpec::Mask(8, 6, MaskData(8, 6, false)));
    pdf.AddPage(200, 200,
                test::DrawImageOp(image, 201, 100, 40, 30) + test::DrawImageOp(image, -50, 100, 40, 30) +
                    test::DrawImageOp(mask, 20, 201, 40, 30) + test::DrawImageOp(mask, 20, -50, 40, 30));
    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Images(*page).empty());
}

// ---- Colours

TEST_F(ImageOutput, ImagePixelsAreRoundedAndPureWhiteMovesToBlue250)
{
    struct Case {
        const char *name;
        ImageSpec image;
        uint32_t expected;
    };
    // One 1 x 1 image per case. Each case is rendered in its own document, so the results cannot
    // mix.
    const Case cases[] = {
        {"white", ImageSpec::Rgb(1, 1, "\xFF\xFF\xFF"), ColourFromBytes(255, 255, 250)},
        {"almostWhite", ImageSpec::Rgb(1, 1, "\xFF\xFF\xFC"), ColourFromBytes(255, 255, 252)},
        {"black", ImageSpec::Rgb(1, 1, std::string(3, '\0')), 0},
        // A component of exactly 0.5 rounds up here, unlike fill colours.
        {"half",
         [] {
             // The single sample maps through Decode [0 0.5] to 0.5, which gives 127.5, and the
             // expected 128 shows it rounded up.
             ImageSpec half = ImageSpec::Gray(1, 1, "\x80", 1);
             half.extraEntries = "/Decode [0 0.5]";
             return half;
         }(),
         ColourFromBytes(128, 128, 128)},
        {"gray", ImageSpec::Gray(1, 1, "\x40"), ColourFromBytes(64, 64, 64)},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        const std::string image = pdf.AddImage(c.image);
        pdf.AddPage(200, 200, test::DrawImageOp(image, 20, 100, 40, 30));
        const auto page = Capture(pdf);
        ASSERT_TRUE(page) << c.name;
        const auto images = Images(*page);
        ASSERT_EQ(images.size(), 1u) << c.name;
        EXPECT_EQ(BlockPixel(*images[0], 0, 0), c.expected) << c.name;
        // Image blocks carry 0 in colour table entry 1. Mask blocks carry the fill colour there.
        EXPECT_EQ(TableColour(*images[0]), 0u) << c.name; // an image's colour is 0
    }
}

TEST_F(ImageOutput, AWhiteImagePixelCoversWhatIsBelowIt)
{
    // Painted over a green page, the white pixel is still replaced by blue 250 and hides the
    // green. At (100, 85), outside the image's box, green shows.
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::Rgb(1, 1, "\xFF\xFF\xFF"));
    pdf.AddPage(200, 200, "0 1 0 rg 0 0 200 200 re f " + test::DrawImageOp(image, 20, 100, 40, 30));
    const auto bitmap = Paint(pdf);
    ASSERT_TRUE(bitmap && bitmap->IsValid());
    EXPECT_EQ(bitmap->At(40, 85), ColourFromBytes(255, 255, 250));
    EXPECT_EQ(bitmap->At(100, 85), kGreen);
}

TEST_F(ImageOutput, AStencilMaskPaintsInTheFillColourAndWhiteStaysOpaque)
{
    struct Case {
        const char *name;
        std::string fill;
        bool decodeInverted;
        uint32_t colour;
    };
    // invertedDecode stores painting pixels as 1 bits under an inverted Decode and expects the
    // same pixels as red. Its blue fill reads 0xFF0000 in BBGGRR. A white fill becomes 0x00F0FFFF,
    // with blue lowered to 240. A 0.5 grey fill comes out as 127.
    const Case cases[] = {
        {"red", "1 0 0 rg", false, kRed},
        {"invertedDecode", "0 0 1 rg", true, 0xFF0000},
        {"half", "0.5 g", false, ColourFromBytes(127, 127, 127)},
        {"white", "1 g", false, 0x00F0FFFF},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        // decodeInverted is used twice: it flips how MaskData stores the bits and sets the
        // inverted Decode. Together the two leave the same pixels painting.
        const std::string mask =
            pdf.AddImage(ImageSpec::Mask(8, 6, MaskData(8, 6, c.decodeInverted), c.decodeInverted));
        pdf.AddPage(200, 200, "0 1 0 rg 0 0 200 200 re f " + c.fill + " " + test::DrawImageOp(mask, 20, 100, 40, 30));
        const auto page = Capture(pdf);
        ASSERT_TRUE(page) << c.name;
        const auto images = Images(*page);
        ASSERT_EQ(images.size(), 1u) << c.name;
        const ImageBlock &block = *images[0];
        EXPECT_EQ(block.imageHeader.biBitCount, 32) << c.name;
        EXPECT_EQ(block.imageHeader.biWidth, 8) << c.name;
        EXPECT_EQ(block.imageHeader.biHeight, 6) << c.name;
        // A mask's box is its scaled size, without the extra pixel.
        EXPECT_EQ(block.x, 20) << c.name;
        EXPECT_EQ(block.y, 70) << c.name;
        EXPECT_EQ(block.destWidth, 40) << c.name;
        EXPECT_EQ(block.destHeight, 30) << c.name;
        // The mask's fill colour is carried in the colour table as well as in each painted pixel
        // of the 32-bit block.
        EXPECT_EQ(TableColour(block), c.colour) << c.name;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(BlockPixel(block, x, y), MaskPaints(x, y) ? c.colour : kPageWhite)
                    << c.name << " " << x << "," << y;

        const auto bitmap = Paint(pdf);
        ASSERT_TRUE(bitmap && bitmap->IsValid()) << c.name;
        // Each source pixel covers 5 x 5 page pixels from (20, 70). So (22, 72) falls in source
        // (0, 0), which paints, and (27, 72) falls in source (1, 0), which does not.
        EXPECT_EQ(bitmap->At(22, 72), c.colour) << c.name; // source pixel (0, 0) paints
        EXPECT_EQ(bitmap->At(27, 72), kGreen) << c.name;   // (1, 0) does not
    }
}

// ---- DCT-encoded masks

class DctMasks : public ImageOutput {
protected:
    void SetUp() override
    {
        // An 8 x 8 single-channel JPEG of uniform 0x80. The tests compare the written files byte
        // for byte against it.
        jpeg_ = test::EncodeJpeg(8, 8, std::string(64, '\x80'), 1);
        ASSERT_FALSE(jpeg_.empty());
    }

    // An 8 x 8 mask whose stream data is the JPEG bytes themselves.
    ImageSpec DctMask() const { return ImageSpec{8, 8, {}, 1, true, true, {}, jpeg_}; }

    // Same as Capture, named for the tests whose mask files land under the device's temporary
    // folder.
    PageObjectPtr CaptureWithFileRoot(PdfBuilder &pdf) { return Capture(pdf); }

    // The device's files go to the folder of the open document's own in the
    // process's private temporary folder; the test's document is the only
    // one open.
    std::string FileAt(const std::string &name) const
    {
        // Takes the first entry whose name starts with "document-". A second open document would
        // make the choice ambiguous.
        for (const auto &entry : std::filesystem::directory_iterator(TemporaryFolder()))
            if (entry.path().filename().string().starts_with("document-"))
                return (entry.path() / name).string();
        // A missing folder fails the test. It returns the bare name, so the calling check fails as
        // well instead of touching another path.
        ADD_FAILURE() << "no folder of the document";
        return name;
    }

    std::string jpeg_;
};

TEST_F(DctMasks, AreWrittenToNumberedJpegFilesInsteadOfBeingDrawn)
{
    PdfBuilder pdf;
    const std::string mask = pdf.AddImage(DctMask());
    // Two draws of the same mask yield two files numbered in drawing order and no blocks.
    pdf.AddPage(200, 200, test::DrawImageOp(mask, 20, 100, 40, 30) + test::DrawImageOp(mask, 100, 100, 40, 30));
    const auto page = CaptureWithFileRoot(pdf);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Images(*page).empty());
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-000.jpg")), jpeg_);
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-001.jpg")), jpeg_);
    EXPECT_FALSE(std::filesystem::exists(FileAt("mask-002.jpg")));

    // The counter belongs to the device, not to the page.
    ASSERT_TRUE(PageObjectPtr(PDF_GetPageObject(handle_, 1)));
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-003.jpg")), jpeg_);

    // Nothing reads them after the document: they go when it is closed.
    const std::string folder = FileAt("");
    PDF_Close(handle_);
    // Cleared so that TearDown does not close the document a second time.
    handle_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DctMasks, NeverWriteThroughALinkPlantedAtTheName)
{
    PdfBuilder pdf;
    const std::string mask = pdf.AddImage(DctMask());
    pdf.AddPage(200, 200, test::DrawImageOp(mask, 20, 100, 40, 30) + test::DrawImageOp(mask, 100, 100, 40, 30));
    ASSERT_TRUE(Open(pdf));

    // The target lives in a different folder, so if the link were followed, the write would show
    // up as a change to victim.
    test::TempDir elsewhere;
    const std::string victim = elsewhere.File("victim");
    test::WriteFileBytes(victim, "keep");
    // The link and the stale file are planted after Open has created the document's folder and
    // before the capture writes into it.
    std::filesystem::create_symlink(victim, FileAt("mask-000.jpg"));
    test::WriteFileBytes(FileAt("mask-001.jpg"), "stale file of an earlier run");
    const PageObjectPtr page(PDF_GetPageObject(handle_, 1));
    ASSERT_TRUE(page);
    EXPECT_EQ(test::ReadFileBytes(victim), "keep");
    // The name is replaced by a plain file holding the JPEG, and the target keeps "keep". The
    // stale 001 is overwritten, not appended to.
    EXPECT_FALSE(std::filesystem::is_symlink(FileAt("mask-000.jpg")));
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-000.jpg")), jpeg_);
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-001.jpg")), jpeg_);
    EXPECT_TRUE(Images(*page).empty());
}

TEST_F(DctMasks, AnInlineMaskIsCopiedToItsEndAndThePageGoesOnBehindIt)
{
    ImageSpec inlineMask = DctMask();
    PdfBuilder pdf;
    // The blue rectangle after Q can only appear as a block if the parser finds where the inline
    // data ends.
    pdf.AddPage(200, 200, "q 40 0 0 30 20 100 cm " + test::InlineImage(inlineMask) + "Q 0 0 1 rg 10 10 20 20 re f");
    const auto page = CaptureWithFileRoot(pdf);
    ASSERT_TRUE(page);
    EXPECT_EQ(test::ReadFileBytes(FileAt("mask-000.jpg")), jpeg_);
    EXPECT_TRUE(Images(*page).empty());
    // The single polygon is that rectangle, which shows that parsing went on after the inline
    // mask.
    EXPECT_EQ(CountBlocks(*page, PAGE_BLOCK_POLYGON), 1);
}

TEST_F(DctMasks, OffThePageWriteNoFile)
{
    PdfBuilder pdf;
    const std::string mask = pdf.AddImage(DctMask());
    // x = 300 is past the 200-wide page, so the mask is skipped before anything is written.
    pdf.AddPage(200, 200, test::DrawImageOp(mask, 300, 100, 40, 30));
    const auto page = CaptureWithFileRoot(pdf);
    ASSERT_TRUE(page);
    EXPECT_FALSE(std::filesystem::exists(FileAt("mask-000.jpg")));
}

// ---- Large images

TEST_F(ImageOutput, AnImageOf5000PixelsOrMoreIsReducedByAveragingAndDrawn)
{
    // 6000 x 10 grey samples: 0 in columns below 3000, 200 from column 3000 on, and 100 in column
    // 1 only.
    std::string pixels;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6000; ++x)
            pixels += char(x == 1 ? 100 : x < 3000 ? 0 : 200);
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::Gray(6000, 10, pixels));
    // Drawn wider than the reduced picture, so that the page keeps all of it.
    pdf.AddPage(3200, 200, test::DrawImageOp(image, 10, 100, 3000, 20));

    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 1u);
    const ImageBlock &block = *images[0];
    // Averaging columns 0 and 1 gives (0 + 100) / 2 = 50 for pixel 0. Reduced pixel 1499 averages
    // columns 2998 and 2999, which are both 0. Pixel 1500 averages columns 3000 and 3001, which
    // are both 200.
    EXPECT_EQ(block.imageHeader.biWidth, 3000); // pairs of columns averaged
    EXPECT_EQ(block.imageHeader.biHeight, 10);  // short enough to stay as it is
    // As with any image, the 3000-unit box grows by one pixel.
    EXPECT_EQ(block.destWidth, 3001);
    EXPECT_EQ(BlockPixel(block, 0, 0), ColourFromBytes(50, 50, 50));
    EXPECT_EQ(BlockPixel(block, 1, 9), 0u);
    EXPECT_EQ(BlockPixel(block, 1499, 5), 0u);
    EXPECT_EQ(BlockPixel(block, 1500, 5), ColourFromBytes(200, 200, 200));
    EXPECT_EQ(BlockPixel(block, 2999, 0), ColourFromBytes(200, 200, 200));

    const auto bitmap = Paint(pdf);
    ASSERT_TRUE(bitmap && bitmap->IsValid());
    // The box starts at x = 10, so device x 50 is in the black half and x 1600 in the grey half. y
    // = 90 lies between the top edge at 80 and the bottom at 100.
    EXPECT_EQ(bitmap->At(50, 90), 0u);
    EXPECT_EQ(bitmap->At(1600, 90), ColourFromBytes(200, 200, 200));
}

// A picture shrunk by the mean to the rectangle it fills paints exactly the
// pixels the whole picture paints there, whichever way it is shrunk; one
// that fits is left as it is.
TEST(ShrinkPicture, PaintsWhatTheWholePicturePaints)
{
    // 37 x 23 pixels with varied values, each kept within the low 24 bits with bit 0 clear.
    Picture picture;
    picture.width = 37;
    picture.height = 23;
    for (int i = 0; i < picture.width * picture.height; ++i)
        picture.pixels.push_back(uint32_t(i * 2654435761u) & 0x00FFFFFE);
    struct Rect {
        int width;
        int height;
    };
    // The targets shrink both ways, only one way, or down to a single row or column, to cover each
    // branch of the reduction.
    for (const Rect rect : {Rect{5, 4}, Rect{36, 1}, Rect{1, 22}, Rect{37, 9}, Rect{12, 23}}) {
        const auto shrunk = ShrinkPicture(picture, rect.width, rect.height, Shrinking::Mean);
        ASSERT_TRUE(shrunk) << rect.width << "x" << rect.height;
        EXPECT_EQ(shrunk->width, rect.width);
        EXPECT_EQ(shrunk->height, rect.height);
        // Both surfaces start from the same fill and receive the same DrawImage call into the same
        // rectangle. Any difference can only come from the pixels handed in.
        DrawSurface whole, small;
        ASSERT_TRUE(whole.Create(40, 30, 32) && small.Create(40, 30, 32));
        whole.FillRect(0x00123456);
        small.FillRect(0x00123456);
        const auto paint = [&](DrawSurface &surface, const Picture &drawn) {
            surface.DrawImage(32, 0, drawn.width, drawn.height, reinterpret_cast<const uint8_t *>(drawn.pixels.data()),
                              2, 3, rect.width, rect.height, nullptr);
        };
        paint(whole, picture);
        paint(small, *shrunk);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(small.PixelAt(x, y), whole.PixelAt(x, y))
                    << rect.width << "x" << rect.height << " at " << x << "," << y;
    }
    // A target the size of the picture, or larger with CentrePixel, returns nothing, so callers
    // keep the original.
    EXPECT_FALSE(ShrinkPicture(picture, 37, 23, Shrinking::Mean));
    EXPECT_FALSE(ShrinkPicture(picture, 400, 300, Shrinking::CentrePixel));
}

// Shrunk three times, black strokes one pixel wide on white come out grey
// by the mean, as the PDF library renders them, where the centre pixel
// keeps one stroke in three at full strength and loses the others.
TEST(ShrinkPicture, TheMeanKeepsEveryStrokeTheCentreOnlySome)
{
    Picture picture;
    picture.width = 9;
    picture.height = 3;
    // Black columns 0, 4 and 8 fall one in each 3-column group, at its left edge, centre and right
    // edge.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            picture.pixels.push_back(x == 0 || x == 4 || x == 8 ? 0u : kWhitePixel);
    const auto mean = ShrinkPicture(picture, 3, 1, Shrinking::Mean);
    ASSERT_TRUE(mean);
    // Each 3 x 3 group holds 6 white and 3 black pixels, so the mean is 255 * 6 / 9 = 170.
    const uint32_t twoThirdsWhite = ColourFromBytes(170, 170, 170);
    EXPECT_EQ(mean->pixels, (std::vector<uint32_t>{twoThirdsWhite, twoThirdsWhite, twoThirdsWhite}));
    const auto centre = ShrinkPicture(picture, 3, 1, Shrinking::CentrePixel);
    ASSERT_TRUE(centre);
    // The centre columns are 1, 4 and 7, and only column 4 is black.
    EXPECT_EQ(centre->pixels, (std::vector<uint32_t>{kWhitePixel, 0u, kWhitePixel}));
}

TEST_F(ImageOutput, AMaskOf5000PixelsOrMoreBothWaysIsReducedAndStaysOneBit)
{
    // 6000 x 6000 declared; the data holds the first 1000 rows, all painted.
    PdfBuilder pdf;
    // A 6000-wide row takes 750 bytes, so the data holds 1000 rows of 0 bits. Under the default
    // Decode those bits paint.
    const std::string mask = pdf.AddImage(ImageSpec::Mask(6000, 6000, std::string(750 * 1000, '\0')));
    pdf.AddPage(200, 200, "1 0 0 rg " + test::DrawImageOp(mask, 0, 0, 200, 200));
    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 1u);
    const ImageBlock &block = *images[0];
    EXPECT_EQ(block.imageHeader.biBitCount, 1);
    // Halved both ways. The 1000 rows of data become reduced rows 0 to 499.
    EXPECT_EQ(block.imageHeader.biWidth, 3000);
    EXPECT_EQ(block.imageHeader.biHeight, 3000);
    // The red fill set before the draw becomes the block's colour-table colour, and the block
    // stays at one bit per pixel.
    EXPECT_EQ(TableColour(block), kRed);
    EXPECT_TRUE(BlockBit(block, 0, 0));
    EXPECT_TRUE(BlockBit(block, 2999, 499));
    EXPECT_FALSE(BlockBit(block, 0, 500)); // beyond the data: not painted
    EXPECT_FALSE(BlockBit(block, 2999, 2999));
}

// ---- Masked images and inline data

TEST_F(ImageOutput, ImagesWithMasksAreDrawnWithoutTheirMask)
{
    struct Case {
        const char *name;
        std::function<std::string(PdfBuilder &)> maskEntry;
    };
    // Each case adds one mask entry through extraEntries: a soft mask stream, a stencil mask
    // stream, or a colour-key array.
    const Case cases[] = {
        {"softMask",
         [](PdfBuilder &pdf) {
             const int smask = pdf.AddStream("/Type /XObject /Subtype /Image /Width 4 /Height 3 "
                                             "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                             std::string(12, '\x80'));
             return "/SMask " + std::to_string(smask) + " 0 R";
         }},
        {"stencilMask",
         [](PdfBuilder &pdf) {
             const int stencil = pdf.AddStream("/Type /XObject /Subtype /Image /Width 4 /Height 3 "
                                               "/ImageMask true /BitsPerComponent 1",
                                               std::string(3, '\0'));
             return "/Mask " + std::to_string(stencil) + " 0 R";
         }},
        {"colourKey", [](PdfBuilder &) { return std::string("/Mask [0 40 0 255 0 255]"); }},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        ImageSpec spec = ImageSpec::Rgb(4, 3, PictureData(4, 3));
        spec.extraEntries = c.maskEntry(pdf);
        const std::string image = pdf.AddImage(spec);
        pdf.AddPage(200, 200, test::DrawImageOp(image, 20, 100, 40, 30));
        const auto page = Capture(pdf);
        ASSERT_TRUE(page) << c.name;
        const auto images = Images(*page);
        ASSERT_EQ(images.size(), 1u) << c.name;
        // Checks the bottom-right pixel, to show the image's own colours reach the block with its
        // mask entry present.
        EXPECT_EQ(BlockPixel(*images[0], 3, 2), PictureColour(3, 2)) << c.name;
    }
}

TEST_F(ImageOutput, InlineImagesAreReadOrSteppedOverSoThatThePageGoesOn)
{
    struct Case {
        const char *name;
        std::string place; // cm before the inline image
        ImageSpec image;
        size_t images;
    };
    // Each case places its inline image by cm inside q ... Q. images is the number of image blocks
    // expected.
    const Case cases[] = {
        {"drawn", "40 0 0 30 20 100 cm", ImageSpec::Rgb(4, 3, PictureData(4, 3)), 1},
        {"offPage", "40 0 0 30 300 100 cm", ImageSpec::Rgb(4, 3, PictureData(4, 3)), 0},
        {"maskDrawn", "40 0 0 30 20 100 cm", ImageSpec::Mask(8, 6, MaskData(8, 6, false)), 1},
        {"maskOffPage", "40 0 0 30 20 300 cm", ImageSpec::Mask(8, 6, MaskData(8, 6, false)), 0},
        {"singularMask", "0 0 0 0 20 100 cm", ImageSpec::Mask(8, 6, MaskData(8, 6, false)), 0},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        // The blue rectangle after Q must still be captured, whether the inline image was drawn,
        // culled, or dropped by a zero matrix.
        pdf.AddPage(200, 200, "q " + c.place + " " + test::InlineImage(c.image) + "Q 0 0 1 rg 10 10 20 20 re f");
        const auto page = Capture(pdf);
        ASSERT_TRUE(page) << c.name;
        EXPECT_EQ(Images(*page).size(), c.images) << c.name;
        EXPECT_EQ(CountBlocks(*page, PAGE_BLOCK_POLYGON), 1) << c.name;
    }
}

// ---- Bad input

TEST_F(ImageOutput, DataThatEndsEarlyLeavesTheRestOfTheImageBlank)
{
    PdfBuilder pdf;
    // 50 x 50 claimed, two rows given.
    const std::string image = pdf.AddImage(ImageSpec::Rgb(50, 50, std::string(300, '\x20')));
    // A 16-wide mask row is 2 bytes, so 4 zero bytes are two painted rows.
    const std::string mask = pdf.AddImage(ImageSpec::Mask(16, 16, std::string(4, '\0')));
    pdf.AddPage(200, 200,
                test::DrawImageOp(image, 20, 100, 50, 50) + "1 0 0 rg " + test::DrawImageOp(mask, 100, 100, 16, 16));
    const auto page = Capture(pdf);
    ASSERT_TRUE(page);
    const auto images = Images(*page);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->imageHeader.biWidth, 50);
    EXPECT_EQ(images[0]->imageHeader.biHeight, 50);
    // Pixel (49, 1) is the last sample of the second given row.
    EXPECT_EQ(BlockPixel(*images[0], 49, 1), ColourFromBytes(0x20, 0x20, 0x20));
    EXPECT_EQ(BlockPixel(*images[0], 0, 49), kPageWhite); // transparent when painted
    EXPECT_EQ(BlockPixel(*images[1], 15, 1), kRed);
    EXPECT_EQ(BlockPixel(*images[1], 0, 2), kPageWhite);
}

TEST_F(ImageOutput, ImpossibleImagesAreSkippedAndThePageGoesOn)
{
    // Builds a grey image spec and appends any extra dictionary entries.
    auto gray = [](int width, int height, std::string data, std::string extra = {}) {
        ImageSpec spec = ImageSpec::Gray(width, height, std::move(data));
        spec.extraEntries = std::move(extra);
        return spec;
    };
    // Forty cm steps, each scaling by 1e9, multiply to 1e360, which is past the largest double of
    // about 1.8e308.
    std::string overflowing; // scales the CTM beyond the largest double
    for (int i = 0; i < 40; ++i)
        overflowing += "1000000000 0 0 1000000000 0 0 cm ";
    struct Case {
        const char *name;
        ImageSpec image;
        std::string place;
        // An empty value skips the count check, but the size bounds and the rectangle check below
        // still apply.
        std::optional<size_t> images; // unset: whatever the library lets through
    };
    // Each case breaks the image one way: through its size, through a zero or overflowing matrix,
    // through a lookup table too short for hival 255, or through bits per component of 7. hugeMask
    // still yields one block.
    const Case cases[] = {
        {"zeroWidth", gray(0, 3, "abc"), "40 0 0 30 20 100 cm", 0},
        {"negativeHeight", gray(3, -3, "abc"), "40 0 0 30 20 100 cm", 0},
        {"hugeRows", gray(2000000000, 2, "abc"), "40 0 0 30 20 100 cm", 0},
        {"hugeEverything", gray(2000000000, 2000000000, "abc"), "40 0 0 30 20 100 cm", 0},
        {"hugeMask", ImageSpec::Mask(2000000000, 2000000000, "abc"), "40 0 0 30 20 100 cm", 1},
        {"singularImage", gray(3, 1, "abc"), "0 0 0 0 20 100 cm", 0},
        {"singularMask", ImageSpec::Mask(8, 1, "a"), "0 0 0 0 20 100 cm", 0},
        {"overflowingMatrix", gray(3, 1, "abc"), overflowing, 0},
        {"overflowingMask", ImageSpec::Mask(8, 1, "a"), overflowing, 0},
        {"shortIndexedLookup", gray(3, 1, "abc"), "40 0 0 30 20 100 cm", std::nullopt},
        {"badBitsPerComponent", gray(3, 1, "abc"), "40 0 0 30 20 100 cm", std::nullopt},
    };
    // Taken by value, so that the per-case changes below do not touch the const table.
    for (Case c : cases) {
        if (std::string(c.name) == "shortIndexedLookup")
            c.image.colorSpace = "[/Indexed /DeviceRGB 255 <000000>]";
        if (std::string(c.name) == "badBitsPerComponent")
            c.image.bitsPerComponent = 7;
        PdfBuilder pdf;
        const std::string image = pdf.AddImage(c.image);
        pdf.AddPage(200, 200, "q " + c.place + " /" + image + " Do Q 0 0 1 rg 10 10 20 20 re f");
        const auto page = Capture(pdf);
        ASSERT_TRUE(page) << c.name;
        const auto images = Images(*page);
        if (c.images) {
            EXPECT_EQ(images.size(), *c.images) << c.name;
        }
        // Any block that does get through stays under 5000 pixels each way, which is the limit
        // that triggers reduction.
        for (const ImageBlock *block : images) {
            EXPECT_LE(block->imageHeader.biWidth, 4999) << c.name;
            EXPECT_LE(block->imageHeader.biHeight, 4999) << c.name;
        }
        // The rectangle drawn after each bad image must still be captured.
        EXPECT_EQ(CountBlocks(*page, PAGE_BLOCK_POLYGON), 1) << c.name;
    }
}

} // namespace
} // namespace lumora
