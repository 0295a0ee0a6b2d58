// The HTML page writer: PDF_ConvertToHtmlFile and the page file it writes.
#include "engine/HtmlPageWriter.h"

#include "common/AsciiText.h"
#include "common/OutputFile.h"
#include "engine/EngineHandle.h"
#include "engine/LibraryData.h"
#include "engine/PageHead.h"
#include "engine/PagePicture.h"
#include "engine/TurnedText.h"
#include "settings/SettingsStore.h"
#include "surface/Dib.h"
#include "surface/FontNameMapping.h"
#include "surface/PageBlocks.h"
#include "surface/TextEncoding.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace lumora {

namespace {

constexpr const char *kContinuousPageName = "index.htm";
constexpr const char *kPictureExtension = ".jpg";
constexpr std::string_view kGoToPrefix = "actionGoTo:";
constexpr std::string_view kUriPrefix = "actionURI:";
// Pages of one continuous file stand this far apart.
constexpr int32_t kContinuousPageGap = 10;

// ---- Page template pieces, written unchanged

constexpr const char *kLinkStyles = "<style>\n<!-- \nselect {font-size:12px;}\n"
                                    "A:link {text-decoration: none; color: blue}\n"
                                    "A:visited {text-decoration: none; color: purple}\n"
                                    "A:active {text-decoration: red}\n"
                                    "A:hover {text-decoration: underline; color:red}\n-->\n</style>\n";

constexpr const char *kErrorSilencer = "<script TYPE=\"text/javascript\"> \n<!-- hide \nfunction killerrors()\n{ \n"
                                       "return true; \n} \nwindow.onerror = killerrors; \n// --> \n</script>\n";

constexpr const char *kFontClassesStart = "<style type=\"text/css\">\n<!--\n";

// What every element of the turned text shares: transparent over the painted
// text, yet found, selected and copied as text (which visibility:hidden or
// display:none would prevent), and never wrapped.
// Letter spacing beyond this share of the font size says that the browser's
// face is not the PDF's, not how to space the letters.
constexpr double kMostLetterSpacing = 0.25;

bool IsBlank(const TextBlock &text)
{
    const std::string_view units = UnitsOf(text);
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        if (units[i] != ' ' || units[i + 1] != 0)
            return false;
    return true;
}

// The plain text of markup AppendHtmlText wrote.
std::string PlainText(std::string_view html)
{
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    std::string plain;
    plain.reserve(html.size());
    for (size_t at = 0; at < html.size(); ++at) {
        if (html[at] == '&') {
            if (html.compare(at, 8, "&frac12;") == 0) {
                plain += "\u00BD";
                at += 7;
                continue;
            }
            const auto reference = std::find_if(std::begin(kReferences), std::end(kReferences), [&](const auto &r) {
                return html.compare(at, r.first.size(), r.first) == 0;
            });
            if (reference != std::end(kReferences)) {
                plain.push_back(reference->second);
                at += reference->first.size() - 1;
                continue;
            }
        }
        plain.push_back(html[at]);
    }
    return plain;
}

// A span's text as written, with the extent of its letters: the browser
// drops the spaces a span starts or ends with, and with them their width.
struct SpanText {
    std::string html;
    int64_t end = INT64_MIN;            // where its last character ends
    std::optional<int64_t> left, right; // of its characters other than spaces

