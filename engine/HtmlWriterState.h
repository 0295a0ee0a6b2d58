#pragma once
// What the HTML page writer carries from page to page of one input file: the
// font class table, continuous-page mode, the page offsets, the pages its
// site holds and where its messages go. The conversion job makes one for
// each file and hands it to the page finisher, whose thread alone uses it
// while pages are in flight; PDF_ConvertToHtmlFile writes each page with a
// state of its own.
#include "engine/PageHead.h"
#include "surface/PageBlocks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The fields that decide whether two text blocks share a CSS class. Faces
// compare case-sensitively.
struct FontStyle {
    int32_t size = 0;
    std::string face;
    uint32_t colour = 0;
    int32_t italic = 0;
    int32_t bold = 0;

    static FontStyle Of(const TextBlock &text);
    bool operator==(const FontStyle &) const = default;
    // Whether the block is in this style; as Of(text) == *this, without
    // copying the face (it runs for every text block of a page).
    bool Matches(const TextBlock &text) const;
};

// Whether two blocks are in the same style.
bool SameFontStyle(const TextBlock &a, const TextBlock &b);

// A block's face name; empty for none.
std::string_view FaceOf(const TextBlock &text);

// A block's UTF-16 units as bytes, in the block; empty for none.
std::string_view UnitsOf(const TextBlock &text);

// Whether a block repeats another on the very spot (simulated bold).
bool SameSpotAndText(const TextBlock &a, const TextBlock &b);

// Characters further apart than this share of the font size count as
// separated words.
inline constexpr double kWordGapShare = 0.15;

// The font styles in the order they were first met; a style's position N is
// its class "ftN".
class FontClassTable {
public:
    // The class of the block's style, or -1 when the table lacks it.
    int Find(const TextBlock &text) const;
    // The class of the block's style, added at the end when new.
    int Add(const TextBlock &text);
    void Clear() { styles_.clear(); }
    const std::vector<FontStyle> &Styles() const { return styles_; }

private:
    std::vector<FontStyle> styles_;
};

// The stored settings a page is written with.
struct PageWriterSettings {
    uint32_t background = 0x00FFFFFF; // of the picture and the page
    int jpegQuality = 75;             // used only when 1 to 100, else the encoder's 75
    bool grayscale = false;
    bool removePictures = false; // continuous-page mode only
    bool checkSpaces = true;     // a space between separated characters
    int charSpaces = 50;         // largest step within one span; 0: one span per character

    // Read from the settings store afresh.
    static PageWriterSettings Read();
};

// The PDF pages a file's site holds: page `first` is written as pg_0001 and
// the pages after it follow in order. A go-to link leads to a page file
// only for a page within these.
struct SitePages {
    int32_t first = 1;
    int32_t last = INT32_MAX;

    // The number of the page file that holds the PDF page; nothing for a
    // page outside the site.
    std::optional<int32_t> FileNumberOf(int32_t pdfPage) const;
};

// Where the writer's messages to the user ("Create file error [...]!") go.
using MessageSink = std::function<void(const std::string &message)>;

struct HtmlWriterState {
    // Emptied at the start of each page unless the mode is continuous.
    FontClassTable fontClasses;
    // On: every page is appended to "index.htm" in the page's folder, the
    // class numbers hold for the whole file, and the pages stand one below
    // the other.
    bool continuousPageMode = false;
    // Added to every left and top the page writes; in continuous-page mode
    // each page adds its height + 10 to the vertical offset.
    int32_t pageOffsetX = 0;
    int32_t pageOffsetY = 0;
    // The pages this file's site holds; every page unless a range was given.
    SitePages sitePages;
    // The document's language and description, for every page's head.
    DocumentTraits document;
    // Whether the page's folder holds the site's icon, which the page then
    // names as its own.
    bool siteHoldsIcon = false;
    // Without a sink the messages go to standard error.
    MessageSink messages;

    void Report(const std::string &message) const;
};

} // namespace lumora
