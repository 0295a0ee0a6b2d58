// Several documents converted at once through the C interface, each on a
// thread and a handle of its own, as a server or a batch tool does: every
// file must come out byte for byte as when the documents are converted one
// after another.
#include "engine/EngineHandle.h"
#include "lumora_engine.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace lumora::test {
namespace {

namespace fs = std::filesystem;

// Text in two fonts, links between the pages and an outline.
void TextDocument(const std::string &path)
{
    PdfBuilder pdf;
    const std::string helvetica = pdf.AddFont("Helvetica");
    const std::string times = pdf.AddFont("Times-Bold");
    for (int page = 1; page <= 3; ++page)
        pdf.AddPage(300, 200,
                    "BT /" + helvetica + " 14 Tf 20 160 Td (Page " + std::to_string(page) + " of three) Tj ET BT /" +
                        times + " 20 Tf 20 120 Td (A heading & more) Tj ET");
    pdf.AddLink(1, {20, 150, 120, 170}, Action::GoTo(Dest::Page(3)));
    pdf.AddLink(2, {20, 110, 200, 140}, Action::Uri("http://example.org/"));
    pdf.SetOutline({OutlineEntry("First", Dest::Page(1), {OutlineEntry("Third", Dest::Page(3))})});
    pdf.Save(path);
}

// Paths, a clip, an image and turned text, which is painted into the picture.
void DrawingDocument(const std::string &path)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Courier");
    const std::string image = pdf.AddImage(ImageSpec::Rgb(2, 2,
                                                          std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF"
                                                                      "\xFF\xFF\x00",
                                                                      12)));
    pdf.AddPage(240, 240,
                "0 0 1 RG 4 w 10 10 m 230 230 l S 1 0 0 rg 20 20 80 40 re f q 100 100 100 100 re W n 0 1 0 rg "
                "50 50 200 200 re f Q " +
                    DrawImageOp(image, 120, 20, 60, 60) + " BT /" + font + " 18 Tf 0 1 -1 0 200 60 Tm (Turned) Tj ET");
    pdf.AddPage(240, 120, "0.5 g 0 0 240 120 re f BT /" + font + " 12 Tf 10 50 Td (Second page) Tj ET");
    pdf.Save(path);
}

// Everything a library user makes of a document: the outline file, every
// page's HTML file with its picture, and its bitmap.
void ConvertDocument(const std::string &pdfPath, const fs::path &folder)
{
    fs::create_directories(folder);
    EngineHandle handle = PDF_Open(pdfPath.c_str(), nullptr, nullptr, 72);
    ASSERT_NE(handle, nullptr) << pdfPath;
    char outlinePath[4096] = {};
    if (PDF_GetBookmark(handle, outlinePath, sizeof outlinePath) == 1)
        WriteFileBytes((folder / "outline.txt").string(), ReadFileBytes(outlinePath));
    for (int32_t page = 1; page <= PDF_GetPageCount(handle); ++page) {
        const std::string name = "pg_" + std::to_string(page);
        PageObject *object = PDF_GetPageObject(handle, page);
        ASSERT_NE(object, nullptr) << pdfPath << " page " << page;
        HtmLink *links = PDF_GetPageHtmLink(handle, page);
        EXPECT_EQ(PDF_ConvertToHtmlFile(object, links, (folder / (name + ".htm")).c_str()), 1);
        EXPECT_EQ(PDF_WriteToSVGFile(object, (folder / (name + ".svg")).c_str()), 1);
        PDF_DestroyHtmLink(links);
        PDF_DestroyPageObject(object);
        PageBmp bitmap = PDF_GetPageBmp(handle, page);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(PDF_WriteToBMPFile(bitmap, (folder / (name + ".bmp")).c_str()), 1);
        PDF_DestroyPageBmp(bitmap);
    }
    PDF_Close(handle);
}

std::map<std::string, std::string> FilesIn(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
    return files;
}

TEST(ConcurrentConversion, DocumentsOnSeveralThreadsComeOutAsOneAfterAnother)
{
    TempDir dir;
    const std::string text = dir.File("text.pdf");
    const std::string drawing = dir.File("drawing.pdf");
    TextDocument(text);
    DrawingDocument(drawing);
    // Each document twice, so that handles of one document run side by side too.
    const std::vector<std::string> documents = {text, drawing, ShippedFile("sample.pdf"), text, drawing};

    for (size_t i = 0; i < documents.size(); ++i)
        ConvertDocument(documents[i], dir.Path() / "serial" / std::to_string(i));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < documents.size(); ++i)
        threads.emplace_back(ConvertDocument, documents[i], dir.Path() / "parallel" / std::to_string(i));
    for (std::thread &thread : threads)
        thread.join();

    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i]);
        const auto serial = FilesIn(dir.Path() / "serial" / std::to_string(i));
        const auto parallel = FilesIn(dir.Path() / "parallel" / std::to_string(i));
        EXPECT_GT(serial.size(), 4u);
        ASSERT_EQ(serial.size(), parallel.size());
        for (const auto &[name, bytes] : serial)
            EXPECT_TRUE(parallel.at(name) == bytes) << name << " differs";
    }
}

// The library's parameters made ahead serve the first document that opens;
// the documents after it, and a second request once one has opened, make
// them on the spot as before. Every file comes out the same either way.
TEST(ConcurrentConversion, DocumentsOnParametersMadeAheadComeOutAsOthers)
{
    TempDir dir;
    const std::string text = dir.File("text.pdf");
    TextDocument(text);
    PrepareLibraryAhead();
    for (const char *run : {"ahead", "made"})
        ConvertDocument(text, dir.Path() / run);
    PrepareLibraryAhead(); // too late: once per process
    ConvertDocument(text, dir.Path() / "again");

    const auto made = FilesIn(dir.Path() / "made");
    EXPECT_GT(made.size(), 4u);
    EXPECT_TRUE(FilesIn(dir.Path() / "ahead") == made);
    EXPECT_TRUE(FilesIn(dir.Path() / "again") == made);
}

} // namespace
} // namespace lumora::test
