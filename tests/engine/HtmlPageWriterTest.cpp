// The HTML page writer: page files, their pictures, the font classes, the
// text spans, the image map, continuous-page mode and the encoder.
#include "engine/HtmlPageWriter.h"
#include "engine/JpegEncoder.h"
#include "engine/LibraryData.h"
#include "engine/PageFinisher.h"
#include "engine/PageHead.h"
#include "engine/PagePicture.h"
#include "settings/ModulePath.h"
#include "settings/SettingsStore.h"
#include "support/PdfBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/FontNameMapping.h"
#include "surface/FontTestSupport.h"
#include "surface/ImageBlockSupport.h"
#include "surface/PageBlocks.h"
#include "surface/PlatformFont.h"
#include "surface/Region.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using test::ScopedEnvironment;

// ---- Building page objects by hand

enum class Kind { Text, Line, Image, Clip };

// One hand-built page item with defaults that make a black, upright, 20-pixel 'a' in the default
// face, advance 10. Each case sets only the fields it is about.
struct Item {
    int32_t x = 0;
    int32_t y = 0;
    std::u16string text = u"a";
    int32_t size = 20;
    // Horizontal distance the run's text covers. The writer compares it with the next run's
    // position to decide whether the runs touch, are a word apart or belong in separate spans.
    int32_t advance = 10;
    std::string face = "Arial";
    uint32_t colour = 0;
    int32_t bold = 0;
    int32_t italic = 0;
    // Tenths of a degree: 900 gives rotate(-90deg) up the page, 2711 gives rotate(-271.1deg). Any
    // nonzero value makes the run turned text, which gets no upright span and no font class.
    int32_t orientation = 0;
    Kind kind = Kind::Text; // anything but Text adds a small block of that kind instead
};

// Stores the run's text as the TextBlock expects it: UTF-16 code units, low byte first, then a
// zero byte. count is the number of code units, not bytes.
void AddText(PageObject &page, const Item &run)
{
    auto block = NewRecord<TextBlock>();
    ASSERT_TRUE(block);
    // Two bytes per code unit plus one zero byte, so u"Hi" takes 5 bytes. calloc zero-fills them,
    // which makes the last byte the terminator.
    const size_t bytes = run.text.size() * 2 + 1;
    block->text = static_cast<uint8_t *>(std::calloc(1, bytes));
    for (size_t i = 0; i < run.text.size(); ++i) {
        block->text[2 * i] = uint8_t(run.text[i]);
        block->text[2 * i + 1] = uint8_t(run.text[i] >> 8);
    }
    block->count = int32_t(run.text.size());
    // The block gets its own copy of the face name, so it does not depend on the Item outliving
    // it.
    block->face = strdup(run.face.c_str());
    block->x = run.x;
    block->y = run.y;
    block->size = run.size;
    block->advance = run.advance;
    block->colour = run.colour;
    block->bold = run.bold;
    block->italic = run.italic;
    block->orientation = run.orientation;
    // ASSERT_TRUE inside a void helper only returns from the helper. The calling test goes on, and
    // its later checks report the missing block.
    ASSERT_TRUE(AppendBlock(page, std::move(block)));
}

// A solid line block from (x1, y1) to (x2, y2) of the given width and colour, 0x00BBGGRR like
// every colour here.
void AddLine(PageObject &page, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, uint32_t colour)
{
    auto line = NewRecord<LineBlock>();
    *line = LineBlock{x1, y1, x2, y2, width, colour, LINE_STYLE_SOLID};
    ASSERT_TRUE(AppendBlock(page, std::move(line)));
}

// Copies the points into a malloc'd array owned by the block, with winding fill and a one-pixel
// outline, so a rectangle fills solidly.
void AddPolygon(PageObject &page, std::vector<PagePoint> points, uint32_t colour)
{
    auto polygon = NewRecord<PolygonBlock>();
    polygon->points = static_cast<PagePoint *>(std::malloc(points.size() * sizeof(PagePoint)));
    std::memcpy(polygon->points, points.data(), points.size() * sizeof(PagePoint));
    polygon->pointCount = int32_t(points.size());
    polygon->fillMode = FILL_MODE_WINDING;
    polygon->colour = colour;
    polygon->width = 1;
    ASSERT_TRUE(AppendBlock(page, std::move(polygon)));
}

// The corners clockwise from the top left: (0, 0, 20, 40) becomes (0,0), (20,0), (20,40), (0,40).
// right and bottom are the far edges, as in the rectangles given to the clip and link helpers.
void AddRectangle(PageObject &page, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    AddPolygon(page, {{left, top}, {right, top}, {right, bottom}, {left, bottom}}, colour);
}

// A 32-bit source image of one colour.
void AddImage(PageObject &page, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    // OneColourImage builds the whole image block; this helper only appends it, so the block's
    // ownership passes to the page.
    ASSERT_TRUE(AppendBlock(page, test::OneColourImage(x, y, width, height, colour)));
}

// Without a rectangle an empty ClipBlock pointer is appended. The picture test shows it stays a
// clip block with no region, which ends clipping. With a rectangle a one-rectangle region is
// converted into a clip block.
void AddClip(PageObject &page, std::optional<RegionRect> rect)
{
    if (!rect) {
        ASSERT_TRUE(AppendBlock(page, RecordPtr<ClipBlock>()));
        return;
    }
    RegionPtr region = MakeRectRegion(rect->left, rect->top, rect->right, rect->bottom);
    ASSERT_TRUE(AppendBlock(page, RegionToClipBlock(*region)));
}

// Kinds other than Text ignore every field of the run. They add a fixed tiny block at the origin:
// a one-pixel line, a 2 by 2 black image, or a clip that ends clipping. Their only use is to sit
// between text runs.
void Add(PageObject &page, const Item &run)
{
    switch (run.kind) {
    case Kind::Text: AddText(page, run); break;
    case Kind::Line: AddLine(page, 0, 0, 1, 1, 1, 0); break;
    case Kind::Image: AddImage(page, 0, 0, 2, 2, 0); break;
    case Kind::Clip: AddClip(page, std::nullopt); break;
    }
}

// A page 1 of 1 at zoom 72, the dpi that ConvertFirstPage also passes to PDF_Open. The default 40
// by 30 size matches the template test's viewport width of 40. Runs are added in order, and that
// order is the drawing order the writer sees.
RecordPtr<PageObject> NewPage(int32_t width = 40, int32_t height = 30, const std::vector<Item> &runs = {})
{
    auto page = NewRecord<PageObject>();
    page->width = width;
    page->height = height;
    page->page = 1;
    page->pageCount = 1;
    page->zoom = 72;
    for (const Item &run : runs)
        Add(*page, run);
    return page;
}

// The entry array has one zeroed entry more than there are links, so even an empty list gets a
// non-null array. Each link is written at entries[count] and count is then advanced, so count ends
// equal to links.size().
RecordPtr<HtmLink> NewLinks(const std::vector<std::pair<RegionRect, std::string>> &links)
{
    auto list = NewRecord<HtmLink>();
    list->entries = static_cast<HtmLinkEntry *>(std::calloc(links.size() + 1, sizeof(HtmLinkEntry)));
    for (const auto &[rect, action] : links) {
        HtmLinkEntry &entry = list->entries[list->count++];
        entry.left = rect.left;
        entry.top = rect.top;
        entry.right = rect.right;
        entry.bottom = rect.bottom;
        // Each entry owns a strdup'd copy of its action text, so the caller's strings may go away.
        entry.actionText = strdup(action.c_str());
    }
    return list;
}

// ---- Reading what was written

struct Span {
    // Pixels from the page's top, read with atoi, which stops at the first non-digit. A page
    // offset can make it negative.
    int top = 0;
    int left = 0;
    int width = 0; // 0: the span keeps its text's own width
    // The N of the span's class ftN. It is read right after the "ft" of the class attribute.
    int fontClass = 0;
    std::string text;
    double letterSpacing = 0; // 0: none
};

// The spans as the page writer writes them:
// <div style="position:absolute;top:T;left:L[;width:Wpx;...]"><span class="ftN">text</span></div>
// (std::regex is avoided: GCC 12 warns inside it in sanitized builds.)
std::vector<Span> SpansIn(const std::string &html)
{
    // The three markers have to match the writer's output character for character. A change to the
    // span markup makes SpansIn find nothing rather than fail loudly.
    static const std::string divStart = "<div style=\"position:absolute;top:";
    static const std::string spanStart = "\"><span class=\"ft";
    static const std::string spanEnd = "</span></div>\n";
    std::vector<Span> spans;
    // Each search resumes one character after the previous match, so every div start is tried
    // once.
    for (size_t at = html.find(divStart); at != std::string::npos; at = html.find(divStart, at + 1)) {
        const size_t style = at + divStart.size();
        const size_t styleEnd = html.find('"', style);
        // Only a div whose style is followed at once by the span opener is text. The image map's
        // div, which continues with "><map", is skipped too.
        if (styleEnd == std::string::npos || html.compare(styleEnd, spanStart.size(), spanStart) != 0)
            continue; // the picture's div
        const std::string styleText = html.substr(style, styleEnd - style);
        // The text starts after the first "\">" past the class prefix, so the class number between
        // them is skipped.
        const size_t textStart = html.find("\">", styleEnd + spanStart.size());
        const size_t textEnd = html.find(spanEnd, textStart);
        // An unfinished span ends the scan, since nothing after it can be read reliably.
        if (textStart == std::string::npos || textEnd == std::string::npos)
            break;
        const size_t left = styleText.find(";left:");
        const size_t width = styleText.find(";width:");
        const size_t spacing = styleText.find(";letter-spacing:");
        // The offsets 6, 7 and 16 are the lengths of ";left:", ";width:" and ";letter-spacing:".
        // For the style "12;left:5" the top is 12 and left 5. Width and spacing stay 0 when
        // absent. atof keeps the decimals of the spacing.
        spans.push_back(Span{
            std::atoi(styleText.c_str()), left == std::string::npos ? 0 : std::atoi(styleText.c_str() + left + 6),
            width == std::string::npos ? 0 : std::atoi(styleText.c_str() + width + 7),
            std::atoi(html.c_str() + styleEnd + spanStart.size()), html.substr(textStart + 2, textEnd - textStart - 2),
            spacing == std::string::npos ? 0 : std::atof(styleText.c_str() + spacing + 16)});
    }
    return spans;
}

// The texts of the upright spans only, in file order, still escaped as written.
std::vector<std::string> SpanTexts(const std::string &html)
{
    std::vector<std::string> texts;
    for (const Span &span : SpansIn(html))
        texts.push_back(span.text);
    return texts;
}

// The turned runs as the page writer writes them:
// <span class="turned" style="top:Tpx;left:Lpx;...;transform:rotate(Adeg)[ scaleX(S)]">text</span>
struct TurnedSpan {
    // The style attribute exactly as written, without its quotes.
    std::string style;
    std::string text;

    // The value a property of the style has, empty when it has none.
    std::string Property(const std::string &name) const
    {
        // The key includes the colon, so "transform" does not match "transform-origin:".
        std::string key = name;
        key.push_back(':');
        size_t at = style.find(key);
        // A match must start the style or follow a ';'. Otherwise asking for "style" would find
        // the tail of "font-style:".
        while (at != std::string::npos && at != 0 && style[at - 1] != ';')
            at = style.find(key, at + 1);
        if (at == std::string::npos)
            return {};
        const size_t start = at + key.size();
        // For the last property find returns npos. substr clips the count to the string's end, so
        // the value runs to the end.
        return style.substr(start, style.find(';', start) - start);
    }
    // 0 when the property is absent or does not start with a number: "19px" gives 19.
    int Number(const std::string &name) const { return std::atoi(Property(name).c_str()); }
    // The stretch along the baseline, 1 when there is none.
    double Stretch() const
    {
        const size_t at = style.find("scaleX(");
        // 7 is the length of "scaleX(". atof stops at the closing parenthesis.
        return at == std::string::npos ? 1.0 : std::atof(style.c_str() + at + 7);
    }
};

// Collects the turned spans in file order. Unlike SpansIn, nothing but the class attribute marks
// them, so no other span can be confused with them.
std::vector<TurnedSpan> TurnedIn(const std::string &html)
{
    static const std::string start = "<span class=\"turned\" style=\"";
    static const std::string end = "</span>\n";
    std::vector<TurnedSpan> spans;
    for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
        const size_t style = at + start.size();
        const size_t styleEnd = html.find("\">", style);
        const size_t textEnd = html.find(end, styleEnd);
        // When styleEnd is npos the second find also returns npos, so one check ends the scan on
        // any unfinished span.
        if (styleEnd == std::string::npos || textEnd == std::string::npos)
            break;
        spans.push_back(
            TurnedSpan{html.substr(style, styleEnd - style), html.substr(styleEnd + 2, textEnd - styleEnd - 2)});
    }
    return spans;
}

std::vector<std::string> TurnedTexts(const std::string &html)
{
    std::vector<std::string> texts;
    for (const TurnedSpan &span : TurnedIn(html))
        texts.push_back(span.text);
    return texts;
}

