/*
 * Tests for the site writers. They cover the frameset start page, the home link appended to the
 * page index, the outline text file parser, the bookmark tree script and its file, the framed
 * continuous page, and in-place text replacement. Most tests use the `SiteTest` fixture's folder:
 * they write the settings a writer reads, call the writer, then compare the bytes it left on disk.
 * Settings are written before each call because the writers read them at call time. Table-driven
 * cases rewrite every setting they depend on, so no case inherits a value from the one before.
 */
#include "app/SiteGenerator.h"

#include "SiteTestSupport.h"
#include "engine/PageHead.h"
#include "settings/SettingsStore.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace lumora::site {
namespace {

using test::Dest;
using test::OutlineEntry;
using test::PdfBuilder;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace page = settings::profile::CHTMLPage;

// Closing text that `AppendBookmarkTree` writes after the tree script. The expected `pg_bmark.htm`
// is the template, then the script, then exactly this.
constexpr const char *kTreeEnd = "</script><script>initializeDocument()</script></head>\n"
                                 "<body bgcolor=white  style=\"border-right: 2 solid #CCCCCC\">\n</body>\n</html>";

// ---- The start page

class FramesetTest : public sitetest::SiteTest {};

// Source pages 4 to 6 are renumbered from 1. That gives `firstpage` 1 and `lastpage` 6-4+1 = 3,
// and the contents frame opens `pg_0001.htm` rather than page 4.
TEST_F(FramesetTest, PagesFourToSixMakeSitePagesOneToThree)
{
    WriteFrameset(Folder(), "book", 4, 6);
    const std::string html = Read("index.htm");
    // With no traits given, the `description` meta falls back to the name passed in, here "book",
    // and `lang` is "en".
    EXPECT_THAT(html, StartsWith(PageHeadLines() + "<html lang=\"en\"><head>" + std::string(CharsetMeta()) +
                                 "<meta name=\"description\" content=\"book\">"
                                 "<link rel=\"icon\" type=\"image/png\" href=\"pg_icon.png\"><title>"))
        << "a document that names no subject or title is described by the start page's title";
    // The script reloads the `lbottom` frame 3000 ms after the start page loads.
    EXPECT_THAT(html,
                HasSubstr("<title>book</title><script TYPE=\"text/javascript\">\nvar firstpage = 1;\n"
                          "var lastpage = 3;\nvar the_timeout = setTimeout(\"lbottom.location.reload();\",3000);\n"
                          "</script></head>\n"));
    EXPECT_THAT(html, HasSubstr("<frame name=\"ltop\" title=\"Navigation\" scrolling=\"no\" target=\"lbottom\" "
                                "src=\"pg_nav.htm\">"));
    EXPECT_THAT(html, HasSubstr("\t<frame name=\"lbottom\" title=\"Page index and bookmarks\" target=\"contents\" "
                                "src=\"pg_index.htm\">\n"
                                "\t<frame name=\"contents\" title=\"Page\" src=\"pg_0001.htm\">\n"));
    EXPECT_THAT(html, EndsWith("</frameset></html>\n"));
}

TEST_F(FramesetTest, TitleAndKeywordsComeFromTheSettings)
{
    struct Case {
        int titleType;
        const char *storedTitle;
        const char *keywords;
        const char *expectedHead;
    };
    // Title type 0 takes the name argument and ignores the stored title. Type 1 takes the stored
    // title even when it is empty. The keywords meta appears only for non-empty keywords, between
    // the title and the script.
    const Case cases[] = {
        {0, "ignored", "", "<title>book</title><script"},
        {1, "100% Report", "", "<title>100% Report</title><script"},
        {1, "", "", "<title></title><script"},
        // Both are page text: markup characters must not end the element or
        // the attribute they stand in.
        {1, "A&B <i> \"q\"", "", "<title>A&amp;B &lt;i&gt; &quot;q&quot;</title><script"},
        {0, "", "pdf, 50%", "<title>book</title>\n<meta name=\"keywords\" content=\"pdf, 50%\">\n<script"},
        {0, "", "a\"><b>", "\n<meta name=\"keywords\" content=\"a&quot;&gt;&lt;b&gt;\">\n<script"},
    };
    // `WriteFrameset` rewrites `index.htm` on each pass, so each check sees only this case's
    // output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedTitle + std::string(" / ") + c.keywords);
        settings::Write(page::m_iPageTitle, c.titleType);
        settings::Write(page::m_szPageTitle, c.storedTitle);
        settings::Write(page::m_szPageKeywords, c.keywords);
        WriteFrameset(Folder(), "book", 1, 1);
        EXPECT_THAT(Read("index.htm"), HasSubstr(c.expectedHead));
    }
}

