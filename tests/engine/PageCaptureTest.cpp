// Page capture and the page files: page objects, page bitmaps, BMP and SVG.
#include "engine/EngineHandle.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/FontTestSupport.h"
#include "surface/PageBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::ReadFileBytes;
using test::TempDir;

class PageCapture : public ::testing::Test {
protected:
    // Each call saves to the same page.pdf in the test's folder and keeps the handle for TearDown.
    // The zoom is in dots per inch, so the default of 72 gives one pixel per point. A failed open
    // leaves handle null and returns it, and the tests check that with ASSERT_TRUE.
    EngineHandle Open(PdfBuilder &pdf, int zoom = 72)
    {
        const std::string path = dir.File("page.pdf");
        pdf.Save(path);
        handle = PDF_Open(path.c_str(), nullptr, nullptr, zoom);
        return handle;
    }
    void TearDown() override { PDF_Close(handle); }

    TempDir dir;
    EngineHandle handle = nullptr;
};

TEST_F(PageCapture, PageNumbersOutsideTheDocumentGiveNothing)
{
    PdfBuilder pdf;
    pdf.AddPage(100, 50);
    pdf.AddPage(100, 50);
    ASSERT_TRUE(Open(pdf));
    // Pages are numbered from 1, so 0 and -1 fall below the range, 3 is one past the two pages and
    // 1000 is far beyond it; both calls must refuse each of them.
    for (const int page : {0, -1, 3, 1000}) {
        EXPECT_EQ(PDF_GetPageObject(handle, page), nullptr) << page;
        EXPECT_EQ(PDF_GetPageBmp(handle, page), nullptr) << page;
    }
    EXPECT_EQ(handle->lastRenderedPage, -1); // nothing was rendered
}

// The face of the page's first text run.
std::string FirstFace(const PageObject *page)
{
    for (int32_t i = 0; page && i < page->blockCount; ++i)
        if (page->blocks[i]->blockType == 1)
            return page->blocks[i]->text->face;
    return {};
}

// The font table is taken from the module folder's config file when a page is captured, not when
// the document opens. The first page, captured under an empty table, gets Arial; rewriting the
// file before page 2 changes the face of page 2 only.
TEST_F(PageCapture, AFontTableWrittenBetweenPagesAppliesFromTheNextPage)
{
    test::ModuleDirectoryScope module;
    module.WriteConfigIni("[FontNameMapping]\nFontCount=0\n");
    PdfBuilder pdf;
    // AddFont returns the resource name that Tf uses, while the mapping written below names the
    // font itself, Foo.
    const std::string font = pdf.AddFont("Foo");
    pdf.AddPage(100, 50, "BT /" + font + " 12 Tf 10 20 Td (A) Tj ET");
    pdf.AddPage(100, 50, "BT /" + font + " 12 Tf 10 20 Td (B) Tj ET");
    ASSERT_TRUE(Open(pdf));
    PageObject *first = PDF_GetPageObject(handle, 1);
    EXPECT_EQ(FirstFace(first), "Arial");
    PDF_DestroyPageObject(first);
    module.WriteConfigIni("[FontNameMapping]\nFontCount=1\nPdfFontName1=Foo\nOsFontName1=Liberation Mono\n");
    PageObject *second = PDF_GetPageObject(handle, 2);
    EXPECT_EQ(FirstFace(second), "Liberation Mono");
    PDF_DestroyPageObject(second);
}