// Matches may overlap, because each search resumes one character after the last match: "aaa" holds
// "aa" twice. An empty piece would loop past every position, so callers pass non-empty pieces.
size_t Occurrences(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Adds a failure naming the file, but still returns the empty optional. Callers then ASSERT on it
// to stop the test.
std::optional<test::DecodedJpeg> DecodeJpegFile(const std::string &jpegPath)
{
    auto decoded = test::DecodeJpeg(ReadFileBytes(jpegPath));
    if (!decoded)
        ADD_FAILURE() << jpegPath << " is not a complete JPEG";
    return decoded;
}

// Colours are 0x00BBGGRR, as the template test shows with 0x00332211 written as #112233. So
// 0x000000FF is red. Each channel may differ by up to 24 to absorb JPEG loss.
testing::AssertionResult Near(std::array<int, 3> actual, uint32_t colour)
{
    const std::array<int, 3> expected{RedOf(colour), GreenOf(colour), BlueOf(colour)};
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 24)
            return testing::AssertionFailure()
                   << "rgb(" << actual[0] << "," << actual[1] << "," << actual[2] << ") is not near rgb(" << expected[0]
                   << "," << expected[1] << "," << expected[2] << ")";
    return testing::AssertionSuccess();
}

// Every test has its own profile and its own folder beside the executable,
// and a writer state of its own, as the job makes one for each file.
class HtmlPageWriterTest : public ::testing::Test {
protected:
    // Messages go into a vector, so a test can check what the writer told the user. The C
    // interface writes them to standard error instead.
    void SetUp() override
    {
        writer.messages = [this](const std::string &message) { messages.push_back(message); };
    }

    // The setting is written into the profile under XDG_CONFIG_HOME, which points at this test's
    // own folder. PageWriterSettings::Read picks it up at the next conversion.
    static void SetProfile(const settings::NumberSetting &setting, int value)
    {
        ASSERT_TRUE(settings::Write(setting, value));
    }
    static void SetCharSpaces(int value) { ASSERT_TRUE(settings::Write(settings::config::QUILLON::CharSpaces, value)); }

    // Converts a page object to dir/name and reads the page back.
    std::string Convert(PageObject &page, const HtmLink *links = nullptr, const std::string &name = "page.htm")
    {
        // result mirrors the C interface: 1 for success, -1 for failure. The settings are read at
        // each call, so profile changes made before Convert take effect.
        result = ConvertToHtmlFile(writer, page, links, dir.File(name), PageWriterSettings::Read(), canvas) ? 1 : -1;
        // In continuous-page mode every page is appended to index.htm in the output folder, and no
        // page file of its own is written. The continuous test checks that pg_0001.htm does not
        // exist.
        return ReadFileBytes(dir.File(writer.continuousPageMode ? "index.htm" : name));
    }
    // Captures page 1 of the PDF at 72 dpi and converts it with its links to
    // dir/name; the page file, empty when a step failed.
    std::string ConvertFirstPage(const PdfBuilder &pdf, const std::string &name)
    {
        // The PDF is written to disk and opened at 72 dpi, so a PDF point becomes a pixel. A 200
        // by 100 page gives a 200 by 100 picture.
        const std::string pdfPath = dir.File("doc.pdf");
        pdf.Save(pdfPath);
        EngineHandle handle = PDF_Open(pdfPath.c_str(), nullptr, nullptr, 72);
        // EXPECT rather than ASSERT, so a failed step still lets the cleanup below run.
        EXPECT_NE(handle, nullptr);
        PageObject *page = handle ? PDF_GetPageObject(handle, 1) : nullptr;
        EXPECT_NE(page, nullptr);
        if (page) {
            // The page's links are converted with the page and released afterwards, together with
            // the page object, before the document is closed.
            HtmLink *links = PDF_GetPageHtmLink(handle, 1);
            EXPECT_EQ(PDF_ConvertToHtmlFile(page, links, dir.File(name).c_str()), 1);
            PDF_DestroyHtmLink(links);
            PDF_DestroyPageObject(page);
        }
        if (handle)
            PDF_Close(handle);
        // Read even after a failure, when the file may be missing. The caller then sees an empty
        // page, and its checks fail.
        return ReadFileBytes(dir.File(name));
    }
    // A 200 by 100 page, wide enough for the runs the span cases place up to x 150.
    std::string ConvertRuns(const std::vector<Item> &runs)
    {
        auto page = NewPage(200, 100, runs);
        return Convert(*page);
    }

    // The three folders are declared before the environment members that use their paths. Members
    // are built in declaration order, so the folders exist first, and the variables are restored
    // before the folders go.
    TempDir module;
    TempDir profile;
    TempDir dir;
    ScopedEnvironment moduleDirectory{kModuleDirectoryVariable, module.Path().string()};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", profile.Path().string()};
    std::vector<std::string> messages;
    // One state for the whole test: continuous-page mode, page offsets and font classes carry over
    // from one Convert to the next, as across the pages of one file.
    HtmlWriterState writer;
    PictureCanvas canvas;
    // 0 until the first Convert, so a check on it shows whether a conversion ran.
    int32_t result = 0;
};

// ---- The page template

TEST_F(HtmlPageWriterTest, APageFileFollowsTheTemplatePieceByPiece)
{
    // The background 0x00CCBBAA is written as bgcolor #aabbcc, with the byte order reversed.
    SetProfile(settings::profile::CHTMLPage::m_clBackground, 0x00CCBBAA);
    auto page = NewPage(40, 30, {Item{.x = 5, .y = 25, .text = u"Hi", .colour = 0x00332211}});
    const std::string html = Convert(*page);
    ASSERT_EQ(result, 1);

    // The viewport is the page's width, 40. The title is the file name without its extension. The
    // description is the page's text. The one class ft0 carries the run's colour and a line height
    // for its face.
    const std::string expectedStart =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
        "<!-- saved from url=(0052)" +
        std::string(kSavedFromAddress) +
        " -->\n"
        "<html lang=\"en\">\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=40\">\n<title>page</title>\n"
        "<meta name=\"description\" content=\"Hi\">\n\n"
        "<style>\n<!-- \nselect {font-size:12px;}\nA:link {text-decoration: none; color: blue}\n"
        "A:visited {text-decoration: none; color: purple}\nA:active {text-decoration: red}\n"
        "A:hover {text-decoration: underline; color:red}\n-->\n</style>\n"
        "<script TYPE=\"text/javascript\"> \n<!-- hide \nfunction killerrors()\n{ \nreturn true; \n} \n"
        "window.onerror = killerrors; \n// --> \n</script>\n"
        "<style type=\"text/css\">\n<!--\n"
        ".ft0{font-style:normal;font-weight:normal;font-size:20px;font-family:Arial;color:#112233;line-height:22px;}\n"
        "-->\n</style>\n</head>\n<body vlink=\"#FFFFFF\" link=\"#FFFFFF\" bgcolor=\"#aabbcc\">\n"
        "\n<script TYPE=\"text/javascript\">\nvar currentpos,timer; \n";
    // Only the start of the file is compared, since the script between the two halves is not part
    // of this check.
    EXPECT_EQ(html.substr(0, expectedStart.size()), expectedStart);

    // The span's top 7 is the baseline 25 minus the size 20 plus 2, the top of its line box. Its
    // left 5 is the run's x. The picture lies under the text at the page's origin.
    const std::string expectedEnd =
        "document.onmousedown=sc\ndocument.ondblclick=initialize\n</script>\n"
        "<div style=\"position:absolute;top:0;left:0\"><img width=\"40\" height=\"30\" src=\"page.jpg\" "
        "ALT=\"\"></div>\n"
        "<div style=\"position:absolute;top:7;left:5\"><span class=\"ft0\">Hi</span></div>\n"
        "<script TYPE=\"text/javascript\">\n\t\t\tvar currentZoom = parent.ltop.currentZoom;\n"
        "\t\t\tif(currentZoom != undefined)\n\t\t\t\tdocument.body.style.zoom=currentZoom/100;\n\t\t\t</script>\n"
        "</body>\n</html>";
    ASSERT_GE(html.size(), expectedEnd.size());
    EXPECT_EQ(html.substr(html.size() - expectedEnd.size()), expectedEnd);
    // A successful conversion tells the user nothing.
    EXPECT_TRUE(messages.empty());
}

TEST_F(HtmlPageWriterTest, ThePageHeadLinesAreSharedAndTheCommentCountsItsAddress)
{
    EXPECT_EQ(SavedFromComment(), "<!-- saved from url=(0052)" + std::string(kSavedFromAddress) + " -->");
    EXPECT_EQ(PageHeadLines(),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n" + SavedFromComment() + "\n");
    // An empty language falls back to "en". This shared head has no newlines between its tags,
    // unlike the page file's head.
    EXPECT_EQ(HeadStart(""), "<html lang=\"en\"><head>" + std::string(CharsetMeta()));
    // The title escapes <, & and the double quote, so the name cannot end the element early.
    EXPECT_EQ(TitleElement("a<b & \"c\""), "<title>a&lt;b &amp; &quot;c&quot;</title>");
}

TEST_F(HtmlPageWriterTest, TheJpegPictureHasThePageSizeAndThePaintedBlocks)
{
    // Quality 100 keeps the JPEG close enough to the drawn colours for Near.
    SetProfile(settings::profile::CRasterImage::m_iJPGQuality, 100);
    SetProfile(settings::profile::CHTMLPage::m_clBackground, 0x00FFFFFF);
    auto page = NewPage(60, 40);
    // Drawing order matters: the green rectangle is drawn last but clipped to the bottom right.
    // Above y 20 the middle third keeps the white background.
    AddRectangle(*page, 0, 0, 20, 40, 0x000000FF);  // red left third
    AddImage(*page, 40, 0, 20, 20, 0x00FF0000);     // blue top right
    AddClip(*page, RegionRect{20, 20, 60, 40});     // bottom middle and right only
    AddRectangle(*page, 20, 0, 60, 40, 0x0000FF00); // green, clipped
    AddClip(*page, std::nullopt);
    // White upright text over the red third: it becomes a span, so (10, 32) must still be red in
    // the picture.
    AddText(*page, Item{.x = 2, .y = 30, .text = u"X", .size = 30, .advance = 20, .colour = 0x00FFFFFF}); // upright
    const int32_t blocksBefore = page->blockCount;
    Convert(*page);
    ASSERT_EQ(result, 1);
    // Painting happens on a separate record. A count that grew would mean drawing calls were
    // recorded back into the page.
    EXPECT_LE(page->blockCount, blocksBefore) << "painting records nothing into the page";

    const auto picture = DecodeJpegFile(dir.File("page.jpg"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 60);
    EXPECT_EQ(picture->height, 40);
    EXPECT_EQ(picture->components, 3);
    EXPECT_TRUE(Near(picture->At(10, 10), 0x000000FF)) << "polygon";
    EXPECT_TRUE(Near(picture->At(10, 32), 0x000000FF)) << "upright text is not painted";
    EXPECT_TRUE(Near(picture->At(50, 8), 0x00FF0000)) << "image";
    EXPECT_TRUE(Near(picture->At(30, 8), 0x00FFFFFF)) << "clipped away";
    EXPECT_TRUE(Near(picture->At(30, 30), 0x0000FF00)) << "inside the clip";
    EXPECT_FALSE(std::filesystem::exists(dir.File("page.bmp")));
}

TEST_F(HtmlPageWriterTest, TurnedTextIsPaintedIntoThePictureAndGetsNoUprightSpanNorFontClass)
{
    SetProfile(settings::profile::CRasterImage::m_iJPGQuality, 100);
    auto page =
        NewPage(80, 80, {Item{.x = 40, .y = 70, .text = u"WWW", .size = 30, .advance = 30, .orientation = 900}});
    const std::string html = Convert(*page);
    ASSERT_EQ(result, 1);
    // A run turned by 90 degrees is painted into the picture and written as a turned span, so no
    // upright span is found.
    EXPECT_TRUE(SpansIn(html).empty());
    // The text style block starts directly with the .turned rule, so no ftN class was made for the
    // turned run.
    EXPECT_NE(html.find("<!--\n.turned{"), std::string::npos) << "no font class";

    const auto picture = DecodeJpegFile(dir.File("page.jpg"));
    ASSERT_TRUE(picture);
    // Counts pixels whose red channel is below 128. On the white background these can only be the
    // painted glyphs. More than 20 shows the text was painted, not where.
    int dark = 0;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            dark += picture->At(x, y)[0] < 128;
    EXPECT_GT(dark, 20);
}

TEST_F(HtmlPageWriterTest, GrayscaleMakesAOneComponentPicture)
{
    // Grayscale is a profile flag. The picture keeps the page's size, 16 wide, but has one
    // component.
    SetProfile(settings::profile::CRasterImage::m_bGrayscale, 1);
    auto page = NewPage(16, 8);
    Convert(*page);
    ASSERT_EQ(result, 1);
    const auto picture = DecodeJpegFile(dir.File("page.jpg"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->components, 1);
    EXPECT_EQ(picture->width, 16);
}

// ---- The encoder

// A picture of stripes, so that the quality shows in the file's size.
void PaintStripes(DrawSurface &picture)
{
    // 8-pixel stripes: x 0 to 7 get 0x00FF4000, x 8 to 15 get 0x000080FF, and so on. The last
    // stripe of a 101-pixel picture is cut to 5 pixels.
    for (int32_t x = 0; x < picture.GetWidth(); x += 8) {
        const RegionRect stripe{x, 0, x + 8, picture.GetHeight()};
        picture.FillRect(x % 16 ? 0x000080FF : 0x00FF4000, &stripe);
    }
}

TEST_F(HtmlPageWriterTest, TheEncoderTakesTheQualityOnlyFromOneToHundredAndWritesBaselineWithHalvedChroma)
{
    DrawSurface picture;
    ASSERT_TRUE(picture.CreateCompatible(101, 37));
    PaintStripes(picture);
    // Each quality and mode gets its own file name, so no encoding overwrites another that is
    // still to be compared.
    const auto encode = [&](int quality, bool grayscale) {
        PageWriterSettings settings;
        settings.jpegQuality = quality;
        settings.grayscale = grayscale;
        const std::string path = dir.File("q" + std::to_string(quality) + (grayscale ? "g" : "") + ".jpg");
        EXPECT_TRUE(EncodePicture(picture, path, settings)) << quality;
        return ReadFileBytes(path);
    };
    struct Case {
        const char *name;
        int quality;
        int sameAs; // a quality whose file must be identical
    };
    // 75 serves as the reference, because the out-of-range cases must produce exactly its bytes.
    const std::string standard = encode(75, false);
    // 0, 101 and -5 all give the bytes of 75, so out-of-range values take the default rather than
    // the nearest limit: 101 does not equal 100. The two in-range cases compare an encoding with
    // itself, which shows the output is repeatable.
    for (const Case &c : {Case{"zero", 0, 75}, Case{"above hundred", 101, 75}, Case{"negative", -5, 75},
                          Case{"one", 1, 1}, Case{"hundred", 100, 100}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.quality, false), encode(c.sameAs, false));
    }
    // File size grows with quality: quality 1 must be smaller and 100 larger than 75 on the same
    // stripes.
    EXPECT_LT(encode(1, false).size(), standard.size());
    EXPECT_GT(encode(100, false).size(), standard.size());

    const auto decoded = test::DecodeJpeg(standard);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 101);
    EXPECT_EQ(decoded->height, 37);
    EXPECT_EQ(decoded->components, 3);
    EXPECT_TRUE(decoded->baseline);
    EXPECT_EQ(decoded->lumaSampling, 2) << "4:2:0";
    EXPECT_EQ(decoded->firstQuantValue, 8) << "the standard table scaled to quality 75";
    // (3, 10) lies in the first stripe and (11, 10) in the second, so each colour must come back
    // in its own place.
    EXPECT_TRUE(Near(decoded->At(3, 10), 0x00FF4000));
    EXPECT_TRUE(Near(decoded->At(11, 10), 0x000080FF)) << "red, green and blue stay in their places";

    const auto lowest = test::DecodeJpeg(encode(1, false));
    ASSERT_TRUE(lowest);
    EXPECT_TRUE(lowest->baseline) << "tables limited to 8 bits even at quality 1";

    // Quality 0 falls back to the default here too, and grayscale still gives one component at
    // full width.
    const auto gray = test::DecodeJpeg(encode(0, true));
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->components, 1);
    EXPECT_EQ(gray->width, 101);
}