TEST_F(FramesetTest, TheDocumentsLanguageAndDescriptionAreDeclared)
{
    // `DocumentTraits` carries the language for `lang` and the description for the meta. The
    // description is escaped the same way as a title.
    WriteFrameset(Folder(), "book", 1, 1, DocumentTraits{"fr-CA", "Rapport \"annuel\" & <bilan>"});
    EXPECT_THAT(Read("index.htm"), HasSubstr("<html lang=\"fr-CA\"><head>" + std::string(CharsetMeta()) +
                                             "<meta name=\"description\" content=\"Rapport &quot;annuel&quot; "
                                             "&amp; &lt;bilan&gt;\"><link rel=\"icon\""));
}

TEST_F(FramesetTest, AnUnwritableFolderIsSkippedAndSaysSo)
{
    // A folder that does not exist makes the call return false without creating the folder.
    EXPECT_FALSE(WriteFrameset(dir_.File("missing"), "book", 1, 2));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

// ---- The home link

class HomeLinkTest : public sitetest::SiteTest {
protected:
    static constexpr const char *kTemplate = "<html><body>pages</body></html>\n";
    // Each home-link test starts from this fixed page index, so the expected output can be built
    // as the template plus what was appended.
    void SetUp() override { test::WriteFileBytes(InFolder("pg_index.htm"), kTemplate); }
};

TEST_F(HomeLinkTest, IsAppendedWhenSwitchedOnWithAnAddress)
{
    settings::Write(page::m_bHomepageURL, 1);
    settings::Write(page::m_strHomepageURL, "http://example.org/home?a=1&b=2");
    EXPECT_TRUE(AppendHomeLink(Folder()));
    // The link is appended after the unchanged template bytes, preceded by the page head lines.
    // The `&` in the address becomes `&amp;` inside `href`.
    EXPECT_EQ(Read("pg_index.htm"), kTemplate + PageHeadLines() +
                                        "<html><body><table><tr><td><img src=\"pg_page.gif\" alt=\"\"><a "
                                        "href=\"http://example.org/home?a=1&amp;b=2\""
                                        "target=\"_top\">Home</a></td></tr></table></body></html>");
}

TEST_F(HomeLinkTest, LeavesThePageIndexAsCopiedOtherwise)
{
    struct Case {
        int flag;
        const char *address;
    };
    // Each case disables the link one way: the flag on with an empty address, or the flag off with
    // an address.
    for (const Case c : {Case{1, ""}, Case{0, "http://example.org/"}}) {
        settings::Write(page::m_bHomepageURL, c.flag);
        settings::Write(page::m_strHomepageURL, c.address);
        EXPECT_TRUE(AppendHomeLink(Folder())) << "nothing to write is no failure";
        EXPECT_EQ(Read("pg_index.htm"), kTemplate) << c.flag << " " << c.address;
    }
}

TEST_F(HomeLinkTest, AFullDiskIsAFailure)
{
    // The bytes sit in the stream's buffer until it is closed; the failure
    // shows only then.
    std::filesystem::remove(InFolder("pg_index.htm"));
    // With `pg_index.htm` removed, only the appended link is written, and it is longer than the
    // 16-byte limit held for the rest of the test.
    settings::Write(page::m_bHomepageURL, 1);
    settings::Write(page::m_strHomepageURL, "http://example.org/");
    const test::FileSizeLimit limit(16);
    EXPECT_FALSE(AppendHomeLink(Folder()));
}

// ---- The outline file

class OutlineFileTest : public sitetest::SiteTest {
protected:
    std::vector<BookmarkItem> ReadLines(const std::string &text)
    {
        // Each call overwrites `outline.txt` and parses into a fresh vector, so the returned count
        // must equal the number of items added.
        test::WriteFileBytes(dir_.File("outline.txt"), text);
        std::vector<BookmarkItem> items;
        const int count = ParseOutlineFile(dir_.File("outline.txt"), items);
        EXPECT_EQ(count, int(items.size()));
        return items;
    }
};

TEST_F(OutlineFileTest, EachLineGivesLevelTitleAndPage)
{
    struct Case {
        const char *line;
        int level;
        const char *title;
        int page;
    };
    // Leading tabs give the level. The text before `<>,` is the title, and the first field after
    // it is the page. A line with no separator, or an empty page field, gives page 1. A field
    // starting with letters gives 0. `<`, `>` and `"` are escaped, while `&` and backslashes are
    // kept. 99999999999 is clamped to `INT_MAX`.
    const Case cases[] = {
        {"Intro<>,5,0,792,0,0,0,1,1,0\n", 0, "Intro", 5},
        {"\t\tDeep<>,12,0,0,0,0,0,0,0,0\r\n", 2, "Deep", 12},
        {"No destination\n", 0, "No destination", 1},
        {"Empty page<>,,1,2\n", 0, "Empty page", 1},
        {"Letters<>,x7,0\n", 0, "Letters", 0},
        {"Last line without end<>,3", 0, "Last line without end", 3},
        {"\t<b> \"quoted\" & C:\\dir<>,2,0\n", 1, "&lt;b&gt; &quot;quoted&quot; & C:\\dir", 2},
        {"Huge<>,99999999999,0\n", 0, "Huge", 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto items = ReadLines(c.line);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].level, c.level);
        EXPECT_EQ(items[0].title, c.title);
        EXPECT_EQ(items[0].page, c.page);
    }
}

