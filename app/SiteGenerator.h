#pragma once
// The small web site around a converted PDF's page files: the frameset start
// page index.htm, the home link appended to the page index pg_index.htm, the
// bookmark tree appended to pg_bmark.htm, and the framing of a continuous
// page. The site pages pg_nav.htm, pg_index.htm and pg_bmark.htm start out as
// templates that the job copies into the output folder first; the writers
// here only add to them. Each writer returns false when its file could not be
// written completely; the job counts that against the file and goes on.
//
// Page numbers inside the site count from the first converted page: PDF page
// p of the range first..last is site page p - first + 1, file pg_%04d.htm.
#include "engine/PageHead.h"
#include "lumora_engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora::site {

// One outline entry read back from the outline file.
struct BookmarkItem {
    int level = 0;     // leading tabs of its line; 0 for a top-level entry
    std::string title; // with '"', '<' and '>' as character references
    int page = 0;      // PDF page number
};

// Writes folder/index.htm, the frameset of navigation bar, page index and the
// first page, with the script variables firstpage (1) and lastpage (the
// number of pages converted), in the document's language and with its
// description.
bool WriteFrameset(const std::string &folder, const std::string &baseName, int first, int last,
                   const DocumentTraits &document = {});

// Appends a link to the stored home page to folder/pg_index.htm when the
// home link is switched on and an address is stored (true when it is not).
bool AppendHomeLink(const std::string &folder);

// What became of a document's outline.
enum class OutlineState {
    Absent, // the document has none
    Read,
    Lost, // it has one, but its file could not be written or read back
};

// Reads the document's outline into items (appending), through the outline
// file the engine writes for it.
OutlineState ReadDocumentOutline(EngineHandle handle, std::vector<BookmarkItem> &items);

// Reads the items of an outline file (appending); returns the number of
// items in the list, 0 when the file cannot be opened.
int ParseOutlineFile(const std::string &path, std::vector<BookmarkItem> &items);

// The script lines that build the bookmark tree of the items, ending in a
// line feed: the root folder named after the PDF, then one folder or leaf
// per item linked to its site page.
std::string BookmarkTreeScript(const std::vector<BookmarkItem> &items, const std::string &baseName, int first);

// Appends the bookmark tree's script and the page's end to folder/pg_bmark.htm.
// False when the tree lacks the document's bookmarks (their outline file was
// lost) or the page could not be written: the site is then incomplete.
bool AppendBookmarkTree(EngineHandle handle, const std::string &folder, const std::string &baseName, int first,
                        int last);

// Turns folder/index.htm, the continuous page, into folder + ".html", a page
// framed in a centred table, when the profile value QUILLON/ForCharter is set.
// width and height are the last converted page's. Returns 1 when it ran, 0
// when ForCharter is 0.
int FinishCharterPage(const std::string &folder, const std::string &baseName, int width, int height);

// Replaces every occurrence of oldText by newText in the file, left to right,
// without rescanning inserted text; bytes are kept unchanged. Does nothing
// when the file cannot be opened for reading and writing.
void ReplaceInFile(const std::string &path, std::string_view oldText, std::string_view newText);

// The script text a title lands in as a double-quoted string: backslashes
// doubled, so that no title can end the string or escape a character.
std::string EscapeForScriptString(std::string_view text);

} // namespace lumora::site
