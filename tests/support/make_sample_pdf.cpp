// Writes resources/sample.pdf, the small document the project ships to try the
// converter on: four pages of text in several fonts, sizes and colours, rules,
// a picture, links within the document and to the web, and a two-level outline.
//
// It is not part of the build. To rebuild sample.pdf, from the repository root:
//
//   g++ -std=c++20 -Itests tests/support/PdfBuilder.cpp
//       tests/support/make_sample_pdf.cpp -o /tmp/make_sample_pdf
//   /tmp/make_sample_pdf resources/sample.pdf
//
// The output is the same on every run, so an unchanged program gives an
// unchanged file.
#include "support/PdfBuilder.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

using namespace lumora::test;

namespace {

// US Letter in points with one-inch margins; kTextWidth, 468 points, is the width that Paragraph
// wraps to.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 72;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;

// Resource names of the five standard fonts, filled in WriteSample and read by PageWriter for
// headings and footers.
struct Fonts {
    std::string sans, sansBold, serif, serifItalic, mono;
};

// A rough advance of one character in em, good enough for ragged-right
// wrapping without the fonts' metrics.
double CharWidth(char c, bool serif)
{
    // A space counts as narrow. For example, 'H' gives 0.68 in sans, 'm' gives 0.85 and 'e' gives
    // 0.54.
    std::string_view narrow = "iljtfr.,;:'!|I()[] ";
    std::string_view wide = "mwMW";
    if (narrow.find(c) != std::string_view::npos)
        return 0.28;
    if (wide.find(c) != std::string_view::npos)
        return 0.85;
    if (c >= 'A' && c <= 'Z')
        return serif ? 0.66 : 0.68;
    return serif ? 0.47 : 0.54;
}

double TextWidth(const std::string &text, double size, bool serif)
{
    double width = 0;
    for (char c : text)
        width += CharWidth(c, serif);
    return width * size;
}

// Greedy wrapping on single spaces: a word joins the current line unless the longer line would
// pass width, in which case the line is closed and the word starts the next one. A word wider than
// width still gets a line of its own, because a break needs a non-empty line; empty text gives no
// lines.
std::vector<std::string> Wrap(const std::string &text, double size, bool serif, double width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(candidate, size, serif) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Lays out one page's content top-down; y is the next baseline.
class PageWriter {
public:
    // The writer keeps a reference to fonts, which must outlive it.
    explicit PageWriter(const Fonts &fonts) : fonts_(fonts) {}

    double Y() const { return y_; }
    void Skip(double points) { y_ -= points; }

    // Each line is its own BT/ET block at an absolute position; the baseline then drops by 1.3
    // times the size, 15.6 points for 12-point text.
    void Line(const std::string &font, double size, const std::string &text, double x = kMargin,
              const std::string &colour = "0 g")
    {
        content_ += colour + " BT /" + font + " " + PdfNumber(size) + " Tf " + PdfNumber(x) + " " + PdfNumber(y_) +
                    " Td " + PdfLiteral(text) + " Tj ET\n";
        y_ -= size * 1.3;
    }

    // Line lowers y by 20.8 for the 16-point heading, so the rule at y + 14 falls 6.8 points under
    // the heading's baseline.
    void Heading(const std::string &text)
    {
        Skip(8);
        Line(fonts_.sansBold, 16, text, kMargin, "0.1 0.2 0.5 rg");
        Rule(kMargin, y_ + 14, kPageWidth - kMargin, 0.75, "0.1 0.2 0.5 RG");
        Skip(6);
    }

    void Paragraph(const std::string &font, double size, const std::string &text, bool serif,
                   const std::string &colour = "0 g")
    {
        // Only the first line is placed absolutely; later ones move down with T* by the TL
        // leading. The baseline then drops by the leading of every line plus 0.6 of the size:
        // three 12-point lines give 3 * 16.2 + 7.2 = 55.8 points.
        double leading = size * 1.35;
        std::vector<std::string> lines = Wrap(text, size, serif, kTextWidth);
        content_ += colour + " BT /" + font + " " + PdfNumber(size) + " Tf " + PdfNumber(leading) + " TL " +
                    PdfNumber(kMargin) + " " + PdfNumber(y_) + " Td\n";
        for (size_t i = 0; i < lines.size(); ++i)
            content_ += (i ? "T* " : "") + PdfLiteral(lines[i]) + " Tj\n";
        content_ += "ET\n";
        y_ -= leading * static_cast<double>(lines.size()) + size * 0.6;
    }

    // q and Q keep the rule's colour, width and dash from reaching later drawing.
    void Rule(double x0, double y, double x1, double width, const std::string &colour = "0 G",
              const std::string &dash = "[] 0 d")
    {
        content_ += "q " + colour + " " + PdfNumber(width) + " w " + dash + " " + PdfNumber(x0) + " " + PdfNumber(y) +
                    " m " + PdfNumber(x1) + " " + PdfNumber(y) + " l S Q\n";
    }

    void Raw(const std::string &content) { content_ += content; }

    // The footer sits at fixed heights, the rule at 60 and the text at 44, whatever y is, so it
    // lands below the bottom margin.
    void Footer(int pageNumber)
    {
        Rule(kMargin, 60, kPageWidth - kMargin, 0.5, "0.6 G");
        content_ += "0.4 g BT /" + fonts_.serifItalic + " 9 Tf " + PdfNumber(kPageWidth / 2 - 40) +
                    " 44 Td (Lumora sample, page " + std::to_string(pageNumber) + ") Tj ET\n";
    }

    std::string Content() const { return content_; }

private:
    const Fonts &fonts_;
    std::string content_;
    // 720, one margin below the top edge.
    double y_ = kPageHeight - kMargin;
};

// A link word drawn in blue with an underline; returns its rectangle.
Rect LinkText(PageWriter &page, const std::string &font, double size, double x, const std::string &text, bool serif)
{
    // The rectangle reaches 1 point past each end of the text, 4 points under the baseline to
    // cover the underline at 2 under, and the font size above it; the width is the estimate, not a
    // measurement.
    double y = page.Y();
    double width = TextWidth(text, size, serif);
    page.Raw("0 0 0.8 rg BT /" + font + " " + PdfNumber(size) + " Tf " + PdfNumber(x) + " " + PdfNumber(y) + " Td " +
             PdfLiteral(text) + " Tj ET\n");
    page.Rule(x, y - 2, x + width, 0.6, "0 0 0.8 RG");
    page.Skip(size * 1.6);
    return Rect{x - 1, y - 4, x + width + 1, y + size};
}

// A link without a visible border: the text says it is a link.
void Link(PdfBuilder &pdf, int page, Rect rect, std::optional<Action> action, std::optional<Dest> dest = {})
{
    // A border width of 0 writes /Border [0 0 0], so no box is drawn around the link.
    LinkSpec link;
    link.rect = rect;
    link.action = std::move(action);
    link.dest = std::move(dest);
    link.borderWidth = 0;
    pdf.AddLink(page, std::move(link));
}

// A link that carries a /Dest and no action.
void Link(PdfBuilder &pdf, int page, Rect rect, Dest dest) { Link(pdf, page, rect, std::nullopt, std::move(dest)); }

void WriteSample(const std::string &path)
{
    PdfBuilder pdf;
    pdf.SetVersion("1.4");
    // A braced initializer evaluates its elements left to right, so the fonts are added in the
    // order listed.
    Fonts fonts{pdf.AddFont("Helvetica"), pdf.AddFont("Helvetica-Bold"), pdf.AddFont("Times-Roman"),
                pdf.AddFont("Times-Italic"), pdf.AddFont("Courier")};
    // 64 by 48 pixels make 9216 bytes of uncompressed RGB.
    std::string picture = pdf.AddImage(ImageSpec::Rgb(64, 48, RgbGradient(64, 48)));

    // All four pages exist before any content is written, so page 1's link and page 4's contents
    // can point at later pages; each page's content is filled in afterwards through Page().
    int pages[4];
    for (int &page : pages)
        page = pdf.AddPage(kPageWidth, kPageHeight);

    // Page 1: title and introduction.
    PageWriter one(fonts);
    // Moves from the starting baseline 720 down to 680, leaving room above the 28-point title.
    one.Skip(40);
    one.Line(fonts.sansBold, 28, "Lumora Sample Document");
    one.Line(fonts.serifItalic, 14, "A small PDF file to try the converter on", kMargin, "0.3 g");
    one.Rule(kMargin, one.Y() + 4, kPageWidth - kMargin, 2, "0.8 0.2 0.1 RG");
    one.Skip(20);
    one.Heading("Introduction");
    one.Paragraph(fonts.serif, 12,
                  "This document holds a little of everything that a converter from PDF to web pages meets in "
                  "ordinary files: running text in several typefaces and sizes, headings, coloured words, thin "
                  "and thick rules, a filled shape, a picture, links and an outline. Each page is turned into a "
                  "picture of its graphics with the upright text placed over it.",
                  true);
    one.Paragraph(fonts.serif, 12,
                  "The outline of this file has two levels, so the bookmark tree of the generated site shows "
                  "chapters with their sections. The links below lead to a later page of this document and to a "
                  "page on the web.",
                  true);
    one.Skip(6);
    // Each call draws a line of link text and moves y down by 1.6 times the size; the rectangle it
    // returns becomes a link once the page content is set.
    Rect toPictures = LinkText(one, fonts.sans, 12, kMargin, "Go to the rules and the picture on page 3", false);
    Rect toWeb = LinkText(one, fonts.sans, 12, kMargin, "https://example.com/lumora/", false);
    one.Skip(10);
    // The heading's baseline comes 8 below the current y, so this top sits 28 points above it and
    // keeps the 16-point heading in view at the destination.
    double aboutTop = one.Y() + 20;
    one.Heading("About this file");
    one.Paragraph(fonts.sans, 10,
                  "The file is written by a small program of the project's test tools, byte by byte, so it "
                  "contains only standard fonts and an uncompressed image and stays small enough to keep in "
                  "the repository.",
                  false, "0.25 g");
    one.Footer(1);
    pdf.Page(pages[0]).content = one.Content();
    // An /XYZ top of 792 opens page 3 at its top edge; in PDF a zoom of 0 keeps the viewer's
    // current zoom.
    Link(pdf, pages[0], toPictures, Action::GoTo(Dest::Page(pages[2]).Xyz(0, kPageHeight, 0)));
    Link(pdf, pages[0], toWeb, Action::Uri("https://example.com/lumora/"));

    // Page 2: text in fonts, sizes and colours.
    PageWriter two(fonts);
    two.Heading("1. Text and type");
    // Taken before the 13-point subheading, whose baseline is the current y: 16 points above it
    // keeps the subheading in view. sizesTop, coloursTop, rulesTop and pictureHeadingTop follow
    // the same rule.
    double fontsTop = two.Y() + 16;
    two.Line(fonts.sansBold, 13, "Fonts");
    two.Paragraph(fonts.sans, 11,
                  "Helvetica is a plain sans-serif face. It is used here for short notes and for the headings, "
                  "where it is set in its bold weight.",
                  false);
    two.Paragraph(fonts.serif, 11,
                  "Times Roman is a serif face with a long history in newspapers and books; most of the running "
                  "text of this document is set in it.",
                  true);
    two.Paragraph(fonts.serifItalic, 11, "Times Italic marks titles, quotations and the occasional aside.", true);
    // Line neither wraps nor measures, so this code line must fit the text width on its own.
    two.Line(fonts.mono, 10, "Courier: for (int page = 1; page <= count; ++page) convert(page);");
    two.Skip(10);
    double sizesTop = two.Y() + 16;
    two.Line(fonts.sansBold, 13, "Sizes");
    // Each line lowers y by 1.3 times its size, 119.6 points in all for these six.
    const double sizes[] = {8, 10, 12, 16, 20, 26};
    for (double size : sizes)
        two.Line(fonts.serif, size, "Set in " + PdfNumber(size) + " points");
    two.Skip(10);
    double coloursTop = two.Y() + 16;
    two.Line(fonts.sansBold, 13, "Colours");
    two.Line(fonts.sans, 12, "Red text for warnings", kMargin, "0.8 0 0 rg");
    two.Line(fonts.sans, 12, "Green text for success", kMargin, "0 0.55 0 rg");
    two.Line(fonts.sans, 12, "Blue text for links and notes", kMargin, "0 0 0.8 rg");
    two.Line(fonts.serifItalic, 12, "Grey italic text for remarks", kMargin, "0.5 g");
    two.Footer(2);
    pdf.Page(pages[1]).content = two.Content();

    // Page 3: rules, shapes and a picture.
    PageWriter three(fonts);
    three.Heading("2. Rules and pictures");
    double rulesTop = three.Y() + 16;
    three.Line(fonts.sansBold, 13, "Rules");
    const double widths[] = {0.5, 1, 2, 4};
    for (double width : widths) {
        // Each rule sits on the current baseline, with its width label 3 points lower at x 384; y
        // then moves 18 points down.
        three.Rule(kMargin, three.Y(), kMargin + 300, width);
        three.Raw("0 g BT /" + fonts.sans + " 9 Tf " + PdfNumber(kMargin + 312) + " " + PdfNumber(three.Y() - 3) +
                  " Td (" + PdfNumber(width) + " pt) Tj ET\n");
        three.Skip(18);
    }
    three.Rule(kMargin, three.Y(), kMargin + 300, 1.5, "0.8 0.2 0.1 RG", "[6 3] 0 d");
    three.Raw("0 g BT /" + fonts.sans + " 9 Tf " + PdfNumber(kMargin + 312) + " " + PdfNumber(three.Y() - 3) +
              " Td (dashed) Tj ET\n");
    three.Skip(30);
    three.Line(fonts.sansBold, 13, "Shapes");
    // The three shapes share the band from top - 60 to top: a filled 140 by 60 rectangle, a
    // stroked one 170 points to the right, and a triangle with its apex at top. Skip(84) clears
    // the 60-point band plus a gap.
    double top = three.Y();
    three.Raw("0.95 0.75 0.2 rg " + PdfNumber(kMargin) + " " + PdfNumber(top - 60) + " 140 60 re f\n");
    three.Raw("q 0.1 0.3 0.6 RG 2 w " + PdfNumber(kMargin + 170) + " " + PdfNumber(top - 60) + " 140 60 re S Q\n");
    three.Raw("0.2 0.6 0.3 rg " + PdfNumber(kMargin + 340) + " " + PdfNumber(top - 60) + " m " +
              PdfNumber(kMargin + 420) + " " + PdfNumber(top - 60) + " l " + PdfNumber(kMargin + 380) + " " +
              PdfNumber(top) + " l h f\n");
    three.Skip(84);
    double pictureHeadingTop = three.Y() + 16;
    three.Line(fonts.sansBold, 13, "A picture");
    // The image is drawn at 192 by 144 points, three times its pixel size, with its top 4 points
    // below the current y and an outline on the same rectangle; Skip(168) is its 144-point height
    // plus 24.
    double pictureTop = three.Y() - 4;
    three.Raw(DrawImageOp(picture, kMargin, pictureTop - 144, 192, 144));
    three.Raw("q 0.3 G 0.5 w " + PdfNumber(kMargin) + " " + PdfNumber(pictureTop - 144) + " 192 144 re S Q\n");
    three.Skip(168);
    three.Line(fonts.serifItalic, 10, "A 64 by 48 pixel colour gradient, drawn at three times its size.");
    three.Footer(3);
    pdf.Page(pages[2]).content = three.Content();

    // Page 4: a short closing page with a link back.
    PageWriter four(fonts);
    four.Heading("3. Links and outline");
    four.Paragraph(fonts.serif, 12,
                   "Links become areas of an image map over the page picture. A link to another page of this "
                   "document leads to that page's file of the site; a link to the web keeps its address.",
                   true);
    four.Paragraph(fonts.serif, 12,
                   "The outline entries become the site's bookmark tree: each chapter of this document is an "
                   "entry at the first level, and its sections are entries at the second.",
                   true);
    four.Skip(6);
    four.Line(fonts.sansBold, 13, "Contents");
    // page is 1-based and becomes an index of pages[] as entry.page - 1.
    struct Entry {
        const char *title;
        int page;
    } contents[] = {
        {"Introduction", 1}, {"1. Text and type", 2}, {"2. Rules and pictures", 3}, {"3. Links and outline", 4}};
    for (const Entry &entry : contents) {
        double y = four.Y();
        four.Raw("0 0 0.8 rg BT /" + fonts.serif + " 12 Tf " + PdfNumber(kMargin + 12) + " " + PdfNumber(y) + " Td " +
                 PdfLiteral(entry.title) + " Tj ET\n");
        four.Raw("0 g BT /" + fonts.serif + " 12 Tf " + PdfNumber(kMargin + 300) + " " + PdfNumber(y) + " Td (" +
                 std::to_string(entry.page) + ") Tj ET\n");
        four.Rule(kMargin + 12, y - 3, kMargin + 310, 0.4, "0.7 G", "[1 2] 0 d");
        // The rectangle spans the title, the dotted leader and the page number, from 4 points
        // under the baseline to 12 above it.
        Link(pdf, pages[3], Rect{kMargin + 10, y - 4, kMargin + 310, y + 12}, Dest::Page(pages[entry.page - 1]));
        four.Skip(18);
    }
    four.Skip(16);
    // The panel is 62 points tall with its top 14 above the current y and a 3-point bar on its
    // left edge; after Skip(4) the Note lines that follow fall inside it.
    double boxTop = four.Y() + 14;
    four.Raw("0.93 0.95 1 rg " + PdfNumber(kMargin) + " " + PdfNumber(boxTop - 62) + " " + PdfNumber(kTextWidth) +
             " 62 re f q 0.1 0.2 0.5 RG 3 w " + PdfNumber(kMargin) + " " + PdfNumber(boxTop - 62) + " m " +
             PdfNumber(kMargin) + " " + PdfNumber(boxTop) + " l S Q\n");
    four.Skip(4);
    four.Line(fonts.sansBold, 11, "Note", kMargin + 14, "0.1 0.2 0.5 rg");
    four.Line(fonts.serif, 11, "Text over a coloured panel stays text in the web page; the panel goes into",
              kMargin + 14);
    four.Line(fonts.serif, 11, "the page picture beneath it.", kMargin + 14);
    four.Skip(30);
    Rect back = LinkText(four, fonts.sans, 12, kMargin, "Back to the first page", false);
    four.Footer(4);
    pdf.Page(pages[3]).content = four.Content();
    Link(pdf, pages[3], back, Dest::Page(pages[0]).Xyz(0, kPageHeight, 0));

    // Four chapter entries; the first three have sections that point at the tops taken during
    // layout, and the last has none.
    OutlineEntry intro("Introduction", Dest::Page(pages[0]));
    intro.children.emplace_back("About this file", Dest::Page(pages[0]).Xyz(0, aboutTop, 0));
    OutlineEntry text("Text and type", Dest::Page(pages[1]));
    text.children.emplace_back("Fonts", Dest::Page(pages[1]).Xyz(0, fontsTop, 0));
    text.children.emplace_back("Sizes", Dest::Page(pages[1]).Xyz(0, sizesTop, 0));
    text.children.emplace_back("Colours", Dest::Page(pages[1]).Xyz(0, coloursTop, 0));
    OutlineEntry rules("Rules and pictures", Dest::Page(pages[2]));
    rules.children.emplace_back("Rules", Dest::Page(pages[2]).Xyz(0, rulesTop, 0));
    rules.children.emplace_back("A picture", Dest::Page(pages[2]).Xyz(0, pictureHeadingTop, 0));
    OutlineEntry links("Links and outline", Dest::Page(pages[3]));
    pdf.SetOutline({intro, text, rules, links});
    pdf.AddCatalogEntry("/PageMode /UseOutlines");
    // AddObject runs inside the argument, so the info dictionary's object number is known when the
    // /Info entry is written.
    pdf.AddTrailerEntry("/Info " +
                        std::to_string(pdf.AddObject("<< /Title (Lumora Sample Document) "
                                                     "/Producer (Lumora test tools) >>")) +
                        " 0 R");
    // Save throws std::runtime_error when it cannot write, and main reports that error.
    pdf.Save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Exit codes: 2 for wrong usage, 1 when writing fails, 0 on success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    try {
        WriteSample(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