TEST_F(OutlineFileTest, EmptyLinesAreSkippedAndLongLinesComeInPieces)
{
    // The lines `\n` and `\r\n` produce no items, so only "One" and "Two" remain.
    EXPECT_EQ(ReadLines("One<>,1\n\n\r\nTwo<>,2\n").size(), 2u);
    // The 5000-character line is read 4095 characters at a time. The first piece holds no `<>`, so
    // all of it is the title. The second piece, 905 x's followed by `<>,4`, yields page 4.
    const auto pieces = ReadLines(std::string(5000, 'x') + "<>,4\n");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].title, std::string(4095, 'x'));
    EXPECT_EQ(pieces[1].page, 4);
}

TEST_F(OutlineFileTest, AMissingFileGivesNoItems)
{
    std::vector<BookmarkItem> items;
    // A file that cannot be opened yields 0 and leaves the vector empty.
    EXPECT_EQ(ParseOutlineFile(dir_.File("none.txt"), items), 0);
}

// ---- The bookmark tree

TEST(BookmarkTreeScriptTest, FoldersLeavesAndSitePages)
{
    struct Case {
        std::vector<BookmarkItem> items;
        int first;
        const char *expected;
    };
    // An item followed by a deeper item becomes a folder named `root` plus its level plus one. Any
    // other item becomes a leaf `gLnk(2, ...)` under the folder of its level. Page numbers are
    // written as strings, shifted so that page `first` is 1.
    const Case cases[] = {
        {{{0, "Top", 1}, {1, "Child", 2}},
         1,
         "root0 = gFld(\"book\", \"\")\nroot1 = insFld(root0, gFld(\"Top\", \"1\"))\n"
         "insDoc(root1, gLnk(2,\"Child\", \"2\"))\n"},
        // Pages 4 to 6: page 5 is site page 2, a page before the range 0, one
        // after it beyond the last site page.
        {{{0, "In", 5}, {0, "Before", 2}, {0, "After", 9}},
         4,
         "root0 = gFld(\"book\", \"\")\ninsDoc(root0, gLnk(2,\"In\", \"2\"))\n"
         "insDoc(root0, gLnk(2,\"Before\", \"0\"))\ninsDoc(root0, gLnk(2,\"After\", \"6\"))\n"},
        // A backslash would end or bend the script string it lands in.
        {{{0, "C:\\dir\\", 1}}, 1, "root0 = gFld(\"book\", \"\")\ninsDoc(root0, gLnk(2,\"C:\\\\dir\\\\\", \"1\"))\n"},
        // A level jumping by two would name a folder never made; the entry
        // hangs one level below the one before it.
        {{{0, "A", 1}, {2, "B", 2}, {3, "C", 3}, {0, "D", 4}},
         1,
         "root0 = gFld(\"book\", \"\")\nroot1 = insFld(root0, gFld(\"A\", \"1\"))\n"
         "root2 = insFld(root1, gFld(\"B\", \"2\"))\ninsDoc(root2, gLnk(2,\"C\", \"3\"))\n"
         "insDoc(root0, gLnk(2,\"D\", \"4\"))\n"},
        {{}, 1, "root0 = gFld(\"book\", \"\")\nroot0 = gFld(\"Your pdf file doesn't contain bookmarks\", \"\")\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BookmarkTreeScript(c.items, "book", c.first), c.expected);
    }
}

TEST(BookmarkTreeScriptTest, TheRootNameCannotBreakTheScript)
{
    // The first 40 characters are exactly the root line without its newline. So only the escaping
    // of the root name is compared: the quote and angle brackets become entities and the backslash
    // is doubled.
    EXPECT_EQ(BookmarkTreeScript({}, "a\"b\\c<d>", 1).substr(0, 40), "root0 = gFld(\"a&quot;b\\\\c&lt;d&gt;\", \"\")");
}

class BookmarkTreeTest : public sitetest::SiteTest {
protected:
    static constexpr const char *kTemplate = "<html><head><script>\n";
    // Each tree test appends to this fresh script-head template.
    void SetUp() override { test::WriteFileBytes(InFolder("pg_bmark.htm"), kTemplate); }

    // A document of six pages with the given outline, opened for the test.
    EngineHandle Open(std::vector<OutlineEntry> outline)
    {
        PdfBuilder pdf;
        // Six pages, so that a range like 4 to 6 has pages both before and inside it.
        for (int n = 0; n < 6; ++n)
            pdf.AddPage(200, 200);
        // The outline is set only when entries are given, so `Open({})` yields a document with no
        // outline at all.
        if (!outline.empty())
            pdf.SetOutline(std::move(outline));
        pdf.Save(dir_.File("in.pdf"));
        // The handle is stored before any check runs, so the destructor closes it even when an
        // assertion ends the test early.
        handle_ = PDF_Open(dir_.File("in.pdf").c_str(), "", "", 72);
        EXPECT_NE(handle_, nullptr);
        return handle_;
    }
    ~BookmarkTreeTest() override
    {
        if (handle_)
            PDF_Close(handle_);
    }

    EngineHandle handle_ = nullptr;
};

TEST_F(BookmarkTreeTest, TheOutlineOfTheDocumentBecomesTheTree)
{
    // "Top" points to page 1 and its child "<b>" to page 5. With the range starting at 4, these
    // become 0 and 5-4+1 = 2 in the script.
    EngineHandle handle = Open({OutlineEntry("Top", Dest::Page(1), {OutlineEntry("<b>", Dest::Page(5))})});
    std::vector<BookmarkItem> items;
    ASSERT_EQ(ReadDocumentOutline(handle, items), OutlineState::Read);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].level, 1);
    // Titles are escaped once when read from the document, and the script writer does not escape
    // them again.
    EXPECT_EQ(items[1].title, "&lt;b&gt;");
    AppendBookmarkTree(handle, Folder(), "book", 4, 6);
    EXPECT_EQ(Read("pg_bmark.htm"), std::string(kTemplate) +
                                        "root0 = gFld(\"book\", \"\")\nroot1 = insFld(root0, gFld(\"Top\", \"0\"))\n"
                                        "insDoc(root1, gLnk(2,\"&lt;b&gt;\", \"2\"))\n" +
                                        kTreeEnd);
}