TEST_F(PageCapture, ABlankPageHasItsSizeAndOnlyTheClipOfThePage)
{
    PdfBuilder pdf;
    pdf.SetVersion("1.6");
    pdf.AddPage(612.4, 791.6); // at 72 dpi the page is as many pixels as points
    ASSERT_TRUE(Open(pdf));
    PageObject *page = PDF_GetPageObject(handle, 1);
    ASSERT_NE(page, nullptr);
    // 612.4 and 791.6 points come out as 612 and 792 pixels, so the size is rounded to the nearest
    // pixel rather than cut down.
    EXPECT_EQ(page->width, 612);
    EXPECT_EQ(page->height, 792);
    EXPECT_EQ(page->page, 1);
    EXPECT_EQ(page->pageCount, 1);
    EXPECT_EQ(page->zoom, 72);
    EXPECT_FLOAT_EQ(page->pdfVersion, 1.6f);
    // Every block of a blank page must be a clip, and the first one holds the whole page as a
    // single rectangle ending at 612 by 792.
    for (int32_t i = 0; i < page->blockCount; ++i)
        EXPECT_EQ(page->blocks[i]->blockType, PAGE_BLOCK_CLIP);
    ASSERT_GE(page->blockCount, 1);
    const ClipBlock &clip = *page->blocks[0]->clip;
    ASSERT_EQ(clip.rectCount, 1u);
    EXPECT_EQ(clip.rects[0].right, 612);
    EXPECT_EQ(clip.rects[0].bottom, 792);
    EXPECT_EQ(handle->surface.CapturedPage(), nullptr) << "the page handed out is the caller's";
    // A successful capture sets lastRenderedPage to the captured page number, replacing the -1
    // that a fresh handle holds.
    EXPECT_EQ(handle->lastRenderedPage, 1);
    PDF_DestroyPageObject(page);
}

TEST_F(PageCapture, TheZoomScalesThePage)
{
    PdfBuilder pdf;
    pdf.AddPage(72, 36);
    // At zoom 200 each point becomes 200/72 pixels, so 72 points give 200 pixels and 36 points
    // give 100.
    ASSERT_TRUE(Open(pdf, 200));
    PageObject *page = PDF_GetPageObject(handle, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 200);
    EXPECT_EQ(page->height, 100);
    PDF_DestroyPageObject(page);
}

TEST_F(PageCapture, SavesAndRestoresAnnounceTheClipEachTime)
{
    PdfBuilder pdf;
    pdf.AddPage(100, 50);
    pdf.AddPage(100, 50, "q q Q Q");
    ASSERT_TRUE(Open(pdf));
    PageObject *blank = PDF_GetPageObject(handle, 1);
    ASSERT_NE(blank, nullptr);
    const int32_t ownAnnouncements = blank->blockCount; // the page start's, and the library's own saves
    PDF_DestroyPageObject(blank);
    PageObject *page = PDF_GetPageObject(handle, 2);
    ASSERT_NE(page, nullptr);
    // Each of the four operators q q Q Q adds exactly one block over the blank page's count. Every
    // block repeats the full page clip, so each rectangle still ends at x 100, however deep the
    // nesting.
    ASSERT_EQ(page->blockCount, ownAnnouncements + 4); // one per save and restore
    for (int32_t i = 0; i < page->blockCount; ++i) {
        ASSERT_EQ(page->blocks[i]->blockType, PAGE_BLOCK_CLIP);
        ASSERT_EQ(page->blocks[i]->clip->rectCount, 1u);
        EXPECT_EQ(page->blocks[i]->clip->rects[0].right, 100);
    }
    PDF_DestroyPageObject(page);
}

