// The outline file: one line per outline item with its level, title and
// destination; hostile outlines; where the file goes and what the caller's
// buffer receives.
#include "engine/Outline.h"
#include "engine/EngineHandle.h"
#include "lumora_engine.h"
#include "settings/TemporaryFolder.h"
#include "support/PdfBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace lumora::test {
namespace {

namespace fs = std::filesystem;
using HandlePtr = std::unique_ptr<EngineHandleRecord, decltype(&PDF_Close)>;
// Points the temporary directory at a test's own folder.
struct ScopedTemporaryDirectory : lumora::test::ScopedEnvironment {
    // Hands TMPDIR and the given folder to ScopedEnvironment, so code that reads TMPDIR while this
    // object exists puts its temporary files, the outline file among them, under that folder.
    explicit ScopedTemporaryDirectory(const std::string &directory) : ScopedEnvironment("TMPDIR", directory) {}
};

// What one PDF_GetBookmark call left behind. A result of -1 is never returned by the call; it
// stays only when the fixture failed to open and Get returned a default Bookmark.
struct Bookmark {
    // Stays -1 only when the document did not open, so a failed open cannot pass for a refused
    // call (0) or success (1).
    int32_t result = -1;
    // The caller's buffer read as a C string after the call.
    std::string buffer;
    std::optional<std::string> file; // the outline file's bytes; none when there is no file
};

// The line ending of an item whose destination is the whole page.
std::string OnPage(int page) { return "<>," + std::to_string(page) + ",0,0,0,0,0,0,0,0\n"; }

// Three pages give destinations real pages 1 to 3 to name, so the tests can tell page numbers
// apart in the output.
PdfBuilder ThreePages()
{
    PdfBuilder pdf;
    for (int i = 0; i < 3; ++i)
        pdf.AddPage(612, 792);
    return pdf;
}

class OutlineTest : public ::testing::Test {
protected:
    // The outline file of the document opened last.
    std::string OutlinePath() const { return lastOutlinePath_; }

    // symlink_status looks at the path itself, so a link placed there counts as present even when
    // its target is not; nullopt means nothing at the path at all.
    std::optional<std::string> OutlineFile() const
    {
        if (!fs::exists(fs::symlink_status(OutlinePath())))
            return std::nullopt;
        return ReadFileBytes(OutlinePath());
    }

    // Each document is saved under a new numbered name, so opening a second one in the same test
    // never overwrites a file that an open handle still uses. The outline path is recorded only
    // when the open succeeds, and is empty otherwise.
    HandlePtr Open(const PdfBuilder &pdf)
    {
        const std::string path = dir_.File("outline" + std::to_string(++fileCount_) + ".pdf");
        pdf.Save(path);
        HandlePtr handle(PDF_Open(path.c_str(), nullptr, nullptr, 72), &PDF_Close);
        lastOutlinePath_ = handle ? OutlineFilePath(*handle) : std::string();
        return handle;
    }

    // The buffer has one byte more than the size passed, at least two bytes, all 'x' but the last,
    // which is '\0'. Reading it as a C string therefore always stops, and any 'x' left shows a
    // byte the call did not write. For a size of 0 the vector is "x\0", so an untouched buffer
    // reads as "x". The size itself is passed unchanged, so zero and negative sizes reach the
    // engine as given.
    Bookmark Get(EngineHandle handle, int32_t bufferSize = 260)
    {
        std::vector<char> buffer(size_t(std::max(bufferSize, 1)) + 1, 'x');
        buffer.back() = '\0';
        Bookmark bookmark;
        bookmark.result = PDF_GetBookmark(handle, buffer.data(), bufferSize);
        bookmark.buffer = buffer.data();
        // Read after the call, so it shows what this call left at the outline path, including a
        // file it deleted or never wrote.
        bookmark.file = OutlineFile();
        return bookmark;
    }

    Bookmark Get(const PdfBuilder &pdf, int32_t bufferSize = 260)
    {
        HandlePtr handle = Open(pdf);
        // A document that fails to open is reported as a test failure, and the default Bookmark
        // (result -1) is returned, so the test's own expectations also fail.
        if (!handle) {
            ADD_FAILURE() << "the fixture does not open";
            return {};
        }
        return Get(handle.get(), bufferSize);
    }

