// The bitmap, its DIB description, exports and files, and the transparent copy.
#include "surface/DrawSurface.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/Region.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumora {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Releases with std::free the block CopyPackedDib returns, so each test that exports a DIB owns it
// and frees it when its Block goes out of scope.
struct FreeDeleter {
    void operator()(void *block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

// Takes ownership of the packed DIB; a null export leaves the Block empty, which is what the
// truth-value checks test.
Block PackedDib(const DrawSurface &surface) { return Block(static_cast<uint8_t *>(surface.CopyPackedDib())); }

// Reads the BitmapInfoHeader at the front of the packed block; masks or pixels follow it at byte
// 40.
const BitmapInfoHeader &HeaderOf(const Block &block)
{
    return *reinterpret_cast<const BitmapInfoHeader *>(block.get());
}

// A refused Create must leave the 7 by 3, 24-bit bitmap made first in place, checked after each of
// the four refusals: zero width, zero height, bit count 2 and negative width.
TEST(DrawSurface, CreateRefusesEmptySizesAndOddBitCountsAndKeepsItsBitmap)
{
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(7, 3, 24));
    struct Case {
        int32_t width, height;
        int bitCount;
    };
    for (const Case &bad : {Case{0, 5, 24}, Case{5, 0, 24}, Case{5, 5, 2}, Case{-4, 5, 24}}) {
        EXPECT_FALSE(surface.Create(bad.width, bad.height, bad.bitCount))
            << bad.width << "x" << bad.height << "@" << bad.bitCount;
        EXPECT_EQ(surface.GetWidth(), 7);
        EXPECT_EQ(surface.GetHeight(), 3);
        EXPECT_EQ(surface.Header()->biBitCount, 24);
    }
}

// Each 3-pixel row takes 9 bytes, rounded up to a 12-byte stride, so two rows give the 24-byte
// image size.
TEST(DrawSurface, DescribesA24BitPageAsTheDibHeaderSays)
{
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(3, 2, 24));
    const BitmapInfoHeader &header = *surface.Header();
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(header.biSizeImage, 24u); // stride 12
    EXPECT_EQ(header.biXPelsPerMeter, 3780);
    EXPECT_EQ(header.biYPelsPerMeter, 3780);
    EXPECT_EQ(header.biClrUsed, 0u);
}

// The compatible bitmap comes out at 32 bits with bit-field compression, so the packed DIB carries
// three 32-bit masks right after the 40-byte header, red first.
TEST(DrawSurface, CompatibleBitmapsCarryTheDisplaysDepthWithColourMasks)
{
    DrawSurface surface;
    ASSERT_TRUE(surface.CreateCompatible(4, 4));
    EXPECT_EQ(surface.Header()->biBitCount, 32);
    EXPECT_EQ(surface.Header()->biCompression, kCompressionBitFields);
    const Block dib = PackedDib(surface);
    uint32_t masks[3];
    std::memcpy(masks, dib.get() + 40, sizeof masks);
    EXPECT_EQ(masks[0], 0xFF0000u);
    EXPECT_EQ(masks[1], 0x00FF00u);
    EXPECT_EQ(masks[2], 0x0000FFu);
}

// Colours here keep blue in the high byte (0x00FF0000 is blue) while the DIB stores each pixel as
// blue, green, red bytes, so a blue pixel reads 255, 0, 0 and a red one 0, 0, 255.
TEST(DrawSurface, PackedDibHoldsBgrRowsBottomUpPaddedToFourBytes)
{
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(3, 2, 24));
    surface.FillRect(kWhite);
    // Rectangles are left, top, right, bottom with right and bottom exclusive: this covers x 0 to
    // 2 of row 0, the next only the pixel at (2, 1).
    const RegionRect topRow{0, 0, 3, 1};
    surface.FillRect(0x00FF0000, &topRow); // blue
    const RegionRect lastPixel{2, 1, 3, 2};
    surface.FillRect(0x000000FF, &lastPixel); // red

    const Block dib = PackedDib(surface);
    ASSERT_TRUE(dib);
    const uint8_t *pixels = dib.get() + 40;
    // The bottom row comes first: white, white, red, then 3 bytes of padding.
    const uint8_t bottom[12] = {255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(pixels, bottom, 12));
    const uint8_t top[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(pixels + 12, top, 12));
    EXPECT_EQ(HeaderOf(dib).biSizeImage, 24u);
}

// 78 bytes are the 14-byte file header, the 40-byte info header and 24 bytes of pixels; bfOffBits
// is 14 + 40 = 54.
TEST(DrawSurface, SavesBmpFilesWithTheirFileHeader)
{
    TempDir dir;
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(3, 2, 24));
    surface.FillRect(0x00336699);
    const std::string path = dir.File("small.bmp");
    ASSERT_TRUE(surface.Save(path, 24));

    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    BitmapFileHeader fileHeader;
    std::memcpy(&fileHeader, bytes.data(), sizeof fileHeader);
    // The header is packed: its fields are copied out, never bound by reference.
    EXPECT_EQ(uint32_t(fileHeader.bfSize), 78u);
    EXPECT_EQ(uint32_t(fileHeader.bfOffBits), 54u);
    EXPECT_EQ(fileHeader.bfReserved1 | fileHeader.bfReserved2, 0);
    EXPECT_EQ(uint8_t(bytes[54]), 0x33); // blue, green, red
    EXPECT_EQ(uint8_t(bytes[55]), 0x66);
    EXPECT_EQ(uint8_t(bytes[56]), 0x99);
}