TEST_F(BookmarkTreeTest, ADocumentWithoutOutlineGetsTheNoBookmarksEntry)
{
    EngineHandle handle = Open({});
    std::vector<BookmarkItem> items;
    // A valid document with no outline reports `Absent` rather than `Read`, and adds nothing.
    EXPECT_EQ(ReadDocumentOutline(handle, items), OutlineState::Absent);
    EXPECT_TRUE(items.empty());
    AppendBookmarkTree(handle, Folder(), "book", 1, 6);
    EXPECT_EQ(Read("pg_bmark.htm"), std::string(kTemplate) +
                                        "root0 = gFld(\"book\", \"\")\n"
                                        "root0 = gFld(\"Your pdf file doesn't contain bookmarks\", \"\")\n" +
                                        kTreeEnd);
}

TEST_F(BookmarkTreeTest, AnInvalidHandleGetsTheNoBookmarksEntry)
{
    // A null handle still produces the tree file, with the same no-bookmarks entry as a document
    // without an outline.
    AppendBookmarkTree(nullptr, Folder(), "book", 1, 6);
    EXPECT_THAT(Read("pg_bmark.htm"), HasSubstr("Your pdf file doesn't contain bookmarks"));
}

// ---- The framed continuous page

class CharterPageTest : public sitetest::SiteTest {
protected:
    // Two pages of a continuous file as the page writer starts and ends them.
    static std::string ContinuousPage()
    {
        std::string page;
        // Both pages carry the title `pg_0001` and differ only in their image, so the output shows
        // how each page is rewritten.
        for (int n = 1; n <= 2; ++n)
            page += PageHeadLines() + HeadStart("\n") + TitleElement("pg_0001") +
                    "\n</head>\n<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#ffffff\">\n<img src=\"pg_000" +
                    std::to_string(n) + ".jpg\">\n</body>\n</html>\n";
        return page;
    }
    void SetUp() override { test::WriteFileBytes(InFolder("index.htm"), ContinuousPage()); }
    // Where the write-back goes: the user's config.ini.
    static std::string ConfigIni() { return settings::UserConfigIniPath(); }
};