TEST_F(HtmlPageWriterTest, APictureThatCannotBeWrittenLeavesNoFileButThePageTextIsWritten)
{
    PageWriterSettings settings;
    DrawSurface picture;
    ASSERT_TRUE(picture.CreateCompatible(300, 300));
    PaintStripes(picture);
    // Writes to /dev/full fail with no space left, so the encoder must report the failure when it
    // writes or closes.
    FilePtr full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(full);
    EXPECT_FALSE(EncodePictureTo(picture, full.get(), settings)) << "a full disk";

    // A folder where the picture should go cannot be replaced.
    std::filesystem::create_directory(dir.File("page.jpg"));
    auto blocked = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    const std::string html = Convert(*blocked);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(SpanTexts(html), std::vector<std::string>{"a"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("page.jpg")));
    EXPECT_TRUE(messages.empty());
    std::filesystem::remove(dir.File("page.jpg"));

    // An old picture is replaced by a new file, not written through.
    WriteFileBytes(dir.File("elsewhere.jpg"), "old");
    std::filesystem::create_symlink(dir.File("elsewhere.jpg"), dir.File("page.jpg"));
    auto linked = NewPage(10, 10);
    Convert(*linked);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFileBytes(dir.File("elsewhere.jpg")), "old");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("page.jpg")));
    EXPECT_TRUE(test::DecodeJpeg(ReadFileBytes(dir.File("page.jpg"))));

    // A page of width 0 has no area, so no picture is made and the conversion fails.
    auto empty = NewPage(0, 10); // no area, no picture
    std::filesystem::remove(dir.File("page.jpg"));
    Convert(*empty);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("page.jpg")));
}

// ---- Pictures painted and encoded apart from their pages

TEST_F(HtmlPageWriterTest, TakingThePictureLeavesThePageAsWritingNeedsItAndKeepsTheDrawingOrder)
{
    // Blocks of every kind interleaved, so the picture's record must keep them in drawing order
    // while leaving out the upright text.
    auto page = NewPage(60, 40);
    AddRectangle(*page, 0, 0, 20, 40, 0x000000FF);
    AddText(*page, Item{.x = 2, .y = 30, .text = u"up"});
    AddImage(*page, 40, 0, 20, 20, 0x00FF0000);
    AddClip(*page, RegionRect{20, 20, 60, 40});
    AddLine(*page, 0, 30, 60, 30, 2, 0x0000FF00);
    AddClip(*page, std::nullopt);
    AddText(*page, Item{.x = 40, .y = 35, .text = u"T", .orientation = 900});

    // The picture record holds the painted blocks and the turned text, not the upright run "up".
    // It also keeps the clip that ends clipping, so the line stays clipped and what follows does
    // not.
    const PagePicture picture = TakePagePicture(*page, dir.File("p.jpg"), PageWriterSettings());
    ASSERT_TRUE(picture.blocks);
    EXPECT_EQ(picture.blocks->width, 60);
    EXPECT_EQ(picture.blocks->height, 40);
    std::vector<int32_t> pictureTypes;
    for (int32_t i = 0; i < picture.blocks->blockCount; ++i)
        pictureTypes.push_back(picture.blocks->blocks[i]->blockType);
    EXPECT_EQ(pictureTypes, (std::vector<int32_t>{PAGE_BLOCK_POLYGON, PAGE_BLOCK_IMAGE, PAGE_BLOCK_CLIP,
                                                  PAGE_BLOCK_LINE, PAGE_BLOCK_CLIP, PAGE_BLOCK_TEXT}));
    EXPECT_EQ(picture.blocks->blocks[4]->clip, nullptr) << "clipping off stays clipping off";
    // The turned text's bytes are a separate copy. Releasing the picture's record cannot free the
    // page's text buffer, nor the reverse.
    EXPECT_NE(picture.blocks->blocks[5]->text, page->blocks[page->blockCount - 1]->text) << "a copy";

    // The page still reads as before where text is concerned.
    const std::string html = Convert(*page);
    EXPECT_EQ(SpanTexts(html), std::vector<std::string>{"up"});
    // Every non-text block of the page has been emptied to type 0, and only the text remains for
    // writing.
    for (int32_t i = 0; i < page->blockCount; ++i)
        EXPECT_TRUE(page->blocks[i]->blockType == PAGE_BLOCK_TEXT || page->blocks[i]->blockType == 0);
}

TEST_F(HtmlPageWriterTest, HandedOverPagesAreAllWrittenWhenTheFinisherFinishes)
{
    PageFinisher finisher;
    // A folder in place of a picture or page file makes that one page fail without stopping the
    // pages after it.
    std::filesystem::create_directory(dir.File("pg_0003.jpg")); // that picture cannot be written
    std::filesystem::create_directory(dir.File("pg_0005.htm")); // nor that page file
    // "pg_000" plus one digit gives pg_0001 to pg_0005 for the numbers 1 to 5 used here.
    const auto file = [this](int32_t number, const char *extension) {
        return dir.File("pg_000" + std::to_string(number) + extension);
    };
    for (int32_t number = 1; number <= 5; ++number) {
        auto page = NewPage(48, 32, {Item{.x = 1, .y = 20, .text = u"x"}});
        page->page = number;
        AddRectangle(*page, 0, 0, 48, 16, 0x000000FF);
        auto links = NewLinks({{RegionRect{0, 0, 10, 10}, "actionURI:http://example.org/" + std::to_string(number)}});
        // HandOver takes ownership of the page and its links through release(); the finisher frees
        // them once written.
        finisher.HandOver(page.release(), links.release(), file(number, ".htm"));
    }
    // Finish waits for every handed-over page and returns the numbers of the failed ones in page
    // order: 3 for its picture, 5 for its page file.
    EXPECT_EQ(finisher.Finish(), (std::vector<int32_t>{3, 5}));
    // Page 5's picture is written although its page file failed: the picture and the page file
    // succeed or fail apart. The top half is the red rectangle, the bottom the background.
    for (int32_t number : {1, 2, 4, 5}) {
        const auto picture = DecodeJpegFile(file(number, ".jpg"));
        ASSERT_TRUE(picture) << number;
        EXPECT_EQ(picture->width, 48);
        EXPECT_TRUE(Near(picture->At(24, 8), 0x000000FF));
        EXPECT_TRUE(Near(picture->At(24, 24), 0x00FFFFFF));
    }
    // Page 3's file is written with its link and text although its picture failed.
    for (int32_t number : {1, 2, 3, 4}) {
        const std::string html = ReadFileBytes(file(number, ".htm"));
        EXPECT_NE(html.find("http://example.org/" + std::to_string(number)), std::string::npos) << number;
        EXPECT_EQ(SpanTexts(html), std::vector<std::string>{"x"}) << number;
    }
    // A second Finish after the first returns nothing, so each failure is returned once.
    EXPECT_TRUE(finisher.Finish().empty()) << "failures are told once";
}

// The finisher says nothing itself: what the writer had to tell the user
// waits for the worker, which shows it, and every file starts afresh.
TEST_F(HtmlPageWriterTest, TheFinisherKeepsTheWritersMessagesForTheWorker)
{
    PageFinisher finisher;
    HtmlWriterState continuous;
    continuous.continuousPageMode = true;
    // The offset 100 stands for pages already written to the file. The finisher must take it from
    // this state, not start at 0.
    continuous.pageOffsetY = 100;
    finisher.StartFile(continuous);
    const std::string missing = dir.File("missing-folder/pg_0001.htm");
    for (int32_t number = 1; number <= 2; ++number) {
        auto page = NewPage(20, 20, {Item{.x = 1, .y = 15}});
        page->page = number;
        finisher.HandOver(page.release(), nullptr, number == 1 ? missing : dir.File("pg_0002.htm"));
    }
    // Page 1 fails because its folder is missing, and its message waits in the finisher until
    // TakeMessages.
    EXPECT_EQ(finisher.Finish(), std::vector<int32_t>{1});
    EXPECT_EQ(finisher.TakeMessages(), std::vector<std::string>{"Create file error [" + missing + "]!"});
    EXPECT_TRUE(finisher.TakeMessages().empty()) << "each message is told once";
    const std::string index = ReadFileBytes(dir.File("index.htm"));
    // The state handed over is used and advanced: the failed first page
    // keeps its place below the offset given.
    EXPECT_NE(index.find("top:130;left:0"), std::string::npos) << index;

    // A default state ends continuous-page mode. Page 3 gets a file of its own.
    finisher.StartFile(HtmlWriterState{});
    auto single = NewPage(20, 20, {Item{.x = 1, .y = 15}});
    single->page = 3;
    finisher.HandOver(single.release(), nullptr, dir.File("pg_0003.htm"));
    EXPECT_TRUE(finisher.Finish().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.File("pg_0003.htm"))) << "the next file is not continuous";
    EXPECT_TRUE(messages.empty()) << "nothing reaches the fixture's own sink";
}

// A bitmap made ready ahead of the page, of the page's size or not, ready
// or not by the time the page comes, and filled white while the page's
// background is not: the pictures come out as without it, byte for byte.
TEST_F(HtmlPageWriterTest, ABitmapPreparedAheadLeavesThePicturesAsTheyWere)
{
    SetProfile(settings::profile::CHTMLPage::m_clBackground, 0x00C0E0F0);
    struct Case {
        const char *name;
        // Each pair is passed to PrepareCanvas in order before the page is handed over. {0, 0}
        // prepares a canvas without area.
        std::vector<std::pair<int32_t, int32_t>> prepared; // in this order, before the page
        int32_t pageSize;
    };
    const Case cases[] = {
        {"none", {}, 48},
        {"the page's size", {{48, 48}}, 48},
        {"another size", {{64, 40}}, 48},
        {"no area, then the page's", {{0, 0}, {48, 48}}, 48},
        {"twice, the last one wins", {{48, 48}, {30, 30}}, 30},
    };
    // A new finisher for each conversion, so no canvas of an earlier case is left over.
    const auto convert = [this](const Case &c, const std::string &name) {
        PageFinisher finisher;
        for (const auto &[width, height] : c.prepared)
            finisher.PrepareCanvas(width, height);
        auto page = NewPage(c.pageSize, c.pageSize, {Item{.x = 1, .y = 20, .text = u"x"}});
        page->page = 1;
        AddRectangle(*page, 0, 0, c.pageSize, c.pageSize / 2, 0x000000FF);
        finisher.HandOver(page.release(), nullptr, dir.File(name + ".htm"));
        EXPECT_TRUE(finisher.Finish().empty()) << c.name;
        return ReadFileBytes(dir.File(name + ".jpg"));
    };
    for (const Case &c : cases) {
        // The same page size with nothing prepared gives the reference bytes. Only the pictures
        // are compared, since the two page files name different pictures.
        const std::string plain = convert(Case{c.name, {}, c.pageSize}, "plain");
        EXPECT_FALSE(plain.empty()) << c.name;
        EXPECT_EQ(convert(c, "prepared"), plain) << c.name;
    }
}

