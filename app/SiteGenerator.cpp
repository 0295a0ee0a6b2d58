/*
 * Writes the small site around a converted PDF's page files. The stored settings decide the start
 * page's title and keywords, the home link, and whether the continuous page is framed. The outline
 * travels from the engine into a file, which is read back line by line into BookmarkItem values.
 * Their levels are then flattened so that no level jumps by more than one, and BookmarkTreeScript
 * turns them into the tree page's gFld/insFld/insDoc calls. ReplaceInFile does the in-place text
 * edits that the framing of the continuous page is built from.
 */
#include "app/SiteGenerator.h"

#include "common/AsciiText.h"
#include "common/FileIo.h"
#include "common/OutputFile.h"
#include "engine/PageHead.h"
#include "settings/SettingsStore.h"
#include "surface/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::site {

namespace {

// The buffer the outline file's path comes back in, as the engine's callers
// have always passed it.
constexpr int kBookmarkPathBufferSize = 260;
// An outline line is read in pieces of at most this many characters.
constexpr int kLinePieceSize = 4095;

// An outline line has the form title, separator, page, comma and more, e.g. "\tIntro<>,12,..." for
// title "Intro" on page 12.
constexpr std::string_view kTitlePageSeparator = "<>,";

// "out" and "out/" both give "out/index.htm": a slash is added only when the folder does not end
// in one.
std::string InFolder(const std::string &folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string WithoutTrailingSlashes(std::string folder)
{
    // A lone "/" is kept: "out/site//" becomes "out/site", while "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether every byte reached the file, its closing included (a full disk may
// show only there).
[[nodiscard]] bool WriteText(const std::string &path, OutputMode mode, std::string_view text)
{
    return WriteOutputFile(path, text, mode);
}

std::string SitePageFile(int64_t sitePage)
{
    char name[32];
    // The width is a minimum, not a limit: 7 gives "pg_0007.htm" and 12345 gives "pg_12345.htm";
    // 32 bytes hold any long long.
    std::snprintf(name, sizeof name, "pg_%04lld.htm", static_cast<long long>(sitePage));
    return name;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText)
{
    // An empty pattern would match at every position without advancing, so the text is returned as
    // it is.
    if (oldText.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    // The search resumes after each match, so matches do not overlap and inserted text is never
    // searched: replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t found = text.find(oldText); found != std::string_view::npos; found = text.find(oldText, start)) {
        result.append(text.substr(start, found - start));
        result.append(newText);
        start = found + oldText.size();
    }
    result.append(text.substr(start));
    return result;
}

// ---- The start page

std::string StartPageTitle(const std::string &baseName)
{
    namespace page = settings::profile::CHTMLPage;
    // Only the value 1 selects the stored title; any other value shows the PDF's base name.
    return settings::Read(page::m_iPageTitle) == 1 ? settings::Read(page::m_szPageTitle) : baseName;
}

std::string KeywordsMeta()
{
    const std::string keywords = settings::Read(settings::profile::CHTMLPage::m_szPageKeywords);
    // Without stored keywords the head gets no keywords meta line at all.
    if (keywords.empty())
        return {};
    return "\n<meta name=\"keywords\" content=\"" + EscapeMarkup(keywords, true) + "\">\n";
}

std::string FramesetPage(const std::string &title, int pageCount, const DocumentTraits &document)
{
    std::string page = PageHeadLines();
    page += HeadStart("", document.language);
    // A document that names neither subject nor title is described by the
    // title its start page shows.
    page += DescriptionMeta(document.description.empty() ? title : document.description, "");
    page += IconLink();
    page += TitleElement(title);
    page += KeywordsMeta();
    // The timeout reloads the lbottom frame (the page index) once, 3000 ms after the start page
    // loads.
    page += "<script TYPE=\"text/javascript\">\nvar firstpage = 1;\nvar lastpage = " + std::to_string(pageCount) +
            ";\nvar the_timeout = setTimeout(\"lbottom.location.reload();\",3000);\n</script></head>\n";
    // The frame names ltop, lbottom and contents are the targets that the navigation and index
    // pages open their links in; the first site page fills contents.
    page += "<frameset rows=\"30,*\" framespacing=\"1\" border=\"0\" frameborder=\"0\">\n"
            "    <frame name=\"ltop\" title=\"Navigation\" scrolling=\"no\" target=\"lbottom\" src=\"pg_nav.htm\">\n"
            "    <frameset name = \"leftpane\" cols=\"150,*\">\n"
            "\t<frame name=\"lbottom\" title=\"Page index and bookmarks\" target=\"contents\" src=\"pg_index.htm\">\n"
            "\t<frame name=\"contents\" title=\"Page\" src=\"" +
            SitePageFile(1) +
            "\">\n"
            "    </frameset>\n"
            "  <noframes>\n"
            "  <body>\n"
            "  \t<p>This page uses frames, but your browser doesn't support them.</p>\n"
            "  </body>\n"
            "  </noframes>\n"
            "</frameset></html>\n";
    return page;
}

// ---- The outline file

// A bookmark title as the tree page shows it: quotes and angle brackets as
// character references, so a title can neither end an attribute nor open an
// element.
std::string EscapeTitle(std::string_view title)
{
    // The order of the three replacements does not matter, because no replacement text contains a
    // quote or an angle bracket.
    std::string escaped = ReplaceAll(title, "\"", "&quot;");
    escaped = ReplaceAll(escaped, "<", "&lt;");
    return ReplaceAll(escaped, ">", "&gt;");
}

std::string WithoutLineEnds(std::string_view piece)
{
    std::string text;
    // Every CR and LF goes, wherever it stands in the piece, so CRLF and LF files read alike.
    for (const char c : piece)
        if (c != '\r' && c != '\n')
            text += c;
    return text;
}

BookmarkItem ParseOutlineLine(const std::string &line)
{
    // Traced: "\t\tIntro<>,12,x" gives level 2, title "Intro" and page 12; a line without the
    // separator gets page 1.
    BookmarkItem item;
    const size_t tabs = line.find_first_not_of('\t');
    // A line made only of tabs takes all of its length as its level.
    item.level = int(tabs == std::string::npos ? line.size() : tabs);

    const size_t separator = line.find(kTitlePageSeparator);
    std::string title = line.substr(0, separator);
    // The level's tabs are stripped from the front of the title; tabs inside it stay.
    title.erase(0, title.find_first_not_of('\t') == std::string::npos ? title.size() : title.find_first_not_of('\t'));
    item.title = EscapeTitle(title);

    std::string pageText = "1";
    if (separator != std::string::npos) {
        const size_t start = separator + kTitlePageSeparator.size();
        // Without a further comma, find gives npos and substr runs to the line's end, so
        // "Intro<>,12" still gives "12"; an empty number keeps the default "1".
        const std::string after = line.substr(start, line.find(',', start) - start);
        if (!after.empty())
            pageText = after;
    }
    // When no leading number can be read, value_or gives page 0.
    item.page = LeadingDecimalNumber(pageText, NumberOverflow::Clamp).value_or(0);
    return item;
}

// ---- The bookmark tree

// The site page an outline entry opens; 0 for a page before the range.
int64_t SitePageOf(int page, int first)
{
    // Computed in 64 bits so that large page numbers cannot overflow: page 5 with first 3 is site
    // page 3, and page 2 with first 3 gives 0.
    const int64_t sitePage = int64_t(page) - first + 1;
    return sitePage > 0 ? sitePage : 0;
}

std::string ScriptString(std::string_view htmlText) { return "\"" + EscapeForScriptString(htmlText) + "\""; }

// Each entry hangs on the folder variable of its level. An outline whose level
// jumps by more than one would name a folder that was never made, and the
// whole tree script would stop there; such entries go one level below the
// entry before them instead.
std::vector<int> TreeLevels(const std::vector<BookmarkItem> &items)
{
    std::vector<int> levels;
    int previous = -1;
    for (const BookmarkItem &item : items) {
        // Traced: levels 0, 2, 3, 1 become 0, 1, 2, 1; the first entry is always at level 0,
        // because previous starts at -1.
        previous = std::min(item.level, previous + 1);
        levels.push_back(previous);
    }
    return levels;
}

} // namespace

std::string BookmarkTreeScript(const std::vector<BookmarkItem> &items, const std::string &baseName, int first)
{
    // The base name is escaped here, whereas the items' titles were already escaped when their
    // lines were parsed.
    std::string script = "root0 = gFld(" + ScriptString(EscapeTitle(baseName)) + ", \"\")\n";
    if (items.empty()) {
        // With no items, the root folder is made again under this message's name, so the tree
        // shows the message instead of the PDF's name.
        script += "root0 = gFld(\"Your pdf file doesn't contain bookmarks\", \"\")\n";
        return script;
    }
    const std::vector<int> levels = TreeLevels(items);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string level = std::to_string(levels[i]);
        const std::string title = ScriptString(items[i].title);
        const std::string page = "\"" + std::to_string(SitePageOf(items[i].page, first)) + "\"";
        // An entry followed by a deeper one becomes folder root(level+1), which the following
        // entries hang on; e.g. levels 0, 1 give "root1 = insFld(root0, gFld(...))", then
        // "insDoc(root1, gLnk(2,...))".
        if (i + 1 < items.size() && levels[i + 1] > levels[i])
            script += "root" + std::to_string(levels[i] + 1) + " = insFld(root" + level + ", gFld(" + title + ", " +
                      page + "))\n";
        else
            script += "insDoc(root" + level + ", gLnk(2," + title + ", " + page + "))\n";
    }
    return script;
}

namespace {

// ---- The framed continuous page

std::string CharterTableStart(int64_t width, int64_t height)
{
    return "<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#ffffff\">\n<table width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) +
           "\" border=\"0\" align=\"center\" cellpadding=\"20\" cellspacing=\"20\">\n<tr>\n<td>\n";
}

} // namespace

std::string EscapeForScriptString(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Each character is handled once, so no escape is escaped again; a raw line end would end
        // the script string, hence \n and \r.
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool WriteFrameset(const std::string &folder, const std::string &baseName, int first, int last,
                   const DocumentTraits &document)
{
    // Computed in 64 bits, then clamped: first 3 and last 10 give 8 pages, and a last below first
    // gives 0.
    const int pageCount = int(std::clamp<int64_t>(int64_t(last) - first + 1, 0, INT_MAX));
    return WriteText(InFolder(folder, "index.htm"), OutputMode::Replace,
                     FramesetPage(StartPageTitle(baseName), pageCount, document));
}

bool AppendHomeLink(const std::string &folder)
{
    namespace page = settings::profile::CHTMLPage;
    const std::string address = settings::Read(page::m_strHomepageURL);
    // A switched-off link (0) or an empty address writes nothing and counts as success.
    if (settings::Read(page::m_bHomepageURL) == 0 || address.empty())
        return true;
    return WriteText(InFolder(folder, "pg_index.htm"), OutputMode::Append,
                     PageHeadLines() + "<html><body><table><tr><td><img src=\"pg_page.gif\" alt=\"\"><a href=\"" +
                         EscapeMarkup(address, true) + "\"target=\"_top\">Home</a></td></tr></table></body></html>");
}

OutlineState ReadDocumentOutline(EngineHandle handle, std::vector<BookmarkItem> &items)
{
    // Zero-filled, and the last byte is set to zero again after the call, so the path is
    // terminated even when the engine fills all 260 bytes.
    char path[kBookmarkPathBufferSize] = {};
    if (PDF_GetBookmark(handle, path, kBookmarkPathBufferSize) != 1)
        return OutlineState::Absent;
    path[kBookmarkPathBufferSize - 1] = '\0';
    // This open only tells Lost from Read; the file is closed again, and ParseOutlineFile opens it
    // afresh, still returning Read if that second open fails.
    FilePtr file(std::fopen(path, "r"));
    if (!file)
        return OutlineState::Lost;
    file.reset();
    ParseOutlineFile(path, items);
    return OutlineState::Read;
}

int ParseOutlineFile(const std::string &path, std::vector<BookmarkItem> &items)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file)
        return 0;
    char piece[kLinePieceSize + 1];
    // fgets reads at most 4095 characters at a time, so a longer line arrives in pieces and each
    // piece becomes an item of its own; lines empty after removing line ends are skipped.
    while (std::fgets(piece, sizeof piece, file.get())) {
        const std::string line = WithoutLineEnds(piece);
        if (!line.empty())
            items.push_back(ParseOutlineLine(line));
    }
    // The count includes any items that were already in the list.
    return int(items.size());
}