    void Extend(const TextBlock &text)
    {
        end = std::max(end, int64_t(text.x) + std::max(0, text.advance));
        if (IsBlank(text))
            return;
        if (!left)
            left = text.x;
        right = std::max(right.value_or(text.x), int64_t(text.x) + std::max(0, text.advance));
    }
    // The plain text without the blanks it starts or ends with.
    std::string Letters() const
    {
        constexpr const char *kBlanks = " \t\r\n\f";
        const size_t first = html.find_first_not_of(kBlanks);
        if (first == std::string::npos)
            return {};
        return PlainText(std::string_view(html).substr(first, html.find_last_not_of(kBlanks) + 1 - first));
    }
};

// The characters of UTF-8 text: the bytes that start one.
size_t CodePointCount(std::string_view utf8)
{
    return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

constexpr const char *kTurnedTextClass = ".turned{position:absolute;color:transparent;white-space:nowrap}\n";

// A double click scrolls the page down a pixel every 10 milliseconds until
// the end; a mouse press stops it.
constexpr const char *kAutoScroll = "\n<script TYPE=\"text/javascript\">\nvar currentpos,timer; \n"
                                    "function initialize() \n{ \ntimer=setInterval(\"scrollwindow()\",10);\n} \n"
                                    "function sc(){\nclearInterval(timer); \n}\nfunction scrollwindow() \n{ \n"
                                    "currentpos=document.body.scrollTop; \nwindow.scroll(0,++currentpos); \n"
                                    "if (currentpos != document.body.scrollTop) \nsc();\n} \n"
                                    "document.onmousedown=sc\ndocument.ondblclick=initialize\n</script>\n";

// The page takes the zoom percentage that the frameset's top frame keeps.
constexpr const char *kFrameZoom = "<script TYPE=\"text/javascript\">\n"
                                   "\t\t\tvar currentZoom = parent.ltop.currentZoom;\n"
                                   "\t\t\tif(currentZoom != undefined)\n"
                                   "\t\t\t\tdocument.body.style.zoom=currentZoom/100;\n"
                                   "\t\t\t</script>\n";

constexpr const char *kDocumentEnd = "</body>\n</html>";

void AppendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string &out, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length > 0) {
        const size_t start = out.size();
        out.resize(start + size_t(length) + 1);
        std::vsnprintf(out.data() + start, size_t(length) + 1, format, arguments);
        out.resize(start + size_t(length));
    }
    va_end(arguments);
}

bool IsUprightText(const PageBlock *block)
{
    return block && block->blockType == PAGE_BLOCK_TEXT && block->text && block->text->orientation == 0;
}

// The top of a run's line box as the page places it.
int64_t RunTop(const TextBlock &text) { return int64_t(text.y) - text.size + 2; }

// A number with at most `places` decimals (trailing zeros left out), written
// the same whatever the locale says of decimal points.
std::string DecimalText(double value, int places)
{
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const auto scaled = int64_t(std::llround(value * double(scale)));
    std::string text = scaled < 0 ? "-" : "";
    const uint64_t magnitude = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    text += std::to_string(magnitude / uint64_t(scale));
    std::string fraction = std::to_string(magnitude % uint64_t(scale));
    fraction.insert(0, size_t(places) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

// ---- Paths of one page: D/N.E gives the picture D/N.jpg

struct PagePaths {
    std::filesystem::path directory;
    std::string baseName;
    std::string extension;

    explicit PagePaths(const std::string &htmlPath)
    {
        const std::filesystem::path path(htmlPath);
        directory = path.parent_path();
        baseName = path.stem().string();
        extension = path.extension().string();
    }
    std::string Picture() const { return (directory / (baseName + kPictureExtension)).string(); }
    std::string ContinuousPage() const { return (directory / kContinuousPageName).string(); }
};

// A span's top lies size - 2 pixels above the run's baseline. A browser puts
// the baseline below the top of the line box by the face's ascent plus half
// the leading, the line height less the face's ascent and descent; faces with
// a tall ascent, such as Latin Modern, would thus stand several pixels low.
// This line height puts the baseline where the run has it, whatever the
// face. Nothing when no font file can be found for the face.
std::optional<int32_t> BaselineLineHeight(const FontStyle &style)
{
    const auto face = SharedFontFaces().Find(style.face, style.bold != 0, (style.italic & 0xFF) != 0, kDefaultCharSet);
    if (!face || style.size <= 0)
        return std::nullopt;
    const double baseline = double(style.size) - 2;
    const double lineHeight = 2 * baseline - (face->ascentPerEm - face->descentPerEm) * style.size;
    return int32_t(std::lround(std::max(0.0, lineHeight)));
}

// ---- Preparing the page object

// Image blocks leave the list; lines, polygons and clips are emptied in
// place, so they still part the text runs around them.
void ConsumePictureBlocks(PageObject &page)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < page.blockCount; ++i) {
        PageBlock *block = page.blocks[i];
        if (block && block->blockType == PAGE_BLOCK_IMAGE) {
            ReleaseBlockPayload(*block);
            std::free(block);
            continue;
        }
        if (block && block->blockType != PAGE_BLOCK_TEXT)
            ReleaseBlockPayload(*block);
        page.blocks[kept++] = block;
    }
    page.blockCount = kept;
}