// With one page in flight and a first page that keeps the finisher busy,
// the pages after it have their pictures painted by the handing-over
// thread; the outcome must be the same.
TEST_F(HtmlPageWriterTest, PicturesPaintedWhileTheFinisherIsBehindComeOutTheSame)
{
    PageFinisher finisher(1);
    std::filesystem::create_directory(dir.File("pg_0003.jpg")); // that picture cannot be written
    const auto file = [this](int32_t number, const char *extension) {
        return dir.File("pg_000" + std::to_string(number) + extension);
    };
    for (int32_t number = 1; number <= 4; ++number) {
        // Page 1 is 3000 pixels square, so its painting and encoding keep the finisher busy while
        // pages 2 to 4 are handed over.
        const int32_t size = number == 1 ? 3000 : 48;
        auto page = NewPage(size, size, {Item{.x = 1, .y = 20, .text = u"x"}});
        page->page = number;
        AddRectangle(*page, 0, 0, size, size / 2, 0x000000FF);
        finisher.HandOver(page.release(), nullptr, file(number, ".htm"));
    }
    EXPECT_EQ(finisher.Finish(), std::vector<int32_t>{3});
    for (int32_t number : {1, 2, 4}) {
        const auto picture = DecodeJpegFile(file(number, ".jpg"));
        ASSERT_TRUE(picture) << number;
        // The rectangle covers the top half, so a quarter of the height down must be red and three
        // quarters down white, whatever the page's size.
        EXPECT_TRUE(Near(picture->At(picture->width / 2, picture->height / 4), 0x000000FF)) << number;
        EXPECT_TRUE(Near(picture->At(picture->width / 2, picture->height * 3 / 4), 0x00FFFFFF)) << number;
    }
    for (int32_t number = 1; number <= 4; ++number)
        EXPECT_EQ(SpanTexts(ReadFileBytes(file(number, ".htm"))), std::vector<std::string>{"x"}) << number;
}

TEST_F(HtmlPageWriterTest, APageFinishedWhileThisThreadCapturesPaintsAndRecordsNothing)
{
    SetProfile(settings::profile::CRasterImage::m_iJPGQuality, 100);
    auto captured = NewPage(10, 10);
    DrawSurface capturing; // as the worker's while it captures the next page
    // This thread now records drawing into captured. Painting another page meanwhile must not draw
    // into that capture, and blockCount 0 checks that nothing was recorded.
    capturing.CaptureInto(captured.get());
    PageFinisher finisher;
    auto page =
        NewPage(80, 80, {Item{.x = 40, .y = 70, .text = u"WWW", .size = 30, .advance = 30, .orientation = 900}});
    page->page = 1;
    AddLine(*page, 0, 5, 80, 5, 3, 0x00000000);
    finisher.HandOver(page.release(), nullptr, dir.File("turned.htm"));
    EXPECT_TRUE(finisher.Finish().empty());
    EXPECT_EQ(captured->blockCount, 0);

    const auto picture = DecodeJpegFile(dir.File("turned.jpg"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(Near(picture->At(40, 5), 0x00000000)) << "the line";
    int dark = 0;
    for (int y = 10; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            dark += picture->At(x, y)[0] < 128;
    EXPECT_GT(dark, 20) << "the turned text";
}

// ---- Files that cannot be written

TEST_F(HtmlPageWriterTest, AnOutputFileThatCannotBeCreatedIsReportedAndAFailure)
{
    auto page = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    const std::string path = dir.File("missing-folder/page.htm");
    Convert(*page, nullptr, "missing-folder/page.htm");
    EXPECT_EQ(result, -1);
    // The message names the full path. The writer does not create the missing folder.
    EXPECT_EQ(messages, std::vector<std::string>{"Create file error [" + path + "]!"});
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing-folder")));
}

TEST_F(HtmlPageWriterTest, TheCInterfaceTellsItsMessagesOnStandardError)
{
    auto page = NewPage(10, 10);
    const std::string path = dir.File("missing-folder/page.htm");
    testing::internal::CaptureStderr();
    EXPECT_EQ(PDF_ConvertToHtmlFile(page.get(), nullptr, path.c_str()), -1);
    // The C interface has no sink of its own, so the same message appears on standard error. The
    // call still returns -1.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Create file error [" + path + "]!"), std::string::npos);
}

TEST_F(HtmlPageWriterTest, APageThatCannotBeWrittenCompletelyIsAFailure)
{
    auto page = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    {
        // While the limit is in force, no file may grow beyond 16 bytes, so the page file cannot
        // be completed and the call fails.
        const test::FileSizeLimit limit(16);
        EXPECT_EQ(PDF_ConvertToHtmlFile(page.get(), nullptr, dir.File("page.htm").c_str()), -1);
    }

    // In the continuous page, the pages written before stay as they were: a
    // file size limit lets the first page in and stops the second.
    writer.continuousPageMode = true;
    std::filesystem::remove(dir.File("page.htm"));
    auto first = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    const std::string before = Convert(*first);
    ASSERT_EQ(result, 1);
    auto second = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    int32_t secondResult = 0;
    {
        // The limit lets the file grow by 100 bytes, less than a second document needs. index.htm
        // must then read exactly as after the first page, with no partial second document left at
        // its end.
        const test::FileSizeLimit limit(before.size() + 100);
        Convert(*second);
        secondResult = result;
    }
    EXPECT_EQ(secondResult, -1);
    EXPECT_EQ(ReadFileBytes(dir.File("index.htm")), before);
}

TEST_F(HtmlPageWriterTest, MissingArgumentsTouchNothing)
{
    auto page = NewPage(10, 10, {Item{.x = 1, .y = 9}});
    // A null page, a null path and an empty path each fail with -1 before any file is made or the
    // page is changed.
    EXPECT_EQ(PDF_ConvertToHtmlFile(nullptr, nullptr, dir.File("page.htm").c_str()), -1);
    EXPECT_EQ(PDF_ConvertToHtmlFile(page.get(), nullptr, nullptr), -1);
    EXPECT_EQ(PDF_ConvertToHtmlFile(page.get(), nullptr, ""), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // The page keeps its one text block, so a call refused for its arguments leaves the page
    // object as it was.
    EXPECT_EQ(page->blockCount, 1);
}

// ---- Font classes

TEST_F(HtmlPageWriterTest, EachDistinctStyleGetsAClassInTheOrderFirstMet)
{
    // Runs a and c share a style, so both use ft0. b is bold (ft1), d red and italic (ft2), and e
    // differs only in the case of its face (ft3), so faces are compared case by case. f at size 12
    // gets ft4 with a line height of 12. The turned g adds only the .turned rule.
    const std::string html = ConvertRuns({
        Item{.x = 10, .y = 20, .text = u"a"}, Item{.x = 10, .y = 50, .text = u"b", .bold = 1},
        Item{.x = 10, .y = 80, .text = u"c"}, Item{.x = 100, .y = 20, .text = u"d", .colour = 0x000000FF, .italic = 1},
        Item{.x = 100, .y = 50, .text = u"e", .face = "arial"},
        Item{.x = 100, .y = 80, .text = u"f", .size = 12, .advance = 6},
        Item{.x = 150, .y = 80, .text = u"g", .colour = 0x00FF0000, .orientation = 450}, // turned: no class
    });
    EXPECT_NE(html.find(".ft0{font-style:normal;font-weight:normal;font-size:20px;font-family:Arial;color:#000000;line-"
                        "height:22px;}\n"
                        ".ft1{font-style:normal;font-weight:bold;font-size:20px;font-family:Arial;color:#000000;line-"
                        "height:22px;}\n"
                        ".ft2{font-style:italic;font-weight:normal;font-size:20px;font-family:Arial;color:#ff0000;line-"
                        "height:22px;}\n"
                        ".ft3{font-style:normal;font-weight:normal;font-size:20px;font-family:arial;color:#000000;line-"
                        "height:22px;}\n"
                        ".ft4{font-style:normal;font-weight:normal;font-size:12px;font-family:Arial;color:#000000;line-"
                        "height:12px;}\n"
                        ".turned{position:absolute;color:transparent;white-space:nowrap}\n"
                        "-->"),
              std::string::npos)
        << html;
    std::vector<int> classes;
    for (const Span &span : SpansIn(html))
        classes.push_back(span.fontClass);
    // Classes are numbered in the order their styles are first met, and a repeated style reuses
    // its number: 0, 1, 0, 2, 3, 4.
    EXPECT_EQ(classes, (std::vector<int>{0, 1, 0, 2, 3, 4}));
}

TEST_F(HtmlPageWriterTest, ClassNumbersRestartPerPageButLastTheWholeContinuousFile)
{
    auto first = NewPage(20, 20, {Item{.x = 1, .y = 15, .colour = 0x000000FF}});
    Convert(*first, nullptr, "one.htm");
    auto second = NewPage(20, 20, {Item{.x = 1, .y = 15, .colour = 0x0000FF00}});
    // Separate page files each start numbering at ft0. The second page's green text is ft0 again,
    // and no ft1 appears.
    const std::string single = Convert(*second, nullptr, "two.htm");
    EXPECT_NE(single.find(".ft0{"), std::string::npos);
    EXPECT_EQ(single.find(".ft1{"), std::string::npos);

    // Clear drops the classes left from the single-file pages. Without it, continuous numbering
    // would start after them.
    writer.fontClasses.Clear();
    writer.continuousPageMode = true;
    auto red = NewPage(20, 20, {Item{.x = 1, .y = 15, .colour = 0x000000FF}});
    Convert(*red, nullptr, "one.htm");
    auto green = NewPage(20, 20, {Item{.x = 1, .y = 15, .colour = 0x0000FF00}});
    const std::string continuous = Convert(*green, nullptr, "two.htm");
    // rfind picks the last document appended to index.htm. It repeats every class met so far, ft0
    // red and ft1 green, and its span uses ft1.
    const std::string secondDocument = continuous.substr(continuous.rfind("<!DOCTYPE"));
    EXPECT_NE(secondDocument.find(".ft0{font-style:normal;font-weight:normal;font-size:20px;font-family:Arial;color:#"
                                  "ff0000;line-height:22px;}\n"
                                  ".ft1{font-style:normal;font-weight:normal;font-size:20px;font-family:Arial;color:#"
                                  "00ff00;line-height:22px;}\n"),
              std::string::npos);
    EXPECT_EQ(SpansIn(secondDocument).at(0).fontClass, 1);
}

TEST_F(HtmlPageWriterTest, AFaceCannotBreakOutOfTheStyleBlock)
{
    const std::string html = ConvertRuns({Item{.x = 1, .y = 20, .face = "Bad;}</style><script>\"x'\\\n"}});
    // Semicolons, braces, angle brackets, both quotes, the backslash and the line break are
    // dropped from the face name. Letters and the slash stay, which turns the face into
    // "Bad/stylescriptx".
    EXPECT_NE(html.find("font-family:Bad/stylescriptx;color"), std::string::npos) << html;
    // The page's two style blocks close where they should, and the face name opens no third one.
    EXPECT_EQ(Occurrences(html, "</style>"), 2u);
    // Spaces in a face name are kept, so faces with several words pass unchanged.
    EXPECT_EQ(CssFaceName("Times New Roman"), "Times New Roman");
}

// ---- Text spans

struct SpanCase {
    const char *name;
    std::vector<Item> runs;
    std::vector<std::string> spans;
    // The CheckSpaces profile value: 1 lets a gap between runs become a space.
    int checkSpaces = 1;
    // CharSpaces value written to the profile. With 0 every run keeps its own span. With 50 a step
    // from one run's end to the next of up to 20 pixels at size 50 stays in one span.
    int charSpaces = 50;
};

class TextSpans : public HtmlPageWriterTest, public testing::WithParamInterface<SpanCase> {};

TEST_P(TextSpans, AreGroupedAsTheRunsStand)
{
    const SpanCase &c = GetParam();
    // Both values are written to the profile before the conversion, which reads them through
    // PageWriterSettings::Read.
    SetProfile(settings::profile::QUILLON::CheckSpaces, c.checkSpaces);
    SetCharSpaces(c.charSpaces);
    EXPECT_EQ(SpanTexts(ConvertRuns(c.runs)), c.spans);
}

// A 50-pixel 'a' at x 10 with advance 30, so it ends at x 40. A run at x 40 touches it, and one at
// x 48 is 8 pixels away.
const Item kA{.x = 10, .y = 60, .text = u"a", .size = 50, .advance = 30};

// The run's face at its size, upright, for measuring as the page writer does.
std::optional<PlatformFont> FontOf(const Item &run)
{
    // The height is the run's size in pixels, matching the class's font-size. The result is empty
    // when no face can be loaded, and the tests ASSERT on that.
    FontDescription description;
    description.height = run.size;
    description.faceName = run.face;
    return PlatformFont::Create(description, SharedFontFaces());
}

// A copy of the run at another x with other text. The style and the baseline y stay the same.
Item Next(Item run, int32_t x, std::u16string text)
{
    run.x = x;
    run.text = std::move(text);
    return run;
}

// Captureless lambdas convert to the function pointer, so a case can change one field inline.
Item Changed(Item run, void (*change)(Item &))
{
    change(run);
    return run;
}

// The case names become the test names, so each must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    HtmlPageWriter, TextSpans,
    testing::Values(
        SpanCase{"Touching", {kA, Next(kA, 40, u"b")}, {"ab"}},
        SpanCase{"SeparatedGetASpace", {kA, Next(kA, 48, u"b")}, {"a b"}},
        SpanCase{"SeparatedWithoutCheckSpaces", {kA, Next(kA, 48, u"b")}, {"ab"}, 0},
        SpanCase{"JustNotSeparated", {kA, Next(kA, 47, u"b")}, {"ab"}},
        SpanCase{"CharSpacesZero", {kA, Next(kA, 40, u"b"), Next(kA, 70, u"c")}, {"a", "b", "c"}, 1, 0},
        SpanCase{"StepAtTheLimit", {kA, Next(kA, 60, u"b")}, {"a b"}},
        SpanCase{"StepBeyondTheLimitStartsASpanWithASpace", {kA, Next(kA, 61, u"b")}, {"a", " b"}},
        SpanCase{"DrawnTwiceOnTheSameSpot", {kA, kA, Next(kA, 40, u"b")}, {"ab"}},
        SpanCase{"EachDrawnTwice", {kA, kA, Next(kA, 40, u"b"), Next(kA, 40, u"b")}, {"ab"}},
        SpanCase{"DrawnTwiceWithAnotherText", {kA, Next(kA, 10, u"b")}, {"a", "b"}},
        SpanCase{"OtherColour", {kA, Changed(Next(kA, 40, u"b"), [](Item &r) { r.colour = 0xFF; })}, {"a", "b"}},
        SpanCase{"OtherFace", {kA, Changed(Next(kA, 40, u"b"), [](Item &r) { r.face = "Courier"; })}, {"a", "b"}},
        SpanCase{"BoldStartsASpan", {kA, Changed(Next(kA, 40, u"b"), [](Item &r) { r.bold = 1; })}, {"a", "b"}},
        SpanCase{"ItalicStartsASpan", {kA, Changed(Next(kA, 40, u"b"), [](Item &r) { r.italic = 1; })}, {"a", "b"}},
        SpanCase{"NextLineCloseBelowJoins", {kA, Changed(Next(kA, 45, u"b"), [](Item &r) { r.y = 109; })}, {"ab"}},
        SpanCase{"NextLineAFontSizeBelow", {kA, Changed(Next(kA, 45, u"b"), [](Item &r) { r.y = 110; })}, {"a", "b"}},
        SpanCase{"NextLineStartingLeft", {kA, Changed(Next(kA, 5, u"b"), [](Item &r) { r.y = 109; })}, {"a", "b"}},
        SpanCase{"ALineBetweenParts", {kA, Item{.kind = Kind::Line}, Next(kA, 40, u"b")}, {"a", "b"}},
        SpanCase{"AClipBetweenParts", {kA, Item{.kind = Kind::Clip}, Next(kA, 40, u"b")}, {"a", "b"}},
        SpanCase{"AnImageBetweenLeavesTheList", {kA, Item{.kind = Kind::Image}, Next(kA, 40, u"b")}, {"ab"}},
        SpanCase{"TurnedTextBetweenParts",
                 {kA, Changed(Next(kA, 30, u"x"), [](Item &r) { r.orientation = 900; }), Next(kA, 40, u"b")},
                 {"a", "b"}}),
    [](const testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

// The writer's offsets shift every span. The expected top -3 + 40 - 20 + 2 = 19 is the run's
// baseline minus its size plus 2, and the left 7 + 12 = 19.
TEST_F(HtmlPageWriterTest, SpansArePlacedAtTheTopOfTheirLineBoxPlusTheOffsets)
{
    writer.pageOffsetX = 7;
    writer.pageOffsetY = -3;
    const auto spans = SpansIn(ConvertRuns({Item{.x = 12, .y = 40, .size = 20}}));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].top, -3 + 40 - 20 + 2);
    EXPECT_EQ(spans[0].left, 7 + 12);
}

TEST_F(HtmlPageWriterTest, ASpanOfSeveralWordsHasItsLinesWidthInThePdf)
{
    // "ab cd": four runs of advance 30 from x 10 to 150, the second word 20
    // pixels after the first.
    const auto words = SpansIn(ConvertRuns({kA, Next(kA, 40, u"b"), Next(kA, 90, u"c"), Next(kA, 120, u"d")}));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "ab cd");
    EXPECT_EQ(words[0].width, 150 - 10);

    const auto word = SpansIn(ConvertRuns({kA, Next(kA, 40, u"b")}));
    ASSERT_EQ(word.size(), 1u);
    // Width is only written for a span that has a gap within it, since a browser can only justify
    // at word gaps.
    EXPECT_EQ(word[0].width, 0) << "one word has no gap to stretch";
    // From b's end at 40 to 100 is a step of 60, beyond the limit of 20 at this size, so " bc"
    // starts a new span with a leading space.
    const auto leading = SpansIn(ConvertRuns({kA, Next(kA, 100, u"b"), Next(kA, 130, u"c")}));
    ASSERT_EQ(leading.size(), 2u);
    EXPECT_EQ(leading[1].text, " bc");
    EXPECT_EQ(leading[1].width, 0) << "a leading space is no gap within the line";
}

// The browser's face sets a word or a line wider or narrower than the PDF
// does (a link's underline in the picture then ends before or after its
// text): its letters are spaced to the PDF's width, measured as the browser
// measures (the face's own advances). Word gaps widen by themselves
// (justified), so a line narrower in the face gets no spacing.
TEST_F(HtmlPageWriterTest, LettersAreSpacedToTheWidthTheirTextHasInThePdf)
{
    const auto font = FontOf(kA);
    ASSERT_TRUE(font);
    // Four letters side by side from x 10, `width` pixels in all, perhaps
    // with a gap of 12 pixels after the second and a space after the last.
    const auto text = [](int32_t width, bool gap, bool trailingSpace, std::u16string second = u"b") {
        const int32_t step = width / 4;
        std::vector<Item> runs;
        const std::u16string letters[] = {u"a", second, u"c", u"d"};
        const auto letter = [step](int32_t x, std::u16string character) {
            Item run = Next(kA, x, std::move(character));
            run.advance = step;
            return run;
        };
        for (int32_t i = 0; i < 4; ++i)
            runs.push_back(letter(10 + i * step + (gap && i >= 2 ? 12 : 0), letters[i]));
        if (trailingSpace)
            runs.push_back(letter(10 + 4 * step, u" "));
        return runs;
    };
    const double word = font->LayoutAdvance("abcd");
    const double words = font->LayoutAdvance("ab cd");
    // The measured word rounded and cut down to a multiple of 4, plus 12. For a measured 101.3
    // this gives 100 + 12 = 112, and narrower gives 92.
    const auto wider = int32_t(std::lround(word)) / 4 * 4 + 12; // in the PDF
    const auto narrower = int32_t(std::lround(word)) / 4 * 4 - 8;
    struct Case {
        const char *name;
        std::vector<Item> runs;
        double spacing; // 0: none
    };
    // Four letters have three gaps between them, so the difference in width is spread over 3. "ab
    // cd" has five characters and four gaps, and its PDF width includes the 12-pixel gap. A line
    // wider in the PDF is widened by justification alone, so its spacing is 0. The '&' is measured
    // as the one character, not as "&amp;".
    const Case cases[] = {
        {"a word wider in the PDF", text(wider, false, false), (wider - word) / 3},
        {"a word narrower in the PDF", text(narrower, false, false), (narrower - word) / 3},
        {"its trailing space counts for nothing", text(wider, false, true), (wider - word) / 3},
        {"words narrower in the PDF", text(narrower, true, false), (narrower + 12 - words) / 4},
        {"words wider in the PDF", text(wider, true, false), 0},
        {"a markup character counts as itself", text(wider, false, false, u"&"),
         (wider - font->LayoutAdvance("a&cd")) / 3},
    };
    for (const Case &c : cases) {
        const auto spans = SpansIn(ConvertRuns(c.runs));
        ASSERT_EQ(spans.size(), 1u) << c.name;
        EXPECT_NEAR(spans[0].letterSpacing, c.spacing, 0.006) << c.name << ": " << spans[0].text;
    }
    Item pair = Next(kA, 10, u"ab");
    // The run's advance is the face's own width rounded, within a pixel of what the browser lays
    // out, so no spacing is written.
    pair.advance = int32_t(std::lround(font->LayoutAdvance("ab")));
    const auto same = SpansIn(ConvertRuns({pair}));
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].letterSpacing, 0) << "within a pixel of the PDF's width";

    // With no font files found nothing can be measured, and the writer writes no letter-spacing.
    test::FontconfigScope noFonts;
    const auto unmeasured = SpansIn(ConvertRuns(text(wider, false, false)));
    ASSERT_EQ(unmeasured.size(), 1u);
    EXPECT_EQ(unmeasured[0].letterSpacing, 0) << "without a font file nothing is spaced";
}