TEST_F(PageCapture, ThePageBitmapIsAPackedDibOfThePage)
{
    PdfBuilder pdf;
    pdf.AddPage(101, 10);
    ASSERT_TRUE(Open(pdf));
    PageBmp bitmap = PDF_GetPageBmp(handle, 1);
    ASSERT_NE(bitmap, nullptr);
    // The returned bitmap starts with its 40-byte info header, with the pixels following in the
    // same block, so it can be read through the header type.
    const auto &header = *static_cast<const BitmapInfoHeader *>(bitmap);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 101);
    EXPECT_EQ(header.biHeight, 10);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, 0u);
    // Rows are padded to a multiple of four bytes: 101 pixels of three bytes make 303 bytes,
    // padded to 304, and ten rows make 3040.
    EXPECT_EQ(header.biSizeImage, 3040u);

    // The BMP file of a real page, byte for byte: file header, info header,
    // ten white rows of 303 bytes and one byte of padding each.
    const std::string path = dir.File("page.bmp");
    ASSERT_EQ(PDF_WriteToBMPFile(bitmap, path.c_str()), 1);
    std::string expected(14, '\0');
    // The file size is 14 + 40 + 3040 = 3094. Pixel data starts at offset 54, right after the two
    // headers, with no colour table between them.
    const BitmapFileHeader fileHeader{kBmpSignature, 3094, 0, 0, 54};
    // The packed file header is copied as 14 raw bytes so that the expected string matches the
    // written layout exactly.
    std::memcpy(expected.data(), &fileHeader, 14);
    expected.append(static_cast<const char *>(bitmap), 40);
    for (int row = 0; row < 10; ++row)
        expected += std::string(303, '\xFF') + std::string(1, '\0');
    EXPECT_EQ(ReadFileBytes(path), expected);
    PDF_DestroyPageBmp(bitmap);
}

TEST_F(PageCapture, AFilledPathShowsInThePageBitmap)
{
    PdfBuilder pdf;
    pdf.AddPage(40, 20, "1 0 0 rg 10 5 20 10 re f");
    ASSERT_TRUE(Open(pdf));
    PageBmp bitmap = PDF_GetPageBmp(handle, 1);
    ASSERT_NE(bitmap, nullptr);
    // The red fill 10 5 20 10 re covers x 10..30 and y 5..15. The page is 20 points high, so
    // flipping y keeps it at device y 5..15. Pixel (20, 10) therefore lies inside the fill, and
    // (2, 2) stays white; both are read from the handle's surface after the bitmap call.
    EXPECT_EQ(handle->surface.PixelAt(20, 10), 0x000000FFu);
    EXPECT_EQ(handle->surface.PixelAt(2, 2), kWhite);
    PDF_DestroyPageBmp(bitmap);
}

TEST_F(PageCapture, APageObjectOutlivesItsDocument)
{
    PdfBuilder pdf;
    pdf.AddPage(100, 50);
    ASSERT_TRUE(Open(pdf));
    PageObject *page = PDF_GetPageObject(handle, 1);
    // The document is closed before the page object is used, so the page object must stand on its
    // own for its width and for SVG writing.
    PDF_Close(handle);
    // Cleared so that TearDown does not close the document a second time.
    handle = nullptr;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 100);
    EXPECT_EQ(PDF_WriteToSVGFile(page, dir.File("late.svg").c_str()), 1);
    PDF_DestroyPageObject(page);
    // Both destroy functions are called with null here, and the test expects no effect from
    // either.
    PDF_DestroyPageObject(nullptr);
    PDF_DestroyPageBmp(nullptr);
}

// ---- BMP files from packed bitmaps the caller made

struct FreeDeleter {
    // The blocks come from calloc, so they are released with free rather than delete.
    void operator()(void *block) const { std::free(block); }
};

// Builds a zero-filled packed DIB with room for a 40-byte header, tableBytes of colour table and
// the pixel size that DibImageSize gives. headerSize is only written into biSize, which lets a
// test give the header another size.
std::unique_ptr<uint8_t, FreeDeleter> MakeDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bitCount,
                                              size_t tableBytes)
{
    const size_t size = 40 + tableBytes + *DibImageSize(width, height, bitCount);
    std::unique_ptr<uint8_t, FreeDeleter> block(static_cast<uint8_t *>(std::calloc(1, size)));
    auto *header = reinterpret_cast<BitmapInfoHeader *>(block.get());
    header->biSize = headerSize;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biSizeImage = 12345; // recomputed by the writer
    return block;
}