// Each 1024-pixel row is 3072 bytes, already a multiple of four, so 32 rows give 98304 bytes with
// no padding and the file holds exactly those plus the headers.
TEST(DrawSurface, SavesAnImageThatIsAnExactMultipleOfTheWritePiece)
{
    TempDir dir;
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(1024, 32, 24)); // 98304 bytes = 3 pieces of 32768
    surface.FillRect(kWhite);
    const std::string path = dir.File("pieces.bmp");
    ASSERT_TRUE(surface.Save(path, 24));
    EXPECT_EQ(ReadFileBytes(path).size(), 54u + 98304u);
}

// At 8 bits the file holds a 1024-byte palette after the 54 bytes of headers, and each 5-byte row
// is padded to 8, giving 54 + 1024 + 40 bytes.
TEST(DrawSurface, SavingInAnotherBitCountDescribesTheSurfaceInItFromThenOn)
{
    TempDir dir;
    DrawSurface surface;
    ASSERT_TRUE(surface.Create(5, 5, 24));
    surface.FillRect(kWhite);
    ASSERT_TRUE(surface.Save(dir.File("eight.bmp"), 8));
    EXPECT_EQ(surface.Header()->biBitCount, 8);
    const std::string bytes = ReadFileBytes(dir.File("eight.bmp"));
    EXPECT_EQ(bytes.size(), 54u + 1024u + 8u * 5u);
    // A failed save keeps the description.
    EXPECT_FALSE(surface.Save(dir.File("no-such-folder/x.bmp"), 24));
    EXPECT_EQ(surface.Header()->biBitCount, 8);
}

// A surface never given a bitmap refuses every export and fill and reports a zero size and an
// empty rectangle.
TEST(DrawSurface, WithoutABitmapNothingIsExportedOrSaved)
{
    TempDir dir;
    DrawSurface surface;
    EXPECT_EQ(surface.CopyPackedDib(), nullptr);
    EXPECT_FALSE(surface.Save(dir.File("none.bmp"), 24));
    EXPECT_FALSE(surface.FillRect(kWhite));
    EXPECT_EQ(surface.GetWidth(), 0);
    const RegionRect rect = surface.GetRect();
    EXPECT_EQ(rect.right | rect.bottom, 0);
}

// Each test gets a 4 by 1, 24-bit page filled with kBackground and a 4 by 1, 32-bit image holding
// pure white, white with the low bit of one channel cleared (two different channels), and black.
class TransparentCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.Create(4, 1, 24));
        page.FillRect(kBackground);
        ASSERT_TRUE(image.Create(4, 1, 32));
        const uint32_t colours[4] = {kWhite, 0x00FFFFFE, 0x00FEFFFF, 0x00000000};
        for (int x = 0; x < 4; ++x) {
            const RegionRect pixel{x, 0, x + 1, 1};
            image.FillRect(colours[x], &pixel);
        }
    }
    static constexpr uint32_t kBackground = 0x00123456;
    DrawSurface page, image;
};

// Only the exact key colour lets the page show through; both near-whites and black are copied over
// the background.
TEST_F(TransparentCopy, KeepsTheTargetOnlyUnderPureWhite)
{
    image.DrawTransparent(page, kWhite, page.GetRect());
    EXPECT_EQ(page.PixelAt(0, 0), kBackground);
    EXPECT_EQ(page.PixelAt(1, 0), 0x00FFFFFEu); // one bit away from white covers
    EXPECT_EQ(page.PixelAt(2, 0), 0x00FEFFFFu);
    EXPECT_EQ(page.PixelAt(3, 0), 0x00000000u);
}

// The clip region lies wholly beyond the 4 by 1 page, so the copy must leave every page pixel as
// it was; the clip is cleared again before the pixels are read.
TEST_F(TransparentCopy, ChangesNothingOutsideTheTargetsClipRegion)
{
    RegionPtr elsewhere = MakeRectRegion(10, 10, 20, 20);
    page.SetClipRegion(elsewhere.get());
    image.DrawTransparent(page, kWhite, page.GetRect());
    page.SetClipRegion(nullptr);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(page.PixelAt(x, 0), kBackground);
}

// The 4 by 1 image is stretched onto 8 by 2, so each source pixel covers two columns in both rows:
// columns 0 and 1 come from the white pixel and keep the background, columns 6 and 7 from the
// black one.
TEST_F(TransparentCopy, StretchesToTheDestination)
{
    DrawSurface wide;
    ASSERT_TRUE(wide.Create(8, 2, 24));
    wide.FillRect(kBackground);
    image.DrawTransparent(wide, kWhite, wide.GetRect());
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(wide.PixelAt(0, y), kBackground);
        EXPECT_EQ(wide.PixelAt(1, y), kBackground);
        EXPECT_EQ(wide.PixelAt(6, y), 0u);
        EXPECT_EQ(wide.PixelAt(7, y), 0u);
    }
}

} // namespace
} // namespace lumora