TEST_F(CharterPageTest, DoesNothingWhenNotWanted)
{
    // Charter output is off unless `ForCharter` is set, so the call returns 0 and leaves
    // `index.htm` in place.
    EXPECT_EQ(FinishCharterPage(Folder(), "book", 600, 800), 0);
    EXPECT_EQ(Read("index.htm"), ContinuousPage());
    EXPECT_FALSE(std::filesystem::exists(Folder() + ".html"));
    // The table offsets are written back all the same.
    EXPECT_THAT(test::ReadFileBytes(ConfigIni()), HasSubstr("XTableOffset=0"));
}

TEST_F(CharterPageTest, FramesThePageInACentredTable)
{
    settings::Write(settings::profile::QUILLON::ForCharter, 1);
    // The offset is read from the user's `config.ini`. The expected table of 810 by 850 is for
    // this offset with a page size of 600 by 800.
    settings::WriteConfigNumber("QUILLON", "XTableOffset", 10, ConfigIni());
    // On success, the framed file is written beside the folder as its name plus `.html`, and
    // `index.htm` is deleted.
    EXPECT_EQ(FinishCharterPage(Folder(), "book", 600, 800), 1);
    EXPECT_FALSE(std::filesystem::exists(InFolder("index.htm")));

    const std::string framed = test::ReadFileBytes(Folder() + ".html");
    // Each page loses its page head lines and takes the name "book" as its title. Its body is
    // wrapped in a centred table.
    const std::string pageStart = "\n" + HeadStart("\n") +
                                  "<title>book</title>\n</head>\n"
                                  "<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#ffffff\">\n<table width=\"810\" "
                                  "height=\"850\" border=\"0\" "
                                  "align=\"center\" cellpadding=\"20\" cellspacing=\"20\">\n<tr>\n<td>\n\n";
    const std::string pageEnd = "\n\n</td>\n</tr>\n</table>\n</body>\n</html>\n";
    EXPECT_EQ(framed, pageStart + "<img src=\"book/pg_0001.jpg\">" + pageEnd + pageStart + "<img src=\"pg_0002.jpg\">" +
                          pageEnd);
}

// ---- Replacing text in a file

TEST_F(CharterPageTest, ReplaceInFileReplacesEveryOccurrenceOnce)
{
    struct Case {
        const char *text, *oldText, *newText, *expected;
    };
    // Matches are found left to right without overlap. "aaaa" holds two "aa" matches, so it
    // becomes "aa".
    const Case cases[] = {
        {"a-b-a", "a", "xyz", "xyz-b-xyz"},
        {"aaaa", "aa", "a", "aa"},           // the file shrinks: no old bytes left at the end
        {"ab", "a", "aa", "aab"},            // inserted text is not searched again
        {"Abc\r\n\0z", "\r\n", "|", "Abc|"}, // bytes unchanged (the text after the NUL is not part of the case)
        {"none", "x", "y", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir_.File("replace.txt");
        test::WriteFileBytes(path, c.text);
        // The file is rewritten on each pass from the case's text, so the result reflects one
        // replacement run only.
        ReplaceInFile(path, c.oldText, c.newText);
        EXPECT_EQ(test::ReadFileBytes(path), c.expected);
    }
    // Replacing in a file that does not exist leaves nothing behind.
    ReplaceInFile(dir_.File("missing.txt"), "a", "b");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.txt")));
}

} // namespace
} // namespace lumora::site