    // The outline file of a document whose outline is the one item.
    std::optional<std::string> FileOfOneItem(const OutlineEntry &item)
    {
        PdfBuilder pdf = ThreePages();
        pdf.SetOutline({item});
        return Get(pdf).file;
    }

    // Declared before temporary_ because members are built in declaration order: the folder must
    // exist before TMPDIR is pointed at it.
    TempDir dir_;
    ScopedTemporaryDirectory temporary_{dir_.Path().string()};
    // Counts the documents saved in this test, which gives each one a distinct file name.
    int fileCount_ = 0;
    // Set by Open; OutlinePath and OutlineFile refer to the document opened last.
    std::string lastOutlinePath_;
};

TEST_F(OutlineTest, WritesOneLinePerItemWithItsLevelInDocumentOrder)
{
    PdfBuilder pdf = ThreePages();
    pdf.SetOutline({
        OutlineEntry("Chapter 1", Dest::Page(1),
                     {OutlineEntry("Section 1.1", Dest::Page(2).Xyz(72, 700, 0)),
                      OutlineEntry("Section 1.2", std::nullopt, {OutlineEntry("Detail", Dest::Page(3))})}),
        OutlineEntry("Chapter 2", Dest::Page(3)),
    });

    // Three levels are nested here: Chapter 1, its two sections, and Detail under Section 1.2.
    const Bookmark bookmark = Get(pdf);

    EXPECT_EQ(bookmark.result, 1);
    EXPECT_EQ(bookmark.buffer, OutlinePath());
    // Each line has one tab per level, then the title. An item with a destination adds "<>," and
    // ten numbers, the first being the page. Section 1.2 has no destination, so its line ends
    // straight after the title, while its child Detail still gets its own line, two tabs deep.
    EXPECT_EQ(bookmark.file, "Chapter 1" + OnPage(1) +                    //
                                 "\tSection 1.1<>,2,72,700,0,0,0,1,1,0\n" //
                                 "\tSection 1.2\n"                        //
                                 "\t\tDetail" +
                                 OnPage(3) + //
                                 "Chapter 2" + OnPage(3));
}

TEST_F(OutlineTest, TitlesBecomeUtf8TextThatStaysOnItsLine)
{
    struct Case {
        const char *name;
        OutlineEntry item;
        std::string title;
    };
    // Puts PDF text into the title as written, so a case can give exact hex or literal strings,
    // bad ones included.
    const auto raw = [](std::string pdfText) {
        OutlineEntry item;
        item.rawTitle = std::move(pdfText);
        return item;
    };
    // Has the builder write the title as UTF-16 text, so these cases check that it is converted
    // back to UTF-8.
    const auto utf16 = [](std::string title) {
        OutlineEntry item(std::move(title));
        item.utf16 = true;
        return item;
    };
    // Each é is two bytes in UTF-8, so with the leading "a" the title is 4001 bytes. The expected
    // 2999 bytes (the "a" and 1499 é) show the title is cut only between whole characters.
    std::string accents;
    for (int i = 0; i < 2000; ++i)
        accents += "\u00e9";
    // Several expectations reduce to a single space: an empty title, a bare byte order mark, a
    // title starting with a zero byte, and a value that is no string. Tabs and line ends become
    // spaces, so "\r\n" gives two of them, and a space is put into a "<>," that occurs in a title,
    // so no title can split its line or fake a destination.
    const std::vector<Case> cases = {
        {"literal", OutlineEntry("Plain title"), "Plain title"},
        {"UTF-16 letters", utf16("Letters"), "Letters"},
        {"UTF-16 with quotes", utf16("Say \"hi\", \u201Cstandard\u201D"), "Say \"hi\", \u201Cstandard\u201D"},
        {"UTF-16 beyond Latin-1", OutlineEntry("Gr\u00f6\u00dfe \u4e2d\u6587 \U0001F600"),
         "Gr\u00f6\u00dfe \u4e2d\u6587 \U0001F600"},
        {"UTF-16 little-endian", raw("<FFFE41004200>"), "AB"},
        {"UTF-16 up to a zero unit", raw("<FEFF004100000042>"), "A"},
        {"UTF-16 byte order mark only", raw("<FEFF>"), " "},
        {"UTF-8 with byte order mark", raw("<EFBBBF C3A9>"), "\u00e9"},
        {"PDFDocEncoding", raw("(caf\\351 \\200 \\237)"), "caf\u00e9 \u2022 \uFFFD"},
        {"empty", OutlineEntry(""), " "},
        {"zero first byte", raw("<00414243>"), " "},
        {"not a string", raw("42"), " "},
        {"line ends and tabs", raw("(\\tone\\ntwo\\r\\nthree)"), " one two  three"},
        {"the destination marker", OutlineEntry("a<>,5"), "a<> ,5"},
        {"very long, cut between characters", utf16("a" + accents), "a" + accents.substr(0, 2998)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutlineEntry item = c.item;
        // Each item gets the same destination, so only the title part of the line differs between
        // cases.
        item.dest = Dest::Page(1);
        EXPECT_EQ(FileOfOneItem(item), c.title + OnPage(1));
    }
}

TEST_F(OutlineTest, DestinationsAreFoundWhereverTheyAreKept)
{
    struct Case {
        const char *name;
        std::function<void(PdfBuilder &, OutlineEntry &)> make;
        std::string ending;
    };
    // Factories for the common cases that only set the item's /Dest, or only the destination
    // inside a go-to action.
    const auto withDest = [](Dest dest) { return [dest](PdfBuilder &, OutlineEntry &item) { item.dest = dest; }; };
    const auto withGoTo = [](Dest dest) { return [dest](PdfBuilder &, OutlineEntry &item) { item.goToDest = dest; }; };
    // Values are cut to whole numbers toward zero: -12.7 becomes -12 and 700.9 becomes 700. A
    // destination that cannot be resolved leaves a line of the title alone, with no marker: a
    // missing name, a go-to into another file, an empty array, or a bare number. An object that is
    // no page gives page 0. When an item has both a /Dest and an action, /Dest wins.
    const std::vector<Case> cases = {
        {"view of a page", withDest(Dest::Page(2).View("/FitH 500")), "<>,2,0,500,0,0,0,0,1,0\n"},
        {"position and zoom as whole numbers", withDest(Dest::Page(2).Xyz(-12.7, 700.9, 1.5)),
         "<>,2,-12,700,0,0,1,1,1,1\n"},
        {"page given as a number", withDest(Dest::PageIndex(1)), OnPage(2)},
        {"object that is no page", withDest(Dest::Object(1)), OnPage(0)},
        {"named, in the catalog's Dests",
         [](PdfBuilder &pdf, OutlineEntry &item) {
             pdf.AddNamedDest("intro", Dest::Page(2));
             item.dest = Dest::Named("intro");
         },
         OnPage(2)},
        {"named, in the name tree as a dictionary",
         [](PdfBuilder &pdf, OutlineEntry &item) {
             pdf.AddNamedDest("intro", Dest::Page(3), DestStore::NameTree, true);
             item.dest = Dest::Named("intro");
         },
         OnPage(3)},
        {"named by a name object",
         [](PdfBuilder &pdf, OutlineEntry &item) {
             pdf.AddNamedDest("intro", Dest::Page(2));
             item.dest = Dest::Raw("/intro");
         },
         OnPage(2)},
        {"named but missing",
         [](PdfBuilder &pdf, OutlineEntry &item) {
             pdf.AddNamedDest("intro", Dest::Page(2));
             item.dest = Dest::Named("nowhere");
         },
         "\n"},
        {"dictionary holding the array",
         [](PdfBuilder &pdf, OutlineEntry &item) { item.dest = Dest::Raw("<< /D [" + pdf.PageRef(2) + " /Fit] >>"); },
         OnPage(2)},
        {"go-to action", withGoTo(Dest::Page(3)), OnPage(3)},
        {"go-to action to a named destination",
         [](PdfBuilder &pdf, OutlineEntry &item) {
             pdf.AddNamedDest("end", Dest::Page(3), DestStore::NameTree);
             item.goToDest = Dest::Named("end");
         },
         OnPage(3)},
        {"Dest before the action",
         [](PdfBuilder &, OutlineEntry &item) {
             item.dest = Dest::Page(1);
             item.goToDest = Dest::Page(3);
         },
         OnPage(1)},
        {"go-to into another file",
         [](PdfBuilder &, OutlineEntry &item) { item.extraEntries = "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"; },
         "\n"},
        {"empty array", withDest(Dest::Raw("[]")), "\n"},
        {"a number", withDest(Dest::Raw("7")), "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh document, so a named destination added by one case cannot
        // resolve another case's name.
        PdfBuilder pdf = ThreePages();
        OutlineEntry item("Item");
        c.make(pdf, item);
        pdf.SetOutline({item});
        EXPECT_EQ(Get(pdf).file, "Item" + c.ending);
    }
}

// The root's Count only says how many items are open: an outline of closed
// items, or one whose producer wrote 0, still has its items.
TEST_F(OutlineTest, ItemsAreWrittenWhateverTheCountsSay)
{
    // The closed item's child must still be written; being closed only affects how the item is
    // shown.
    OutlineEntry closed("Closed", Dest::Page(1), {OutlineEntry("Hidden", Dest::Page(2))});
    closed.closed = true;
    // The root counts cover zero, a negative value, fewer items than really exist, and the largest
    // int32. All of them must give the same three lines.
    for (const int rootCount : {0, -4, 2, 2147483647}) {
        SCOPED_TRACE(rootCount);
        PdfBuilder pdf = ThreePages();
        pdf.SetOutline({closed, OutlineEntry("Open", Dest::Page(3))}, rootCount);
        const Bookmark bookmark = Get(pdf);
        EXPECT_EQ(bookmark.result, 1);
        EXPECT_EQ(bookmark.file, "Closed" + OnPage(1) + "\tHidden" + OnPage(2) + "Open" + OnPage(3));
    }
}

TEST_F(OutlineTest, ADocumentWithoutItemsGetsNoFileButThePath)
{
    struct Case {
        const char *name;
        std::function<void(PdfBuilder &)> make;
    };
    // None of these documents has an item to write: no outline, an outline with no items under a
    // count of 5, and an /Outlines value that is a string.
    const std::vector<Case> cases = {
        {"no outline", [](PdfBuilder &) {}},
        {"outline without items", [](PdfBuilder &pdf) { pdf.SetOutline({}, 5); }},
        {"outline that is no dictionary", [](PdfBuilder &pdf) { pdf.AddCatalogEntry("/Outlines (none)"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder pdf = ThreePages();
        c.make(pdf);
        HandlePtr handle = Open(pdf);
        ASSERT_NE(handle, nullptr);
        // A file left from an earlier call is planted first. The expectation of no file afterwards
        // shows it is removed rather than left over from an earlier document. The path is still
        // written to the buffer even though the result is 0.
        WriteFileBytes(OutlinePath(), "an earlier call's outline\n");
        const Bookmark bookmark = Get(handle.get());
        EXPECT_EQ(bookmark.result, 0);
        EXPECT_EQ(bookmark.buffer, OutlinePath());
        EXPECT_EQ(bookmark.file, std::nullopt);
    }
}

TEST_F(OutlineTest, CyclesInTheOutlineEndTheirChain)
{
    PdfBuilder pdf = ThreePages();
    // Object numbers are reserved before any body is set, so the items can refer to one another,
    // and back to the root, in cycles.
    const int root = pdf.ReserveObject(), a = pdf.ReserveObject(), b = pdf.ReserveObject(), c = pdf.ReserveObject();
    const auto ref = [](int object) { return " " + std::to_string(object) + " 0 R"; };
    pdf.SetObject(root, "<< /Type /Outlines /First" + ref(a) + " /Last" + ref(b) + " /Count 3 >>");
    // A's child C leads back to A as its child and to itself as its sibling;
    // B leads back to A as its sibling and to the root as its child.
    pdf.SetObject(a, "<< /Title (A) /Next" + ref(b) + " /First" + ref(c) + " /Last" + ref(c) + " >>");
    pdf.SetObject(c, "<< /Title (C) /Next" + ref(c) + " /First" + ref(a) + " /Last" + ref(a) + " >>");
    pdf.SetObject(b, "<< /Title (B) /Next" + ref(a) + " /First" + ref(root) + " /Last" + ref(root) + " >>");
    pdf.AddCatalogEntry("/Outlines" + ref(root));

    const Bookmark bookmark = Get(pdf);

    EXPECT_EQ(bookmark.result, 1);
    // Only the three items appear, once each. C's child A and C's sibling (C itself) are not
    // followed, and neither are B's sibling A or its child, the root. Items without a destination
    // give bare titles.
    EXPECT_EQ(bookmark.file, "A\n\tC\nB\n");
}

TEST_F(OutlineTest, AnAbsurdlyDeepOutlineIsCutShort)
{
    constexpr int kDepth = 5000;
    PdfBuilder pdf = ThreePages();
    // Item k's only child is item k+1, so the chain is 5000 levels deep with no siblings.
    std::vector<int> items(kDepth);
    for (int &item : items)
        item = pdf.ReserveObject();
    for (int level = 0; level < kDepth; ++level) {
        std::string body = "<< /Title (deep)";
        if (level + 1 < kDepth) {
            const std::string child = std::to_string(items[level + 1]) + " 0 R";
            body += " /First " + child + " /Last " + child;
        }
        pdf.SetObject(items[level], body + " >>");
    }
    const std::string first = std::to_string(items[0]) + " 0 R";
    // The root is an inline dictionary in the catalog whose single item is the top of the chain.
    pdf.AddCatalogEntry("/Outlines << /First " + first + " /Last " + first + " /Count 1 >>");

    const Bookmark bookmark = Get(pdf);

    ASSERT_EQ(bookmark.result, 1);
    ASSERT_TRUE(bookmark.file);
    std::vector<std::string> lines;
    // Splits the file on '\n'. Text after the last newline is ignored, so only complete lines are
    // counted.
    for (size_t start = 0, end; (end = bookmark.file->find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bookmark.file->substr(start, end - start));
    // The depth reached is bounded on both sides: at least 20 levels are kept but not all 5000,
    // and every kept line must sit exactly one tab deeper than the one before it.
    EXPECT_GE(lines.size(), 20u);
    EXPECT_LT(lines.size(), size_t(kDepth));
    for (size_t level = 0; level < lines.size(); ++level)
        ASSERT_EQ(lines[level], std::string(level, '\t') + "deep") << level;
}

TEST_F(OutlineTest, RefusesInvalidArgumentsWithoutTouchingAnything)
{
    PdfBuilder pdf = ThreePages();
    pdf.SetOutline({OutlineEntry("Item", Dest::Page(1))});
    HandlePtr handle = Open(pdf);
    ASSERT_NE(handle, nullptr);
    // A pointer to memory that was never returned by PDF_Open, used to check that such a handle is
    // refused.
    float notAHandle[8] = {1.25f};
    const auto fake = reinterpret_cast<EngineHandle>(notAHandle);
    const std::string earlier = "an earlier outline\n";

    struct Case {
        const char *name;
        EngineHandle handle;
        int32_t bufferSize;
    };
    // Each case rewrites the earlier file first, so an unchanged file afterwards shows that this
    // call did not touch it. An unchanged buffer is all 'x', one byte long for zero and negative
    // sizes.
    for (const Case &c : {Case{"null handle", nullptr, 260}, Case{"no handle", fake, 260},
                          Case{"zero size", handle.get(), 0}, Case{"negative size", handle.get(), -1}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(OutlinePath(), earlier);
        const Bookmark bookmark = Get(c.handle, c.bufferSize);
        EXPECT_EQ(bookmark.result, 0);
        EXPECT_EQ(bookmark.buffer, std::string(size_t(std::max(c.bufferSize, 1)), 'x'));
        EXPECT_EQ(bookmark.file, earlier);
    }
    // A null buffer with a valid size is refused in the same way, and the outline file is left as
    // it was.
    EXPECT_EQ(PDF_GetBookmark(handle.get(), nullptr, 260), 0);
    EXPECT_EQ(OutlineFile(), earlier);
}

// A path cut to the buffer would name some other file, so one that does not
// fit is not handed out at all.
TEST_F(OutlineTest, APathThatDoesNotFitTheBufferIsRefused)
{
    PdfBuilder pdf = ThreePages();
    pdf.SetOutline({OutlineEntry("Item", Dest::Page(1))});
    HandlePtr handle = Open(pdf);
    ASSERT_NE(handle, nullptr);
    // The path's length without its terminating zero, so a buffer of exactly this size leaves no
    // room for the terminator.
    const auto pathSize = int32_t(OutlinePath().size());

    // Sizes of 1, half the path, and the whole path without its terminator are each refused. The
    // buffer is set to the empty string and no outline file is written.
    for (const int32_t tooSmall : {1, pathSize / 2, pathSize}) {
        SCOPED_TRACE(tooSmall);
        const Bookmark bookmark = Get(handle.get(), tooSmall);
        EXPECT_EQ(bookmark.result, 0);
        EXPECT_EQ(bookmark.buffer, "");
        EXPECT_EQ(bookmark.file, std::nullopt);
    }
    // One byte more, enough for the terminator, and both the path and the file appear.
    const Bookmark fitting = Get(handle.get(), pathSize + 1);
    EXPECT_EQ(fitting.result, 1);
    EXPECT_EQ(fitting.buffer, OutlinePath());
    EXPECT_EQ(fitting.file, "Item" + OnPage(1));
}

TEST_F(OutlineTest, APlantedLinkIsReplacedNotWrittenThrough)
{
    PdfBuilder pdf = ThreePages();
    pdf.SetOutline({OutlineEntry("Item", Dest::Page(1))});
    HandlePtr handle = Open(pdf);
    ASSERT_NE(handle, nullptr);
    // The file the link points at. Its bytes must survive the call.
    const std::string victim = dir_.File("victim.txt");
    WriteFileBytes(victim, "keep me\n");
    // A link is planted where the outline file will go, after Open has fixed that path.
    fs::create_symlink(victim, OutlinePath());

    const Bookmark bookmark = Get(handle.get());

    EXPECT_EQ(bookmark.result, 1);
    EXPECT_EQ(ReadFileBytes(victim), "keep me\n");
    // The link itself is gone: the path now holds an ordinary file with the outline.
    EXPECT_FALSE(fs::is_symlink(OutlinePath()));
    EXPECT_EQ(bookmark.file, "Item" + OnPage(1));
}

// Without a temporary folder the outline cannot be written; the document
// still says it has one, so that its reader knows the bookmarks were lost
// rather than absent.
TEST_F(OutlineTest, AnOutlineThatCannotBeWrittenIsStillAnnounced)
{
    // A folder that does not exist is set as TMPDIR, so the outline has nowhere to go.
    const std::string missingDirectory = dir_.File("missing");
    ScopedTemporaryDirectory nowhere(missingDirectory);
    RemoveTemporaryFolder();
    PdfBuilder pdf = ThreePages();
    pdf.SetOutline({OutlineEntry("Item", Dest::Page(1))});
    HandlePtr handle = Open(pdf);
    ASSERT_NE(handle, nullptr);
    // Only the first byte is 'x' and the rest are zero, so the empty string expected afterwards
    // shows that the call cleared that first byte.
    char buffer[260] = {'x'};

    // The result is still 1 because the document does have an outline; the empty buffer shows that
    // no path is handed out.
    EXPECT_EQ(PDF_GetBookmark(handle.get(), buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), "");
    // The missing folder is not created by the call.
    EXPECT_FALSE(fs::exists(missingDirectory));
    RemoveTemporaryFolder(); // the next test makes it where it belongs
}

} // namespace
} // namespace lumora::test