bool AppendBookmarkTree(EngineHandle handle, const std::string &folder, const std::string &baseName, int first,
                        int last)
{
    std::vector<BookmarkItem> items;
    const OutlineState outline = ReadDocumentOutline(handle, items);
    // The script and the page's end are written even without an outline, so pg_bmark.htm is always
    // closed; an Absent outline counts as success.
    std::string text = BookmarkTreeScript(items, baseName, first);
    text += "</script><script>initializeDocument()</script></head>\n"
            "<body bgcolor=white  style=\"border-right: 2 solid #CCCCCC\">\n</body>\n</html>";
    const bool written = WriteText(InFolder(folder, "pg_bmark.htm"), OutputMode::Append, text);
    return written && outline != OutlineState::Lost;
}

int FinishCharterPage(const std::string &folder, const std::string &baseName, int width, int height)
{
    namespace quillon = settings::config::QUILLON;
    // Both offsets are read before the switch is checked, so this happens even when framing is
    // off.
    const int extraWidth = settings::ReadAndWriteBack(quillon::XTableOffset);
    const int extraHeight = settings::ReadAndWriteBack(quillon::YTableOffset);
    if (settings::Read(settings::profile::QUILLON::ForCharter) == 0)
        return 0;

    const std::string continuousPage = InFolder(folder, "index.htm");
    // The framed page lies beside the folder: folder "out/site/" gives "out/site.html".
    const std::string framedPage = WithoutTrailingSlashes(folder) + ".html";
    // The continuous page goes only once its copy is safe.
    if (!CopyToOutputFile(continuousPage, framedPage))
        return 1;
    std::error_code error;
    std::filesystem::remove(continuousPage, error);

    const std::string bodyStart = "<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#ffffff\">";
    std::string headLines = PageHeadLines();
    headLines.pop_back(); // the comment's own line end stays
    // The framed page lies one level above the images, so its first image is looked up under the
    // base name's folder.
    ReplaceInFile(framedPage, "pg_0001.jpg", baseName + "/pg_0001.jpg");
    ReplaceInFile(framedPage, bodyStart,
                  CharterTableStart(int64_t(width) + extraWidth + 200, int64_t(height) + extraHeight + 50));
    ReplaceInFile(framedPage, "</body>", "\n</td>\n</tr>\n</table>\n</body>");
    ReplaceInFile(framedPage, TitleElement("pg_0001"), TitleElement(baseName));
    ReplaceInFile(framedPage, headLines, "");
    // Each ReplaceInFile reads and writes the whole file again; a pattern that is not found leaves
    // the file untouched.
    return 1;
}

void ReplaceInFile(const std::string &path, std::string_view oldText, std::string_view newText)
{
    // Edited in place, so never through a link planted at the name.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // O_NONBLOCK keeps a FIFO at the name from blocking the open before fstat turns away anything
    // that is not a regular file.
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    FilePtr file(::fdopen(fd.get(), "r+b"));
    if (!file)
        return;
    // The FILE now owns the descriptor; if fdopen fails, UniqueFd still closes it.
    fd.Release();
    std::string text;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
        text.append(chunk, got);
    if (std::ferror(file.get()))
        return; // a file read only in part must not be cut down to that part
    const std::string replaced = ReplaceAll(text, oldText, newText);
    if (replaced == text)
        return;
    // The new text is written from the start; when it is longer, the file grows, and when it is
    // shorter, ftruncate cuts off the rest of the old text.
    std::rewind(file.get());
    std::fwrite(replaced.data(), 1, replaced.size(), file.get());
    std::fflush(file.get());
    // Drop what is left of the old text beyond the new end.
    [[maybe_unused]] const int ignored = ::ftruncate(::fileno(file.get()), off_t(replaced.size()));
}

} // namespace lumora::site