void CollectFontClasses(const PageObject &page, FontClassTable &classes)
{
    for (int32_t i = 0; i < page.blockCount; ++i)
        if (IsUprightText(page.blocks[i]))
            classes.Add(*page.blocks[i]->text);
}

// ---- Escaping

std::string EscapeAttribute(std::string_view text) { return EscapeMarkup(std::string(text), true); }

// A file name as a relative address: the characters that would start a
// query or fragment, or an escape, are percent-encoded.
std::string FileNameAddress(std::string_view name)
{
    std::string address;
    for (const char c : name) {
        if (c == '%' || c == '#' || c == '?')
            AppendFormat(address, "%%%02X", unsigned(uint8_t(c)));
        else
            address.push_back(c);
    }
    return EscapeAttribute(address);
}

// Browsers ignore control characters and blanks inside a scheme and compare
// it without regard to case, so the check does the same.
bool RunsScript(std::string_view target)
{
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme;
    for (const char c : target.substr(0, colon))
        if (uint8_t(c) > ' ')
            scheme.push_back(AsciiLower(c));
    return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

std::string WithoutEvery(std::string text, std::string_view piece)
{
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
    return text;
}

// The decimal number an action text carries after its prefix, as C's atoi
// reads it, kept within 32 bits.
int32_t PageNumberAfter(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return LeadingDecimalNumber(text, NumberOverflow::Clamp).value_or(0);
}

// ---- The page document

class PageDocument {
public:
    PageDocument(const HtmlWriterState &writer, const PageObject &page, const HtmLink *links, const PagePaths &paths,
                 const std::string &jpegPath, const PageWriterSettings &settings)
        : writer_(writer), page_(page), links_(links), paths_(paths), jpegPath_(jpegPath), settings_(settings),
          classes_(writer.fontClasses)
    {}

    std::string Compose()
    {
        out_ = PageHeadLines();
        out_ += HeadStart("\n", writer_.document.language);
        out_ += ViewportMeta(ClampToInt32(int64_t(writer_.pageOffsetX) + page_.width), "\n");
        out_ += TitleElement(paths_.baseName);
        out_ += "\n";
        out_ += DescriptionMetaOfMarkup(Description(), "\n");
        if (writer_.siteHoldsIcon)
            out_ += IconLink() + "\n";
        out_ += "\n";
        out_ += kLinkStyles;
        out_ += kErrorSilencer;
        WriteFontClasses();
        AppendFormat(out_,
                     "-->\n</style>\n</head>\n<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#%02x%02x%02x\">\n",
                     RedOf(settings_.background), GreenOf(settings_.background), BlueOf(settings_.background));
        out_ += kAutoScroll;
        WritePicture();
        WriteTextSpans();
        WriteLinkLayer();
        if (!writer_.continuousPageMode)
            out_ += kFrameZoom;
        out_ += kDocumentEnd;
        return std::move(out_);
    }

private:
    void WriteFontClasses()
    {
        out_ += kFontClassesStart;
        const auto &styles = classes_.Styles();
        for (size_t n = 0; n < styles.size(); ++n) {
            const FontStyle &style = styles[n];
            AppendFormat(out_, ".ft%zu{font-style:%s;font-weight:%s;font-size:%dpx;font-family:%s;color:#%02x%02x%02x;",
                         n, style.italic ? "italic" : "normal", style.bold ? "bold" : "normal", style.size,
                         CssFaceName(style.face).c_str(), RedOf(style.colour), GreenOf(style.colour),
                         BlueOf(style.colour));
            if (const auto lineHeight = BaselineLineHeight(style))
                AppendFormat(out_, "line-height:%dpx;", *lineHeight);
            out_ += "}\n";
        }
        if (HasTurnedText(page_))
            out_ += kTurnedTextClass;
    }

    // Links are written only on single pages: the page files they lead to do
    // not outlive a continuous conversion.
    bool WritesLinks() const { return links_ && links_->count > 0 && links_->entries && !writer_.continuousPageMode; }

    std::string TargetOf(const HtmLinkEntry &link) const
    {
        return EscapeAttribute(LinkTarget(link.actionText ? link.actionText : "", paths_.extension, writer_.sitePages));
    }

    void WritePicture()
    {
        const bool continuous = writer_.continuousPageMode;
        if (continuous && settings_.removePictures)
            return;
        const std::string picture = FileNameAddress(std::filesystem::path(jpegPath_).filename().string());
        if (!WritesLinks()) {
            AppendFormat(out_,
                         "<div style=\"position:absolute;top:%d;left:%d\"><img width=\"%d\" height=\"%d\" src=\"%s\" "
                         "ALT=\"\"></div>\n",
                         writer_.pageOffsetY, writer_.pageOffsetX, page_.width, page_.height, picture.c_str());
            return;
        }
        AppendFormat(out_, "<div style=\"position:absolute;top:%d;left:%d\"><map name=\"FPMap0\">\n",
                     writer_.pageOffsetY, writer_.pageOffsetX);
        for (int32_t i = 0; i < links_->count; ++i) {
            const HtmLinkEntry &link = links_->entries[i];
            const std::string target = TargetOf(link);
            AppendFormat(out_, "<area href=\"%s\" shape=\"rect\" coords=\"%d,%d,%d,%d\" alt=\"%s\">\n", target.c_str(),
                         link.left, link.top, link.right, link.bottom, LinkName(link).c_str());
        }
        out_ += "</map>\n";
        AppendFormat(out_, "<img width=\"%d\" height=\"%d\" src=\"%s\" ALT=\"\" usemap=\"#FPMap0\"></div>\n",
                     page_.width, page_.height, picture.c_str());
    }

    // The text spans lie above the picture, so a click on a link's text
    // would reach the span and never the image map below it. Every link
    // rectangle therefore gets a transparent anchor above the text as well,
    // with the map's target; a link that leads nowhere gets none, so that
    // its text can still be selected.
    void WriteLinkLayer()
    {
        if (!WritesLinks())
            return;
        for (int32_t i = 0; i < links_->count; ++i) {
            const HtmLinkEntry &link = links_->entries[i];
            const std::string target = TargetOf(link);
            const int64_t width = int64_t(link.right) - link.left;
            const int64_t height = int64_t(link.bottom) - link.top;
            if (target.empty() || width <= 0 || height <= 0)
                continue;
            AppendFormat(out_,
                         "<a href=\"%s\" style=\"position:absolute;top:%dpx;left:%dpx;width:%dpx;height:%dpx\" "
                         "aria-label=\"%s\"></a>\n",
                         target.c_str(), ClampToInt32(int64_t(writer_.pageOffsetY) + link.top),
                         ClampToInt32(int64_t(writer_.pageOffsetX) + link.left), ClampToInt32(width),
                         ClampToInt32(height), LinkName(link).c_str());
        }
    }

    // What a screen reader or a search engine is told a link is, escaped as
    // an attribute: the text under it, else the page it leads to, else its
    // address. Neither map areas nor the transparent anchors have text of
    // their own.
    std::string LinkName(const HtmLinkEntry &link) const
    {
        std::string name = TextUnder(link);
        if (!name.empty())
            return name;
        const std::string_view action = link.actionText ? link.actionText : "";
        if (action.starts_with(kGoToPrefix))
            return "page " + std::to_string(PageNumberAfter(action.substr(kGoToPrefix.size())));
        return TargetOf(link);
    }

    // What the page says it is about, escaped as an attribute: the
    // document's subject or title, else the words the page begins with. A
    // page without either says nothing.
    std::string Description() const
    {
        if (!writer_.document.description.empty())
            return EscapeAttribute(writer_.document.description);
        return CutAtWord(UprightText([](const TextBlock &) { return true; }, kLongestDescription), kLongestDescription);
    }

    // The upright text whose middle lies within the link's rectangle.
    std::string TextUnder(const HtmLinkEntry &link) const
    {
        return UprightText([&link](const TextBlock &run) {
            const int64_t middleX = int64_t(run.x) + std::max(0, run.advance) / 2;
            const int64_t middleY = int64_t(run.y) - run.size / 2;
            return middleX >= link.left && middleX <= link.right && middleY >= link.top && middleY <= link.bottom;
        });
    }

    // The upright runs that `takes` accepts, in the page's order, escaped,
    // with a space where runs stand apart or change lines; no more once the
    // text holds `enough` bytes.
    template <typename Takes>
    std::string UprightText(const Takes &takes, size_t enough = std::string::npos) const
    {
        std::string text;
        const TextBlock *previous = nullptr;
        for (int32_t i = 0; i < page_.blockCount && text.size() <= enough; ++i) {
            if (!IsUprightText(page_.blocks[i]) || !takes(*page_.blocks[i]->text))
                continue;
            const TextBlock &run = *page_.blocks[i]->text;
            if (previous && StandsApart(*previous, run) && !text.empty() && text.back() != ' ')
                text.push_back(' ');
            AppendHtmlText(run.text, run.count, text);
            previous = &run;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    }

    // Escaped text cut to at most `longest` bytes: at the last space that
    // fits, else inside the word, but never within a character or a
    // character reference.
    static std::string CutAtWord(std::string text, size_t longest)
    {
        if (text.size() <= longest)
            return text;
        size_t cut = text.rfind(' ', longest);
        if (cut == std::string::npos || cut == 0) {
            cut = longest;
            while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
                --cut;
            const size_t reference = text.rfind('&', cut);
            if (reference != std::string::npos && text.find(';', reference) >= cut)
                cut = reference;
        }
        text.resize(cut);
        return text;
    }

    static bool StandsApart(const TextBlock &previous, const TextBlock &next)
    {
        const int64_t gap = int64_t(next.x) - previous.x - previous.advance;
        return next.y != previous.y || double(gap) > kWordGapShare * previous.size;
    }

    // The last run written, across all spans of the page: a span's first
    // character gets a leading space when it stands well apart from it.
    struct WrittenRun {
        int32_t x = 0;
        int32_t y = 0;
        int32_t advance = 0;
        int32_t size = 0;
        std::string_view units; // the UTF-16 bytes, in the page's block

        bool SameSpotAndText(const TextBlock &text) const
        {
            return text.x == x && text.y == y && units == UnitsOf(text);
        }
    };

    // A character drawn twice on the same spot (simulated bold) is written once.
    // Adds the run's characters to the span.
    void Emit(const TextBlock &current, SpanText &span)
    {
        span.Extend(current);
        if (previous_.SameSpotAndText(current))
            return;
        const int64_t gap = int64_t(current.x) - previous_.x - previous_.advance;
        const bool separated = previous_.size != 0 && double(gap) > kWordGapShare * previous_.size;
        previous_ = WrittenRun{current.x, current.y, current.advance, current.size, UnitsOf(current)};
        if (settings_.checkSpaces && separated)
            span.html.push_back(' ');
        AppendHtmlText(current.text, current.count, span.html);
    }

    // Whether the run after `current` continues its span: the same line
    // (tops less than a font size apart), a small step to the right, and the
    // same style. Bold and italic count as well: a word set in italic or bold
    // amid its line (the font table gives CMTI10 and CMR10 the same face,
    // italic or not) would otherwise take the line's style.
    // A copy drawn on the very spot (simulated bold) is passed over within
    // the span: ending the span there would start the next span at the
    // copy's place and write the following characters over the first ones.
    bool Continues(const TextBlock &current, int32_t nextIndex) const
    {
        if (settings_.charSpaces == 0 || nextIndex >= page_.blockCount)
            return false;
        const PageBlock *block = page_.blocks[nextIndex];
        if (!IsUprightText(block))
            return false;
        const TextBlock &next = *block->text;
        if (SameSpotAndText(next, current))
            return true;
        const int64_t step = int64_t(next.x) - current.x;
        if (step <= 0 || step > settings_.charSpaces)
            return false;
        if (!SameFontStyle(next, current))
            return false;
        const int64_t topDistance = std::abs(RunTop(next) - RunTop(current));
        return topDistance < std::max(next.size, current.size);
    }

    // Turned runs are written where they stand among the upright ones, so
    // that a reader copying the page or a search engine gets the page's text
    // in the order it was drawn.
    void WriteTextSpans()
    {
        previous_ = WrittenRun{};
        for (int32_t i = 0; i < page_.blockCount; ++i) {
            if (IsTurnedText(page_.blocks[i])) {
                const TurnedRun run = TurnedRunAt(page_, i, settings_);
                WriteTurnedRun(run);
                i = run.lastIndex;
                continue;
            }
            if (!IsUprightText(page_.blocks[i]))
                continue;
            const TextBlock *first = page_.blocks[i]->text;
            const TextBlock *current = first;
            SpanText span;
            Emit(*current, span);
            while (Continues(*current, i + 1)) {
                ++i;
                current = page_.blocks[i]->text;
                Emit(*current, span);
            }
            AppendFormat(out_, "<div style=\"position:absolute;top:%d;left:%d%s\"><span class=\"ft%d\">",
                         ClampToInt32(writer_.pageOffsetY + RunTop(*first)),
                         ClampToInt32(int64_t(writer_.pageOffsetX) + first->x),
                         LineWidthStyle(*first, span, span.end - first->x).c_str(), classes_.Find(*first));
            out_ += span.html;
            out_ += "</span></div>\n";
        }
    }

    // A turned run lies where the upright span of its text would, turned
    // about its baseline's origin by its escapement onto the painted text
    // and widened along the baseline to cover it, so that a selection shows
    // over the painted words.
    void WriteTurnedRun(const TurnedRun &run)
    {
        if (run.html.find_first_not_of(' ') == std::string::npos)
            return;
        const TextBlock &first = *run.first;
        FontStyle style = FontStyle::Of(first);
        style.face = BrowserFace(first);
        AppendFormat(out_,
                     "<span class=\"turned\" style=\"top:%dpx;left:%dpx;font-style:%s;font-weight:%s;font-size:%dpx;"
                     "font-family:%s;",
                     ClampToInt32(writer_.pageOffsetY + RunTop(first)),
                     ClampToInt32(int64_t(writer_.pageOffsetX) + first.x), style.italic ? "italic" : "normal",
                     style.bold ? "bold" : "normal", style.size, CssFaceName(style.face).c_str());
        if (const auto lineHeight = BaselineLineHeight(style))
            AppendFormat(out_, "line-height:%dpx;", *lineHeight);
        AppendFormat(out_, "transform-origin:0 %dpx;transform:rotate(%sdeg)", ClampToInt32(int64_t(first.size) - 2),
                     DecimalText(-first.orientation / 10.0, 1).c_str());
        if (const auto stretch = run.Stretch(); stretch && DecimalText(*stretch, 3) != "1")
            AppendFormat(out_, " scaleX(%s)", DecimalText(*stretch, 3).c_str());
        out_ += "\">";
        out_ += run.html;
        out_ += "</span>\n";
    }

    // A span of several words is given the width its line has in the PDF,
    // and its word gaps are stretched to fill it: a face a little narrower
    // than the PDF's, or a line the PDF justified, then still ends where the
    // PDF's line ends, and a second column within the span starts where it
    // should. A line wider than that is never broken. Gaps cannot shrink and
    // a single word has none, so a span the browser's face sets wider than
    // the PDF's line, or a word narrower or wider than the PDF's, has its
    // letters moved closer or apart instead: a link's underline in the
    // picture then ends where its text ends.
    static std::string LineWidthStyle(const TextBlock &first, const SpanText &span, int64_t width)
    {
        const size_t firstLetter = span.html.find_first_not_of(' ');
        if (width <= 0 || firstLetter == std::string::npos)
            return {};
        std::string style;
        if (span.html.find(' ', firstLetter) != std::string::npos)
            AppendFormat(style, ";width:%dpx;white-space:nowrap;text-align-last:justify", ClampToInt32(width));
        if (const auto spacing = LetterSpacing(first, span))
            AppendFormat(style, ";letter-spacing:%spx", DecimalText(*spacing, 2).c_str());
        return style;
    }

    // The spacing that makes the browser set the span's letters as wide as
    // the PDF does, when it is a pixel or more off (too narrow only for a
    // single word: word gaps widen by themselves) and the face measured is
    // plausibly the one the browser uses.
    static std::optional<double> LetterSpacing(const TextBlock &first, const SpanText &span)
    {
        const std::string letters = span.Letters();
        const size_t characters = CodePointCount(letters);
        if (characters < 2 || !span.left || !span.right)
            return std::nullopt;
        const bool words = letters.find(' ') != std::string::npos;
        const double width = double(*span.right - *span.left);
        const double natural = BrowserWidth(first, letters);
        if (natural <= 0)
            return std::nullopt;
        const double missing = width - natural;
        if (std::abs(missing) < 1 || (words && missing > 0))
            return std::nullopt;
        // The last letter's spacing falls after its ink.
        const double spacing = missing / double(characters - 1);
        if (std::abs(spacing) > kMostLetterSpacing * first.size)
            return std::nullopt;
        return spacing;
    }
    const HtmlWriterState &writer_;
    const PageObject &page_;
    const HtmLink *links_;
    const PagePaths &paths_;
    const std::string &jpegPath_;
    const PageWriterSettings &settings_;
    const FontClassTable &classes_;
    WrittenRun previous_;
    std::string out_;
};

// ---- Files

void ReportCreateFileError(const HtmlWriterState &writer, const std::string &htmlPath)
{
    writer.Report("Create file error [" + htmlPath + "]!");
}

bool ReplaceFile(const HtmlWriterState &writer, const std::string &path, const std::string &content,
                 const std::string &htmlPath)
{
    FilePtr file = OpenOutputStream(path, OutputMode::Replace);
    if (!file) {
        ReportCreateFileError(writer, htmlPath);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    return std::fclose(file.release()) == 0 && written;
}

// A page that cannot be appended completely is taken back again, so that the
// pages before it stay as they were.
bool AppendToFile(const HtmlWriterState &writer, const std::string &path, const std::string &content,
                  const std::string &htmlPath)
{
    FilePtr file = OpenOutputStream(path, OutputMode::Append);
    if (!file) {
        ReportCreateFileError(writer, htmlPath);
        return false;
    }
    const off_t before = (std::fseek(file.get(), 0, SEEK_END) == 0) ? ftello(file.get()) : -1;
    const bool written = before >= 0 && std::fwrite(content.data(), 1, content.size(), file.get()) == content.size() &&
                         std::fflush(file.get()) == 0;
    if (!written && before >= 0) {
        std::clearerr(file.get());
        [[maybe_unused]] const int ignored = ::ftruncate(::fileno(file.get()), before);
    }
    return std::fclose(file.release()) == 0 && written;
}

} // namespace

void AppendHtmlText(const uint8_t *units, int32_t count, std::string &spanText)
{
    const std::string converted = Utf16ToSystemCodePage(units, count);
    for (size_t i = 0; i < converted.size(); ++i) {
        const char c = converted[i];
        switch (c) {
        case '<': spanText += "&lt;"; break;
        case '>': spanText += "&gt;"; break;
        case '&': spanText += "&amp;"; break;
        case '"': spanText += "&quot;"; break;
        case '\0': break; // a text ends at a zero unit
        default:
            if (c == '\xC2' && i + 1 < converted.size() && converted[i + 1] == '\xBD') {
                spanText += "&frac12;";
                ++i;
            } else {
                spanText.push_back(c);
            }
        }
    }
}

std::string LinkTarget(std::string_view actionText, std::string_view htmlExtension, const SitePages &sitePages)
{
    std::string target;
    if (actionText.starts_with(kGoToPrefix)) {
        // A page left out of the site has no file; a link to it leads
        // nowhere rather than to a file holding another page.
        const auto fileNumber = sitePages.FileNumberOf(PageNumberAfter(actionText.substr(kGoToPrefix.size())));
        if (!fileNumber)
            return {};
        AppendFormat(target, "pg_%04d", *fileNumber);
        target += htmlExtension;
    } else if (actionText.starts_with(kUriPrefix)) {
        target = WithoutEvery(std::string(actionText), kUriPrefix);
    } else {
        target = actionText;
    }
    return RunsScript(target) ? std::string() : target;
}

std::string CssFaceName(std::string_view face)
{
    std::string safe;
    for (const char c : face) {
        const auto byte = uint8_t(c);
        if (byte < 0x20 || byte == 0x7F || std::strchr(";{}<>\"'\\", c))
            continue;
        safe.push_back(c);
    }
    return safe;
}

bool WritePagePicture(PageObject &page, const std::string &htmlPath, const PageWriterSettings &settings,
                      PictureCanvas &canvas)
{
    return PaintAndEncode(TakePictureOf(page, htmlPath, settings), canvas);
}

PagePicture TakePictureOf(PageObject &page, const std::string &htmlPath, const PageWriterSettings &settings)
{
    return TakePagePicture(page, PagePaths(htmlPath).Picture(), settings);
}

bool WritePageText(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                   const PageWriterSettings &settings)
{
    const bool written = WriteHtmlPage(writer, page, links, htmlPath, PagePaths(htmlPath).Picture(), settings);
    if (writer.continuousPageMode)
        writer.pageOffsetY = ClampToInt32(int64_t(writer.pageOffsetY) + page.height + kContinuousPageGap);
    return written;
}

bool ConvertToHtmlFile(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                       const PageWriterSettings &settings, PictureCanvas &canvas)
{
    const bool pictured = WritePagePicture(page, htmlPath, settings, canvas);
    // The text is worth having even when the picture failed.
    const bool written = WritePageText(writer, page, links, htmlPath, settings);
    return pictured && written;
}

bool WriteHtmlPage(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                   const std::string &jpegPath, const PageWriterSettings &settings)
{
    if (!writer.continuousPageMode)
        writer.fontClasses.Clear();
    ConsumePictureBlocks(page);
    CollectFontClasses(page, writer.fontClasses);
    const PagePaths paths(htmlPath);
    const std::string content = PageDocument(writer, page, links, paths, jpegPath, settings).Compose();
    if (writer.continuousPageMode)
        return AppendToFile(writer, paths.ContinuousPage(), content, htmlPath);
    return ReplaceFile(writer, htmlPath, content, htmlPath);
}

} // namespace lumora

using namespace lumora;

extern "C" PDF_EXPORT int32_t PDF_ConvertToHtmlFile(PageObject *pageObject, const HtmLink *links,
                                                    const char *htmlFileName)
{
    return Guarded<int32_t>(-1, [&]() -> int32_t {
        if (!pageObject || !htmlFileName || !*htmlFileName)
            return -1;
        // A caller of the C interface cannot set continuous-page mode or
        // offsets, so every page starts from a state of its own.
        HtmlWriterState writer;
        PictureCanvas canvas;
        return ConvertToHtmlFile(writer, *pageObject, links, htmlFileName, PageWriterSettings::Read(), canvas) ? 1 : -1;
    });
}