TEST(BmpFiles, AnEightBitBitmapGetsAFullColourTable)
{
    TempDir dir;
    // Three 8-bit pixels pad to 4 bytes per row, so two rows make 8 bytes of pixels; the 1024-byte
    // table holds 256 colours of four bytes each.
    auto dib = MakeDib(40, 3, 2, 8, 1024);
    const std::string path = dir.File("eight.bmp");
    ASSERT_EQ(PDF_WriteToBMPFile(dib.get(), path.c_str()), 1);
    const std::string bytes = ReadFileBytes(path);
    BitmapFileHeader fileHeader;
    std::memcpy(&fileHeader, bytes.data(), sizeof fileHeader);
    // Fields of the packed header are read by value: a reference to one may be misaligned.
    const std::uint32_t offBits = fileHeader.bfOffBits, fileSize = fileHeader.bfSize;
    // Pixels start after the file header, the info header and the full table, at 14 + 40 + 1024 =
    // 1078, and the file ends 8 bytes later.
    EXPECT_EQ(offBits, 14u + 40u + 1024u);
    EXPECT_EQ(fileSize, 14u + 40u + 1024u + 8u);
    EXPECT_EQ(bytes.size(), fileSize);
    // The writer also stores the computed image size back into the caller's header, replacing
    // 12345.
    EXPECT_EQ(reinterpret_cast<BitmapInfoHeader *>(dib.get())->biSizeImage, 8u);
}