// Every character reaches the page as it was in the PDF: only the markup
// characters become references (and the half, as the entity that shows it).
TEST_F(HtmlPageWriterTest, TextIsWrittenAsEscapedUtf8)
{
    struct Case {
        std::u16string text;
        std::string written;
    };
    // Each text is checked three ways: through AppendHtmlText directly, in an upright span, and in
    // a turned span. So all three writers escape alike.
    for (const Case &c :
         {// markup
          Case{u"<", "&lt;"}, Case{u">", "&gt;"}, Case{u"&", "&amp;"}, Case{u"\"", "&quot;"}, Case{u"?", "?"},
          Case{u"a<b&\"c\">", "a&lt;b&amp;&quot;c&quot;&gt;"}, Case{u"\u00BD", "&frac12;"},
          // quotes, curly and others, alone and within words
          Case{u"\u201D", "\u201D"}, Case{u"\u201C", "\u201C"}, Case{u"\u2018", "\u2018"}, Case{u"\u2019", "\u2019"},
          Case{u"\u201Estandard\u201D", "\u201Estandard\u201D"},
          Case{u"\u00AB\u2039x\u203A\u00BB", "\u00AB\u2039x\u203A\u00BB"}, Case{u"'", "'"},
          // dashes and minus
          Case{u"\u2013", "\u2013"}, Case{u"\u2014", "\u2014"}, Case{u"a\u2010b\u2212c", "a\u2010b\u2212c"},
          // ligatures, as one character and as the letters a ToUnicode map gives
          Case{u"\uFB01", "\uFB01"}, Case{u"\uFB00\uFB02\uFB03\uFB04", "\uFB00\uFB02\uFB03\uFB04"}, Case{u"fi", "fi"},
          // accents, precomposed and combining
          Case{u"\u00E9t\u00E9", "\u00E9t\u00E9"}, Case{u"e\u0301", "e\u0301"},
          Case{u"\u00DF\u00F8\u0142", "\u00DF\u00F8\u0142"},
          // scripts other than Latin
          Case{u"\u03B1\u03B2\u03B3", "\u03B1\u03B2\u03B3"},
          Case{u"\u0416\u0438\u0437\u043D\u044C", "\u0416\u0438\u0437\u043D\u044C"},
          Case{u"\u062D\u0628\u064A\u0628\u064A", "\u062D\u0628\u064A\u0628\u064A"},
          Case{u"\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
          Case{u"\u65E5\u672C\u8A9E", "\u65E5\u672C\u8A9E"},
          // outside the BMP, and a surrogate without its pair
          Case{u"\U0001F600", "\U0001F600"}, Case{u"\U0001D538", "\U0001D538"},
          Case{std::u16string(1, char16_t(0xD800)), "."}}) {
        SCOPED_TRACE(c.written);
        std::string span;
        // The temporary string lives until the end of the full expression, so its data is still
        // valid while AppendHtmlText reads it.
        AppendHtmlText(reinterpret_cast<const uint8_t *>(std::u16string(c.text).data()), int32_t(c.text.size()), span);
        EXPECT_EQ(span, c.written);
        EXPECT_EQ(SpanTexts(ConvertRuns({Item{.x = 1, .y = 30, .text = c.text}})), std::vector<std::string>{c.written});
        EXPECT_EQ(TurnedTexts(ConvertRuns({Item{.x = 1, .y = 30, .text = c.text, .orientation = 900}})),
                  std::vector<std::string>{c.written})
            << "turned";
    }
}

// ---- Turned text

// A turned character as the device records it: at its own origin, with only
// the horizontal part of its advance.
Item Turned(int32_t x, int32_t y, std::u16string text, int32_t orientation, int32_t advance = 0)
{
    // size and face keep Item's defaults, 20 pixels in the default face, which the transform and
    // line-height checks below count on.
    return Item{.x = x, .y = y, .text = std::move(text), .advance = advance, .orientation = orientation};
}

TEST_F(HtmlPageWriterTest, TurnedRunsLieTransparentOverThePictureTurnedAboutTheirBaselinesOrigin)
{
    // Offsets shift turned runs like upright ones: left 57 is 50 + 7, and top 19 is 40 - 18 - 3.
    writer.pageOffsetX = 7;
    writer.pageOffsetY = -3;
    struct Case {
        const char *name;
        std::vector<Item> runs; // starting at (50, 40)
        const char *transform;  // up to the stretch
        std::string text = "Up";
    };
    // Vertical text is turned by 2700 in a face whose name starts with '@'. The writer strips the
    // '@', since browsers do not know such a face.
    const auto sideways = [](int32_t y, std::u16string text) {
        Item run = Turned(50, y, std::move(text), 2700);
        run.face = "@Arial";
        return run;
    };
    // The second character of each case lies where the first one's advance ends along the
    // baseline. Upside down, the negative advance -14 puts 'p' at x 36. At thirty degrees the
    // advance of 12 and a rise of 7 put it at (62, 33).
    const Case cases[] = {
        {"a quarter turn, up the page", {Turned(50, 40, u"U", 900), Turned(50, 26, u"p", 900)}, "rotate(-90deg)"},
        {"upside down", {Turned(50, 40, u"U", 1800, -14), Turned(36, 40, u"p", 1800, -11)}, "rotate(-180deg)"},
        {"down the page", {Turned(50, 40, u"U", 2700), Turned(50, 54, u"p", 2700)}, "rotate(-270deg)"},
        {"thirty degrees", {Turned(50, 40, u"U", 300, 12), Turned(62, 33, u"p", 300, 9)}, "rotate(-30deg)"},
        {"tenths of a degree", {Turned(50, 40, u"U", 2711), Turned(50, 54, u"p", 2711)}, "rotate(-271.1deg)"},
        {"vertical text in a sideways face",
         {sideways(40, u"\uFF35"), sideways(62, u"\uFF50")},
         "rotate(-270deg)",
         "\uFF35\uFF50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = ConvertRuns(c.runs);
        EXPECT_TRUE(SpansIn(html).empty());
        EXPECT_NE(html.find("\n.turned{position:absolute;color:transparent;white-space:nowrap}\n-->"),
                  std::string::npos)
            << "every turned run is transparent, and none has a font class";
        const auto spans = TurnedIn(html);
        ASSERT_EQ(spans.size(), 1u) << html;
        const TurnedSpan &span = spans[0];
        EXPECT_EQ(span.text, c.text);
        EXPECT_EQ(span.Property("top"), "19px") << "the top of its line box, 18 pixels above the baseline";
        EXPECT_EQ(span.Property("left"), "57px");
        EXPECT_EQ(span.Property("transform-origin"), "0 18px") << "the baseline's origin";
        // The transform may go on with a scaleX stretch, so only its start is compared.
        EXPECT_EQ(span.Property("transform").rfind(c.transform, 0), 0u) << span.style;
        EXPECT_EQ(span.Property("font-family"), "Arial") << "a face a browser knows";
        EXPECT_EQ(span.Property("font-size"), "20px");
        EXPECT_EQ(span.Property("line-height"), "22px") << "as an upright span's, the baseline at the run's";
    }

    // Bold and italic are written into the turned span's own style, since turned runs have no font
    // class.
    Item style = Turned(50, 40, u"b", 900);
    style.bold = 1;
    style.italic = 1;
    const auto styled = TurnedIn(ConvertRuns({style}));
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(styled[0].Property("font-style"), "italic");
    EXPECT_EQ(styled[0].Property("font-weight"), "bold");
}

struct TurnedRunCase {
    const char *name;
    std::vector<Item> runs;
    std::vector<std::string> texts;
    // The same two profile values as SpanCase, so the upright and turned rules can be compared
    // case by case.
    int checkSpaces = 1;
    int charSpaces = 50;
};

class TurnedRuns : public HtmlPageWriterTest, public testing::WithParamInterface<TurnedRunCase> {};

TEST_P(TurnedRuns, FollowTheirBaseline)
{
    const TurnedRunCase &c = GetParam();
    SetProfile(settings::profile::QUILLON::CheckSpaces, c.checkSpaces);
    SetCharSpaces(c.charSpaces);
    EXPECT_EQ(TurnedTexts(ConvertRuns(c.runs)), c.texts);
}

// Up the page: an "a" reaches about 11 pixels along the baseline in Arial,
// 10 where no font file measures it.
const Item kUp = Turned(50, 90, u"a", 900);

// Moves the run step pixels up the page from kUp, along a quarter-turned baseline. A negative step
// moves it down, against the text's direction.
Item UpBy(
    int32_t step, std::u16string text, void (*change)(Item &) = [](Item &) {})
{
    // The default change does nothing, so a case changes a field only when it passes a lambda.
    Item run = Turned(kUp.x, kUp.y - step, std::move(text), kUp.orientation);
    change(run);
    return run;
}

// Upside down and at thirty degrees, the recorded advance tells how far a
// character reaches: 11 and 9 / cos 30 = 10.4 pixels.
const Item kDown = Turned(150, 50, u"a", 1800, -11);
// At thirty degrees the advance 9 is the horizontal part. The run reaches from x 50 to 59 and
// rises about 5 pixels, so a run at (60, 75) touches and one at (63, 72) lies a word apart.
const Item kThirty = Turned(50, 80, u"a", 300, 9);

INSTANTIATE_TEST_SUITE_P(
    HtmlPageWriter, TurnedRuns,
    testing::Values(
        TurnedRunCase{"Touching", {kUp, UpBy(12, u"b")}, {"ab"}},
        TurnedRunCase{"SeparatedGetASpace", {kUp, UpBy(18, u"b")}, {"a b"}},
        TurnedRunCase{"SeparatedWithoutCheckSpaces", {kUp, UpBy(18, u"b")}, {"ab"}, 0},
        TurnedRunCase{"CharSpacesZero", {kUp, UpBy(12, u"b"), UpBy(24, u"c")}, {"a", "b", "c"}, 1, 0},
        TurnedRunCase{"StepAtTheLimit", {kUp, UpBy(50, u"b")}, {"a b"}},
        TurnedRunCase{"StepBeyondTheLimit", {kUp, UpBy(51, u"b")}, {"a", "b"}},
        TurnedRunCase{"StepBackDownThePage", {kUp, UpBy(-12, u"b")}, {"a", "b"}},
        TurnedRunCase{"DrawnTwiceOnTheSameSpot", {kUp, kUp, UpBy(12, u"b"), UpBy(12, u"b")}, {"ab"}},
        TurnedRunCase{"AcrossByLessThanAFontSize", {kUp, UpBy(12, u"b", [](Item &r) { r.x += 19; })}, {"ab"}},
        TurnedRunCase{"AcrossByAFontSize", {kUp, UpBy(12, u"b", [](Item &r) { r.x += 20; })}, {"a", "b"}},
        TurnedRunCase{"OtherEscapement", {kUp, UpBy(12, u"b", [](Item &r) { r.orientation = 901; })}, {"a", "b"}},
        TurnedRunCase{"OtherStyle", {kUp, UpBy(12, u"b", [](Item &r) { r.bold = 1; })}, {"a", "b"}},
        TurnedRunCase{"UprightTextBetween", {kUp, Item{.x = 10, .y = 20}, UpBy(12, u"b")}, {"a", "b"}},
        TurnedRunCase{"AClipBetween", {kUp, Item{.kind = Kind::Clip}, UpBy(12, u"b")}, {"a", "b"}},
        TurnedRunCase{"OnlySpacesAreLeftOut", {Turned(50, 90, u" ", 900), UpBy(20, u" ")}, {}},
        TurnedRunCase{"UpsideDownTouching", {kDown, Next(kDown, 139, u"b")}, {"ab"}},
        TurnedRunCase{"UpsideDownSeparated", {kDown, Next(kDown, 135, u"b")}, {"a b"}},
        TurnedRunCase{"ThirtyDegreesTouching", {kThirty, Turned(60, 75, u"b", 300, 9)}, {"ab"}},
        TurnedRunCase{"ThirtyDegreesSeparated", {kThirty, Turned(63, 72, u"b", 300, 9)}, {"a b"}}),
    [](const testing::TestParamInfo<TurnedRunCase> &info) { return std::string(info.param.name); });

TEST_F(HtmlPageWriterTest, ATurnedRunIsWidenedAlongItsBaselineToCoverThePaintedRun)
{
    const auto font = FontOf(kUp);
    ASSERT_TRUE(font);
    const double a = font->Advance("a");
    // Two pixels further apart than the face lays them: the painted run is
    // two pixels longer than the browser's text.
    const auto step = int32_t(std::lround(a)) + 2;
    const auto wider = TurnedIn(ConvertRuns({kUp, UpBy(step, u"a")}));
    ASSERT_EQ(wider.size(), 1u);
    EXPECT_NEAR(wider[0].Stretch(), (step + a) / font->LayoutAdvance("aa"), 0.001) << wider[0].style;

    const auto one = TurnedIn(ConvertRuns({kUp}));
    ASSERT_EQ(one.size(), 1u);
    // The painted glyph's advance is hinted, the browser's is not.
    EXPECT_NEAR(one[0].Stretch(), a / font->LayoutAdvance("a"), 0.001) << one[0].style;
    // An advance of 400 for one 'i' gives a ratio far beyond the glyph. No stretch is written
    // then, rather than a huge one.
    const auto absurd = TurnedIn(ConvertRuns({Turned(50, 80, u"i", 300, 400)}));
    ASSERT_EQ(absurd.size(), 1u);
    EXPECT_EQ(absurd[0].style.find("scaleX"), std::string::npos) << "an advance far beyond the glyph's is no guide";

    test::FontconfigScope noFonts;
    const auto unmeasured = TurnedIn(ConvertRuns({kUp, UpBy(step, u"a")}));
    ASSERT_EQ(unmeasured.size(), 1u);
    EXPECT_EQ(unmeasured[0].text, "aa");
    EXPECT_EQ(unmeasured[0].Property("transform"), "rotate(-90deg)") << "without a font file nothing is stretched";
    // Without a font file neither the stretch nor a line height can be computed, so both are left
    // out.
    EXPECT_EQ(unmeasured[0].Property("line-height"), "");
}

TEST_F(HtmlPageWriterTest, TurnedRunsStandAmongTheSpansInDrawingOrderAndBelowTheLinkAnchors)
{
    // The link area from (40, 40) to (70, 100) covers the turned run, which lies at x 50 from y 90
    // up.
    auto links = NewLinks({{{40, 40, 70, 100}, "actionGoTo:2"}});
    auto page = NewPage(
        200, 100,
        {Item{.x = 10, .y = 20, .text = u"Head"}, kUp, UpBy(12, u"b"), Item{.x = 100, .y = 20, .text = u"Tail"}});
    const std::string html = Convert(*page, links.get());
    const size_t head = html.find(">Head</span>");
    const size_t turned = html.find(">ab</span>");
    const size_t tail = html.find("Tail</span>");
    const size_t anchor = html.find("<a href=\"pg_0002.htm\"");
    ASSERT_NE(head, std::string::npos) << html;
    ASSERT_NE(turned, std::string::npos) << html;
    ASSERT_NE(tail, std::string::npos) << html;
    ASSERT_NE(anchor, std::string::npos) << html;
    EXPECT_LT(head, turned);
    EXPECT_LT(turned, tail);
    // Anchors come after all text in the file. A browser stacks later positioned elements on top,
    // so a click on the turned text reaches the link.
    EXPECT_LT(tail, anchor) << "a click on the turned text reaches the link";
}

TEST_F(HtmlPageWriterTest, TheTurnedTextOfAPdfPageIsWrittenWordForWord)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    // The text matrices turn a quarter turn up, a half turn, thirty degrees (0.866 and 0.5 are its
    // cosine and sine) and a quarter turn down. Each string should come out as one turned span,
    // spaces included.
    pdf.AddPage(300, 300,
                "BT /" + font + " 14 Tf 0 1 -1 0 40 40 Tm (Rises slowly) Tj ET BT /" + font +
                    " 14 Tf -1 0 0 -1 260 260 Tm (Upside down) Tj ET BT /" + font +
                    " 14 Tf 0.866 0.5 -0.5 0.866 80 120 Tm (Oblique stamp) Tj ET BT /" + font +
                    " 14 Tf 0 -1 1 0 200 250 Tm (Going down) Tj ET");
    const std::string html = ConvertFirstPage(pdf, "turned.htm");
    EXPECT_EQ(TurnedTexts(html),
              (std::vector<std::string>{"Rises slowly", "Upside down", "Oblique stamp", "Going down"}))
        << html;
    EXPECT_TRUE(SpansIn(html).empty());
}

TEST_F(HtmlPageWriterTest, TheTitleIsTheEscapedBaseName)
{
    auto page = NewPage(10, 10);
    // The title and the picture's src are escaped in the markup, while the picture file on disk
    // keeps the raw name.
    const std::string html = Convert(*page, nullptr, "a&b<c>.htm");
    EXPECT_NE(html.find("<title>a&amp;b&lt;c&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("src=\"a&amp;b&lt;c&gt;.jpg\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.File("a&b<c>.jpg")));
}

TEST_F(HtmlPageWriterTest, TheHeadNamesTheDocumentsLanguageDescriptionAndTheSiteIcon)
{
    auto plain = NewPage(40, 30);
    const std::string bare = Convert(*plain);
    EXPECT_NE(bare.find("<html lang=\"en\">\n"), std::string::npos) << "without a language of its own";
    EXPECT_EQ(bare.find("<meta name=\"description\""), std::string::npos) << "a page without text says nothing";
    EXPECT_EQ(bare.find("rel=\"icon\""), std::string::npos) << "a page without a site has no icon beside it";

    // The document's language and description. The description is escaped into the content
    // attribute.
    writer.document = {"de-CH", "Ein \"Leitfaden\" <neu>"};
    // The icon link is written only when the site holds pg_icon.png.
    writer.siteHoldsIcon = true;
    auto page = NewPage(40, 30);
    const std::string html = Convert(*page);
    EXPECT_NE(html.find("<html lang=\"de-CH\">\n<head>\n"), std::string::npos) << html;
    EXPECT_NE(html.find(std::string(CharsetMeta()) + "\n<meta name=\"viewport\" content=\"width=40\">\n<title>"),
              std::string::npos)
        << "a phone lays the page out as wide as it is";
    EXPECT_NE(html.find("<title>page</title>\n"
                        "<meta name=\"description\" content=\"Ein &quot;Leitfaden&quot; &lt;neu&gt;\">\n"
                        "<link rel=\"icon\" type=\"image/png\" href=\"pg_icon.png\">\n\n<style>"),
              std::string::npos)
        << html;

    // A language that is not a well-formed tag falls back to "en", so its quote cannot open a new
    // attribute.
    writer.document.language = "de\" onload=\"x";
    auto hostile = NewPage(40, 30);
    EXPECT_NE(Convert(*hostile).find("<html lang=\"en\">"), std::string::npos) << "a malformed tag is not written";
}

// Without a subject or title of the document, a page is described by the
// words it begins with, cut at a word and never inside a reference.
TEST_F(HtmlPageWriterTest, APageOfADocumentWithoutDescriptionIsDescribedByItsOpeningWords)
{
    // "(none)" stands for a page whose head has no description. The value is cut at its closing
    // quote, which escaping guarantees is the attribute's end.
    const auto descriptionOf = [&](const std::vector<Item> &runs) {
        const std::string html = ConvertRuns(runs);
        const size_t start = html.find("<meta name=\"description\" content=\"");
        if (start == std::string::npos)
            return std::string("(none)");
        const size_t from = start + std::string_view("<meta name=\"description\" content=\"").size();
        return html.substr(from, html.find('"', from) - from);
    };
    // Runs on two lines are joined with single spaces and escaped, so "A&B" becomes "A&amp;B".
    EXPECT_EQ(descriptionOf({Item{.x = 10, .y = 30, .text = u"Annual"}, Item{.x = 100, .y = 30, .text = u"report"},
                             Item{.x = 10, .y = 60, .text = u"A&B <2026>"}}),
              "Annual report A&amp;B &lt;2026&gt;");

    // Twenty words of 40 characters on twenty lines. Each kept word takes 41 characters with its
    // space, so a cut at a word boundary leaves a length of 41 n - 1, and that length mod 41 is
    // 40.
    const std::u16string word(40, u'w');
    std::vector<Item> many;
    for (int32_t i = 0; i < 20; ++i)
        many.push_back(Item{.x = 10, .y = 30 + 30 * i, .text = word});
    const std::string cut = descriptionOf(many);
    EXPECT_LE(cut.size(), kLongestDescription);
    EXPECT_EQ(cut.size() % 41, 40u) << "whole words only: " << cut;

    // "x" and then "&amp;" again and again: the limit falls inside a reference.
    const std::u16string references = u"x" + std::u16string(199, u'&');
    const std::string unbroken = descriptionOf({Item{.x = 10, .y = 30, .text = references}});
    EXPECT_LE(unbroken.size(), kLongestDescription);
    EXPECT_EQ((unbroken.size() - 1) % 5, 0u) << "no reference cut in two: " << unbroken;
}

TEST(PageHeadTest, LanguageTagsAreTakenOnlyWellFormed)
{
    // A tag is accepted only as subtags joined by single hyphens. A leading, trailing or doubled
    // hyphen, a space, a quote, a primary subtag of digits or of 9 letters are all refused, and a
    // refused tag gives the empty string. "x-private" is accepted, and the empty tag stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"en", "en"},
        {"de-CH", "de-CH"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"", ""},
        {"-en", ""},
        {"en-", ""},
        {"en--US", ""},
        {"en US", ""},
        {"12", ""},
        {"en\"x", ""},
        {"abcdefghi", ""},
        {"x-private", "x-private"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(LanguageTag(text), expected) << text;
}

// ---- Links

TEST_F(HtmlPageWriterTest, LinksBecomeAnImageMapOnThePicture)
{
    // The image map's div is shifted by the offsets, while the area coordinates stay the link's
    // own.
    writer.pageOffsetX = 3;
    writer.pageOffsetY = 4;
    // A page link becomes its page file with "page N" as alt. A web address is escaped. A GoToR or
    // launch action is written as its own action text. An empty or javascript action gets an empty
    // href.
    auto links = NewLinks({{{1, 2, 3, 4}, "actionGoTo:12"},
                           {{5, 6, 7, 8}, "actionURI:http://example.com/?a=1&b=\"2\""},
                           {{0, 0, 1, 1}, "actionGoToR:other.pdf"},
                           {{0, 0, 1, 1}, ""},
                           {{0, 0, 1, 1}, "actionURI:javascript:alert(1)"},
                           {{0, 0, 1, 1}, "actionLaunch:<x>"}});
    auto page = NewPage(30, 20);
    const std::string html = Convert(*page, links.get(), "page.htm");
    EXPECT_NE(html.find("<div style=\"position:absolute;top:4;left:3\"><map name=\"FPMap0\">\n"
                        "<area href=\"pg_0012.htm\" shape=\"rect\" coords=\"1,2,3,4\" alt=\"page 12\">\n"
                        "<area href=\"http://example.com/?a=1&amp;b=&quot;2&quot;\" shape=\"rect\" coords=\"5,6,7,8\" "
                        "alt=\"http://example.com/?a=1&amp;b=&quot;2&quot;\">\n"
                        "<area href=\"actionGoToR:other.pdf\" shape=\"rect\" coords=\"0,0,1,1\" "
                        "alt=\"actionGoToR:other.pdf\">\n"
                        "<area href=\"\" shape=\"rect\" coords=\"0,0,1,1\" alt=\"\">\n"
                        "<area href=\"\" shape=\"rect\" coords=\"0,0,1,1\" alt=\"\">\n"
                        "<area href=\"actionLaunch:&lt;x&gt;\" shape=\"rect\" coords=\"0,0,1,1\" "
                        "alt=\"actionLaunch:&lt;x&gt;\">\n"
                        "</map>\n"
                        "<img width=\"30\" height=\"20\" src=\"page.jpg\" ALT=\"\" usemap=\"#FPMap0\"></div>\n"),
              std::string::npos)
        << html;

    auto none = NewLinks({});
    auto plain = NewPage(30, 20);
    // A link list without entries writes no map and no usemap.
    EXPECT_EQ(Convert(*plain, none.get()).find("<map"), std::string::npos) << "an empty list makes no map";
}

TEST_F(HtmlPageWriterTest, EveryLinkThatLeadsSomewhereGetsAnAnchorAboveTheText)
{
    writer.pageOffsetX = 3;
    writer.pageOffsetY = 4;
    // The javascript link leads nowhere and the GoTo with zero width has no area, so only the
    // first and last links get anchors.
    auto links = NewLinks({{{10, 20, 60, 35}, "actionGoTo:7"},
                           {{0, 0, 5, 5}, "actionURI:javascript:alert(1)"}, // leads nowhere
                           {{0, 0, 0, 9}, "actionGoTo:8"},                  // no area
                           {{70, 5, 90, 15}, "actionURI:http://example.com/?a&b"}});
    auto page = NewPage(100, 50, {{.x = 12, .y = 33, .text = u"Chapter"}});
    const std::string html = Convert(*page, links.get(), "page.htm");
    // Anchors are shifted by the offsets: top 20 + 4 = 24 and left 10 + 3 = 13. Their width and
    // height are right minus left and bottom minus top, 50 by 15.
    const std::string layer =
        "<a href=\"pg_0007.htm\" style=\"position:absolute;top:24px;left:13px;width:50px;height:15px\" "
        "aria-label=\"Chapter\"></a>\n"
        "<a href=\"http://example.com/?a&amp;b\" style=\"position:absolute;top:9px;left:73px;width:20px;"
        "height:10px\" aria-label=\"http://example.com/?a&amp;b\"></a>\n";
    const size_t at = html.find(layer);
    ASSERT_NE(at, std::string::npos) << html;
    EXPECT_EQ(Occurrences(html, "<a href"), 2u);
    EXPECT_GT(at, html.find("Chapter</span></div>")) << "the anchors lie above the text";
    EXPECT_NE(html.find("<area href=\"pg_0007.htm\" shape=\"rect\" coords=\"10,20,60,35\" alt=\"Chapter\">"),
              std::string::npos)
        << "the image map stays";

    writer.continuousPageMode = true;
    auto continuous = NewPage(100, 50, {{.x = 12, .y = 33, .text = u"Chapter"}});
    // A continuous page writes neither anchors nor, as the continuous test shows, an image map.
    EXPECT_EQ(Convert(*continuous, links.get()).find("<a href"), std::string::npos) << "a continuous page has no links";
}

// A site of a page range: links within it lead to the renumbered page files,
// in the image map and the link layer alike; links to pages left out lead
// nowhere, so they get no anchor.
TEST_F(HtmlPageWriterTest, LinksOfAPageRangeLeadToTheRenumberedPages)
{
    // A site of pages 3 to 12, written as pg_0001 onward, so page 7 becomes pg_0005 (7 - 3 + 1).
    writer.sitePages = {3, 12};
    auto links = NewLinks(
        {{{10, 20, 60, 35}, "actionGoTo:7"}, {{10, 40, 60, 55}, "actionGoTo:2"}, {{10, 60, 60, 75}, "actionGoTo:51"}});
    auto page = NewPage(100, 100, {{.x = 12, .y = 33, .text = u"Preface"}});
    const std::string html = Convert(*page, links.get(), "pg_0001.htm");
    EXPECT_NE(html.find("<area href=\"pg_0005.htm\" shape=\"rect\" coords=\"10,20,60,35\" alt=\"Preface\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<a href=\"pg_0005.htm\" style=\"position:absolute;top:20px;left:10px"), std::string::npos);
    // Pages 2 and 51 lie outside the site, so their areas stay in the map with an empty href.
    for (const char *outside : {"coords=\"10,40,60,55\"", "coords=\"10,60,60,75\""})
        EXPECT_NE(html.find(std::string("<area href=\"\" shape=\"rect\" ") + outside), std::string::npos) << outside;
    EXPECT_EQ(Occurrences(html, "<a href"), 1u);
    EXPECT_EQ(html.find("pg_0007"), std::string::npos) << "no link to the file of another page";
    EXPECT_EQ(html.find("pg_0051"), std::string::npos) << "no link to a file that is not written";
}

// Neither a map area nor a transparent anchor has text of its own, so each
// is named for readers and search engines: by the text under it, else by
// the page or address it leads to.
TEST_F(HtmlPageWriterTest, EveryLinkIsNamedByTheTextUnderIt)
{
    struct Case {
        const char *name;
        std::vector<Item> runs;
        const char *action;
        const char *expected;
    };
    // The link area is (10, 20) to (60, 35). Runs inside it are joined with single spaces across
    // lines, touching runs join without one, and the name is escaped. A run outside the area
    // leaves the name to the target: "page 7" or the escaped address.
    const Case cases[] = {
        {"one run", {{.x = 12, .y = 33, .text = u"Chapter"}}, "actionGoTo:7", "Chapter"},
        {"runs apart and on two lines",
         {{.x = 12, .y = 28, .text = u"See", .size = 10, .advance = 15},
          {.x = 35, .y = 28, .text = u"the", .size = 10, .advance = 15},
          {.x = 12, .y = 34, .text = u"index", .size = 5, .advance = 20}},
         "actionGoTo:7",
         "See the index"},
        {"runs that touch",
         {{.x = 12, .y = 33, .text = u"Ch"}, {.x = 22, .y = 33, .text = u"apter"}},
         "actionGoTo:7",
         "Chapter"},
        {"markup characters",
         {{.x = 12, .y = 33, .text = u"\"A\" & <B>"}},
         "actionGoTo:7",
         "&quot;A&quot; &amp; &lt;B&gt;"},
        {"text beside the link", {{.x = 80, .y = 33, .text = u"Beside"}}, "actionGoTo:7", "page 7"},
        {"an address", {}, "actionURI:http://example.com/a?b&c", "http://example.com/a?b&amp;c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto links = NewLinks({{{10, 20, 60, 35}, c.action}});
        auto page = NewPage(100, 50, c.runs);
        const std::string html = Convert(*page, links.get(), "page.htm");
        const std::string name = std::string("\"") + c.expected + "\"";
        EXPECT_NE(html.find("coords=\"10,20,60,35\" alt=" + name + ">"), std::string::npos) << html;
        EXPECT_NE(html.find("height:15px\" aria-label=" + name + "></a>"), std::string::npos) << html;
    }
}

TEST_F(HtmlPageWriterTest, LinkTargetsFollowTheActionForm)
{
    struct Case {
        const char *action;
        const char *extension;
        const char *target;
        SitePages sitePages = {};
    };
    // Page numbers are written with at least four digits, so 12345 keeps all five. An empty or
    // zero page gives no target. Within a site, pages 3 to 12 become files 1 to 10, and any page
    // outside gives no target. Every "actionURI:" is removed, even one in the middle. javascript,
    // vbscript and data addresses are refused in any case and with blanks inside. "datafile.htm"
    // is kept, because only the scheme is compared.
    for (const Case &c :
         {Case{"actionGoTo:12", ".htm", "pg_0012.htm"}, Case{"actionGoTo:12345", ".html", "pg_12345.html"},
          Case{"actionGoTo:", ".htm", ""}, Case{"actionGoTo:0", ".htm", ""},
          // a site of pages 3 to 12: page 3 is its first file
          Case{"actionGoTo:3", ".htm", "pg_0001.htm", {3, 12}}, Case{"actionGoTo:7", ".htm", "pg_0005.htm", {3, 12}},
          Case{"actionGoTo:12", ".htm", "pg_0010.htm", {3, 12}}, Case{"actionGoTo:2", ".htm", "", {3, 12}},
          Case{"actionGoTo:51", ".htm", "", {3, 12}}, Case{"actionURI:http://a/", ".htm", "http://a/", {3, 12}},
          Case{"actionURI:http://a/actionURI:b", ".htm", "http://a/b"},
          Case{"actionURI:mailto:x@example.com", ".htm", "mailto:x@example.com"},
          Case{"actionURI:JavaScript:x", ".htm", ""}, Case{"actionURI: java\tscript:x", ".htm", ""},
          Case{"actionURI:VBSCRIPT:x", ".htm", ""}, Case{"actionURI:data:text/html,x", ".htm", ""},
          Case{"actionURI:datafile.htm", ".htm", "datafile.htm"}, Case{"javascript:x", ".htm", ""},
          Case{"actionLaunch:run.exe", ".htm", "actionLaunch:run.exe"}}) {
        EXPECT_EQ(LinkTarget(c.action, c.extension, c.sitePages), c.target) << c.action;
    }
}

// ---- Continuous-page mode

TEST_F(HtmlPageWriterTest, ContinuousPagesStandOneBelowTheOtherInOneFile)
{
    writer.continuousPageMode = true;
    // The left offset stays the same for every page, while the top offset grows with each page.
    writer.pageOffsetX = 5;
    auto links = NewLinks({{{1, 2, 3, 4}, "actionGoTo:2"}});
    std::string html;
    int index = 0;
    for (const int32_t height : {1000, 1100, 900}) {
        auto page = NewPage(20, height, {Item{.x = 2, .y = 30, .size = 20}});
        html = Convert(*page, links.get(), "pg_000" + std::to_string(++index) + ".htm");
        EXPECT_EQ(result, 1);
    }
    // Each page adds its height plus a gap of 10: 1000 + 1100 + 900 + 3 × 10 = 3030, and the
    // pictures stand at 0, 1010 and 2120.
    EXPECT_EQ(writer.pageOffsetY, 3030);
    // Each page appends a whole document of its own to index.htm, so three pages give three heads
    // and three closing tags.
    EXPECT_EQ(Occurrences(html, "<!DOCTYPE"), 3u);
    EXPECT_EQ(Occurrences(html, "</html>"), 3u);
    EXPECT_EQ(html.find("currentZoom"), std::string::npos);
    EXPECT_EQ(html.find("<map"), std::string::npos) << "no image map in a continuous page";
    for (const char *picture :
         {"<div style=\"position:absolute;top:0;left:5\"><img width=\"20\" height=\"1000\" src=\"pg_0001.jpg\"",
          "<div style=\"position:absolute;top:1010;left:5\"><img width=\"20\" height=\"1100\" src=\"pg_0002.jpg\"",
          "<div style=\"position:absolute;top:2120;left:5\"><img width=\"20\" height=\"900\" src=\"pg_0003.jpg\""})
        EXPECT_NE(html.find(picture), std::string::npos) << picture;
    std::vector<int> tops;
    for (const Span &span : SpansIn(html))
        tops.push_back(span.top);
    // Each span's top is its page's top plus 30 - 20 + 2 = 12, so 12, 1022 and 2132.
    EXPECT_EQ(tops, (std::vector<int>{12, 1022, 2132}));
    EXPECT_NE(html.find("<title>pg_0003</title>"), std::string::npos);
    // Only the pictures get files of their own. The pages live in index.htm.
    EXPECT_FALSE(std::filesystem::exists(dir.File("pg_0001.htm")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("pg_0003.jpg")));
}

TEST_F(HtmlPageWriterTest, ContinuousPagesCanLeaveOutThePictures)
{
    // The flag only affects continuous pages; a single page keeps its picture.
    SetProfile(settings::profile::m_bRemovePics::Flag, 1);
    auto single = NewPage(20, 20);
    EXPECT_NE(Convert(*single).find("<img"), std::string::npos) << "only the continuous page leaves them out";
    writer.continuousPageMode = true;
    auto page = NewPage(20, 20, {Item{.x = 2, .y = 15}});
    const std::string html = Convert(*page);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(SpanTexts(html), std::vector<std::string>{"a"});
}

// ---- The page object afterwards

TEST_F(HtmlPageWriterTest, ThePageObjectKeepsOnlyItsTextAndEmptiedBlocks)
{
    // One block of each kind, plus a polygon and a clip with a region added after them.
    auto page = NewPage(40, 30,
                        {Item{.x = 1, .y = 20}, Item{.kind = Kind::Image}, Item{.kind = Kind::Line},
                         Item{.kind = Kind::Clip}, Item{.x = 5, .y = 20, .orientation = 900}});
    AddRectangle(*page, 0, 0, 5, 5, 0);
    AddClip(*page, RegionRect{0, 0, 10, 10});
    Convert(*page);
    std::vector<int32_t> types;
    for (int32_t i = 0; i < page->blockCount; ++i)
        types.push_back(page->blocks[i]->blockType);
    // Afterwards only the text blocks keep their type; the other blocks are released, and their
    // data pointers are cleared.
    EXPECT_EQ(types, (std::vector<int32_t>{PAGE_BLOCK_TEXT, PAGE_BLOCK_RELEASED, PAGE_BLOCK_RELEASED, PAGE_BLOCK_TEXT,
                                           PAGE_BLOCK_RELEASED, PAGE_BLOCK_RELEASED}));
    EXPECT_EQ(page->blocks[1]->line, nullptr);
    // PDF_DestroyPageObject is used to free the page, so it must cope with the released blocks.
    PDF_DestroyPageObject(page.release());
}

// ---- A rendered PDF page

// A browser puts the baseline below a span's top by the face's ascent plus
// half the leading. Liberation Sans (Arial) reaches 0.905 em above and
// 0.212 em below its baseline, Latin Modern Roman 1.127 and 0.290: at 20
// pixels the baseline is 18 pixels below the top with line heights of 22 and
// 19 pixels respectively.
TEST_F(HtmlPageWriterTest, EachClassGetsTheLineHeightThatPutsItsBaselineOnTheRunsBaseline)
{
    const std::string html = ConvertRuns({{.x = 10, .y = 30, .face = "Arial"},
                                          {.x = 10, .y = 60, .face = "Latin Modern Roman"},
                                          {.x = 10, .y = 90, .size = 2, .face = "Arial"}});
    EXPECT_NE(html.find("font-family:Arial;color:#000000;line-height:22px;}"), std::string::npos) << html;
    EXPECT_NE(html.find("font-family:Latin Modern Roman;color:#000000;line-height:19px;}"), std::string::npos) << html;
    EXPECT_NE(html.find("font-size:2px;font-family:Arial;color:#000000;line-height:0px;}"), std::string::npos)
        << "never a negative line height";

    test::FontconfigScope noFonts;
    // The classes from the first conversion are cleared, so ft0 is made again and measured without
    // font files.
    writer.fontClasses.Clear();
    const std::string withoutFonts = ConvertRuns({{.x = 10, .y = 30, .face = "Arial"}});
    EXPECT_NE(withoutFonts.find("font-family:Arial;color:#000000;}"), std::string::npos)
        << "without a font file the browser's own line height stays";
}

TEST_F(HtmlPageWriterTest, TheShippedFontTableGivesTheFontClassesFacesABrowserHas)
{
    // The shipped config.ini in the module folder maps PDF base font names to faces a browser has.
    WriteFileBytes(module.File("config.ini"), ReadFileBytes(test::ShippedFile("config.ini")));
    struct Case {
        const char *baseFont;
        const char *fontClass; // the rule's text after the class name
    };
    // A subset prefix before '+' is ignored. Bold and italic come from the base font's name and go
    // into the class, not into the face name.
    const Case cases[] = {
        {"CMR10", "{font-style:normal;font-weight:normal;font-size:20px;font-family:Latin Modern Roman;"},
        {"TimesNewRomanPSMT", "{font-style:normal;font-weight:normal;font-size:20px;font-family:Times New Roman;"},
        {"Courier", "{font-style:normal;font-weight:normal;font-size:20px;font-family:Courier New;"},
        {"ABCDEF+CMBX10", "{font-style:normal;font-weight:bold;font-size:20px;font-family:Latin Modern Roman;"},
        {"Arial-BoldMT", "{font-style:normal;font-weight:bold;font-size:20px;font-family:Arial;"},
        {"LiberationSerif-Italic", "{font-style:italic;font-weight:normal;font-size:20px;font-family:Times New Roman;"},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        const std::string font = pdf.AddFont(c.baseFont);
        pdf.AddPage(200, 100, "BT /" + font + " 20 Tf 20 40 Td (Text) Tj ET");
        const std::string html = ConvertFirstPage(pdf, "fonts.htm");
        EXPECT_NE(html.find(std::string(".ft0") + c.fontClass), std::string::npos) << c.baseFont << "\n" << html;
        EXPECT_EQ(SpanTexts(html), std::vector<std::string>{"Text"}) << c.baseFont;
    }
}

// A word kerned apart by a hair (as TeX sets "member": [(mem)28(b)-28(er)])
// stays one word wherever on the pixel grid it begins.
TEST_F(HtmlPageWriterTest, AKernedWordStaysOneWord)
{
    // Five sizes, each at five positions on the pixel grid. The kerning of 28 thousandths of an em
    // moves "b" by a fraction of a pixel, which must never become a word gap.
    for (const double size : {9.0, 10.0, 11.0, 12.0, 13.8})
        for (const double x : {20.0, 20.2, 20.4, 20.6, 20.8}) {
            PdfBuilder pdf;
            const std::string font = pdf.AddFont("Helvetica");
            pdf.AddPage(200, 100,
                        "BT /" + font + " " + std::to_string(size) + " Tf " + std::to_string(x) +
                            " 40 Td [(mem)28(b)-28(er)] TJ ET");
            EXPECT_EQ(SpanTexts(ConvertFirstPage(pdf, "kerned.htm")), std::vector<std::string>{"member"})
                << size << " points at x " << x;
        }
}

TEST_F(HtmlPageWriterTest, ARenderedPageBecomesAPageWithItsTextPictureAndLinks)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    // The red square covers PDF x and y 0 to 50. PDF y runs upward, so in the 100-pixel picture it
    // covers x 0 to 50 and y 50 to 100, and (20, 80) lies inside it.
    const int first = pdf.AddPage(200, 100, "1 0 0 rg 0 0 50 50 re f BT /" + font + " 20 Tf 60 40 Td (Hi & bye) Tj ET");
    const int second = pdf.AddPage(200, 100);
    pdf.AddLink(first, {10, 10, 40, 30}, test::Action::GoTo(test::Dest::Page(second)));
    pdf.AddLink(first, {100, 10, 140, 30}, test::Action::Uri("javascript:alert(1)"));
    const std::string html = ConvertFirstPage(pdf, "pg_0001.htm");
    // Spaces are dropped before comparing, since where the writer splits "Hi & bye" into spans and
    // spaces is not what this test checks.
    std::string text;
    for (const std::string &span : SpanTexts(html))
        for (const char c : span)
            if (c != ' ')
                text.push_back(c);
    EXPECT_EQ(text, "Hi&amp;bye") << html;
    // The link's PDF rectangle y 10 to 30 becomes 70 to 90 on a page 100 pixels high, because 100
    // - 30 = 70 and 100 - 10 = 90.
    EXPECT_NE(html.find("<area href=\"pg_0002.htm\" shape=\"rect\" coords=\"10,70,40,90\" alt=\"page 2\">"),
              std::string::npos)
        << html;
    // The javascript link keeps its area in the map but leads nowhere.
    EXPECT_NE(html.find("<area href=\"\" shape=\"rect\""), std::string::npos);
    const auto picture = DecodeJpegFile(dir.File("pg_0001.jpg"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 100);
    EXPECT_TRUE(Near(picture->At(20, 80), 0x000000FF)) << "the red square";
    EXPECT_TRUE(Near(picture->At(150, 20), 0x00FFFFFF));
}

} // namespace
} // namespace lumora