TEST(BmpFiles, RefusesWhatItCannotWrite)
{
    TempDir dir;
    // A 12-byte header is not accepted, and the writer must fail without creating the file.
    auto core = MakeDib(12, 3, 2, 24, 0);
    const std::string path = dir.File("core.bmp");
    EXPECT_EQ(PDF_WriteToBMPFile(core.get(), path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    auto dib = MakeDib(40, 3, 2, 24, 0);
    // Each bad argument is then tried on its own with a valid bitmap: no bitmap, no path, an empty
    // path, a folder that does not exist and a device whose writes fail.
    EXPECT_EQ(PDF_WriteToBMPFile(nullptr, path.c_str()), 0);
    EXPECT_EQ(PDF_WriteToBMPFile(dib.get(), nullptr), 0);
    EXPECT_EQ(PDF_WriteToBMPFile(dib.get(), ""), 0);
    EXPECT_EQ(PDF_WriteToBMPFile(dib.get(), dir.File("no/such/folder.bmp").c_str()), 0);
    EXPECT_EQ(PDF_WriteToBMPFile(dib.get(), "/dev/full"), 0); // a full disk
}

// ---- SVG files

class SvgFiles : public ::testing::Test {
protected:
    // Stores the text as UTF-16 code units, low byte first, in a zero-filled block one byte longer
    // than the units; count is the number of units, not of bytes.
    void AddText(const std::u16string &text, int32_t x, int32_t y, int32_t size, uint32_t colour)
    {
        auto block = NewRecord<TextBlock>();
        block->x = x;
        block->y = y;
        block->count = int32_t(text.size());
        block->text = static_cast<uint8_t *>(std::calloc(1, text.size() * 2 + 1));
        for (size_t i = 0; i < text.size(); ++i) {
            block->text[2 * i] = uint8_t(text[i]);
            block->text[2 * i + 1] = uint8_t(text[i] >> 8);
        }
        block->face = strdup("Arial");
        block->size = size;
        block->colour = colour;
        AppendBlock(*page, std::move(block));
    }
    // Writes the page with PDF_WriteToSVGFile, expects it to succeed and returns the whole file as
    // bytes.
    std::string Written()
    {
        const std::string path = dir.File("page.svg");
        EXPECT_EQ(PDF_WriteToSVGFile(page.get(), path.c_str()), 1);
        return ReadFileBytes(path);
    }
    // The fixed opening of every written file; the tests append the body and the closing text to
    // it.
    static constexpr const char *kPrologue = "<?xml version=\"1.0\" standalone=\"no\"?>\n"
                                             "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20000303 Stylable//EN\"\n"
                                             "\t\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n"
                                             "<svg>\n";

    TempDir dir;
    // An empty page object that each test fills block by block with AppendBlock.
    RecordPtr<PageObject> page = NewRecord<PageObject>();
};

TEST_F(SvgFiles, WritesLinesPolygonsAndTextInBlockOrder)
{
    auto line = NewRecord<LineBlock>();
    *line = LineBlock{1, 2, 30, 40, 3, 0x00FF8000, 0};
    AppendBlock(*page, std::move(line));
    auto polygon = NewRecord<PolygonBlock>();
    polygon->pointCount = 3;
    polygon->points = static_cast<PagePoint *>(std::malloc(3 * sizeof(PagePoint)));
    polygon->points[0] = {0, 0};
    polygon->points[1] = {10, 0};
    // The negative y is kept as it is, and points are written as x,y pairs separated by spaces.
    polygon->points[2] = {5, -8};
    polygon->colour = 0x000000FF;
    AppendBlock(*page, std::move(polygon));
    // The characters <, > and & must come out as entities inside the text element.
    AddText(u"A<b>&c", 7, 9, 12, 0x00123456);
    AppendBlock(*page, RecordPtr<ClipBlock>()); // skipped
    auto thin = NewRecord<LineBlock>();
    *thin = LineBlock{5, 6, 7, 8, 0, 0, 0}; // the thin pen draws a pixel wide
    AppendBlock(*page, std::move(thin));

    // Colours are held with red in the low byte: 0x00FF8000 is written as #0080ff and 0x00123456
    // as #563412. Elements follow the order in which the blocks were appended, and an empty line
    // precedes the closing tag. The expected font-family does not come from the block's face,
    // which AddText sets to Arial.
    EXPECT_EQ(Written(), std::string(kPrologue) +
                             "<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\" stroke-width=\"3\" stroke=\"#0080ff\"/>\n"
                             "<polygon fill=\"#ff0000\" points=\"0,0 10,0 5,-8\" />\n"
                             "<text x=\"7\" y=\"9\" font-family=\"\xE5\xAE\x8B\xE4\xBD\x93\" font-size=\"12\" "
                             "fill=\"#563412\" >A&lt;b&gt;&amp;c</text>\n"
                             "<line x1=\"5\" y1=\"6\" x2=\"7\" y2=\"8\" stroke-width=\"1\" stroke=\"#000000\"/>\n"
                             "\n</svg>");
}

TEST_F(SvgFiles, TextIsWrittenAsUtf8AndEmptyConversionsAreLeftOut)
{
    // Characters beyond ASCII must reach the file as UTF-8, not as the raw UTF-16 bytes the block
    // holds.
    AddText(u"\u00e9\u4e2d", 1, 1, 10, 0);
    AddText(std::u16string(1, char16_t(0xD800)), 1, 1, 10, 0); // an unpaired surrogate becomes '.'
    const std::string svg = Written();
    EXPECT_NE(svg.find(">\xC3\xA9\xE4\xB8\xAD</text>"), std::string::npos);
    EXPECT_NE(svg.find(">.</text>"), std::string::npos);
}

// With no blocks the body is empty, so only the opening and the closing text remain.
TEST_F(SvgFiles, APageWithoutDrawingsHasOnlyTheFrame) { EXPECT_EQ(Written(), std::string(kPrologue) + "\n</svg>"); }

TEST_F(SvgFiles, RefusesWhatItCannotWrite)
{
    // No page, no path, an empty path, a missing folder and a failing device each make the writer
    // return 0.
    EXPECT_EQ(PDF_WriteToSVGFile(nullptr, dir.File("x.svg").c_str()), 0);
    EXPECT_EQ(PDF_WriteToSVGFile(page.get(), nullptr), 0);
    EXPECT_EQ(PDF_WriteToSVGFile(page.get(), ""), 0);
    EXPECT_EQ(PDF_WriteToSVGFile(page.get(), dir.File("no/such/x.svg").c_str()), 0);
    EXPECT_EQ(PDF_WriteToSVGFile(page.get(), "/dev/full"), 0);
}

} // namespace
} // namespace lumora
