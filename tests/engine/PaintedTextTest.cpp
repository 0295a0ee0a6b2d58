// Text painted into the page bitmap, held against pdftoppm's rendering of
// the same page: the glyphs must cover about the same pixels.
#include "engine/EngineHandle.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"
#include "surface/Dib.h"
#include "surface/FontTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::TempDir;

constexpr int kDpi = 100;
constexpr uint8_t kInkThreshold = 128;

// Which pixels of a page are ink (darker than mid-grey).
struct InkMap {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;

    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
    size_t Count() const { return size_t(std::count(ink.begin(), ink.end(), true)); }
};

// A binary greymap ("P5", at most 255) as pdftoppm -gray writes it.
std::optional<InkMap> ReadGreymap(const std::string &path)
{
    std::istringstream file(test::ReadFileBytes(path));
    std::string magic;
    int maxValue = 0;
    InkMap map;
    file >> magic >> map.width >> map.height >> maxValue;
    file.get(); // the one white-space byte before the pixels
    if (magic != "P5" || maxValue != 255 || map.width <= 0 || map.height <= 0)
        return std::nullopt;
    std::string pixels(size_t(map.width) * map.height, '\0');
    if (!file.read(pixels.data(), std::streamsize(pixels.size())))
        return std::nullopt;
    for (const char pixel : pixels)
        map.ink.push_back(uint8_t(pixel) < kInkThreshold);
    return map;
}

InkMap InkOfSurface(const DrawSurface &surface)
{
    InkMap map{surface.GetWidth(), surface.GetHeight(), {}};
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const uint32_t colour = surface.PixelAt(x, y);
            const uint32_t grey = (RedOf(colour) * 299 + GreenOf(colour) * 587 + BlueOf(colour) * 114) / 1000;
            map.ink.push_back(grey < kInkThreshold);
        }
    return map;
}

// Whether any pixel of each square cell of the map is ink, the map moved
// by (dx, dy) first.
constexpr int kCell = 3;
std::vector<bool> InkedCells(const InkMap &map, int dx, int dy, int columns, int rows)
{
    std::vector<bool> cells(size_t(columns) * rows);
    for (int y = 0; y < rows * kCell; ++y)
        for (int x = 0; x < columns * kCell; ++x)
            if (map.At(x - dx, y - dy))
                cells[size_t(y / kCell) * columns + x / kCell] = true;
    return cells;
}

// The share of the cells inked by either rendering that the other leaves
// blank, with ours moved by up to two pixels either way to where it fits
// best. Cells of a few pixels let through what two faces of the same
// metrics differ by (shapes, stroke weights, antialiasing, the pixel grid
// of each glyph's origin) and catch glyphs out of their place or size.
double InkOff(const InkMap &ours, const InkMap &theirs)
{
    constexpr int kReach = 2;
    const int columns = theirs.width / kCell;
    const int rows = theirs.height / kCell;
    const std::vector<bool> reference = InkedCells(theirs, 0, 0, columns, rows);
    double best = 1;
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const std::vector<bool> moved = InkedCells(ours, dx, dy, columns, rows);
            size_t differing = 0;
            size_t either = 0;
            for (size_t i = 0; i < reference.size(); ++i) {
                differing += moved[i] != reference[i];
                either += moved[i] || reference[i];
            }
            if (either > 0)
                best = std::min(best, double(differing) / double(either));
        }
    return best;
}

// Helvetica with its own encoding (and widths) in the given entries.
test::FontSpec HelveticaWith(std::string entries)
{
    test::FontSpec font;
    font.baseFont = "Helvetica";
    font.encoding.clear();
    font.extraEntries = std::move(entries);
    return font;
}

struct PaintedTextCase {
    const char *name;
    std::string content; // the page's text, with F1 Helvetica, F2 Times-Roman, F3 Courier, F4 (below)
};

// The standard faces stand in for pdftoppm's by their metrics, not by their
// shapes: about a seventh to a fifth of the cells differ where every glyph
// is in its place. Glyphs at half their width, as a width hint taken for an
// average width drew them, are off by more than half.
constexpr double kMostInkOff = 0.3;

const std::string kWords = "(Hello, here is some text without a meaning; it should show how) Tj "
                           "0 -14 Td (a printed page will look: Quartz glyphs jump by vexing wild dog.) Tj ";

class PaintedText : public ::testing::TestWithParam<PaintedTextCase> {
protected:
    // The page painted through the page bitmap and by pdftoppm; none when
    // pdftoppm is not there to compare with.
    std::optional<std::pair<InkMap, InkMap>> PaintBoth(const std::string &content)
    {
        PdfBuilder pdf;
        pdf.AddFont("Helvetica");
        pdf.AddFont("Times-Roman");
        pdf.AddFont("Courier");
        // Helvetica with two Cyrillic letters that the face the table gives
        // lacks (schwa and barred o, as A and B).
        pdf.AddFont(HelveticaWith("/Encoding << /Differences [65 /uni04D8 /uni04E8] >> "
                                  "/FirstChar 65 /LastChar 66 /Widths [667 778]"));
        pdf.AddPage(420, 120, content);
        const std::string path = dir.File("text.pdf");
        pdf.Save(path);

        const std::string prefix = dir.File("poppler");
        const test::ProgramResult run =
            test::RunProgram({"pdftoppm", "-r", std::to_string(kDpi), "-gray", "-singlefile", path, prefix});
        if (run.exitCode == -1)
            return std::nullopt;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::optional<InkMap> theirs = ReadGreymap(prefix + ".pgm");
        EXPECT_TRUE(theirs);

        EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, kDpi);
        EXPECT_NE(handle, nullptr);
        if (!handle || !theirs)
            return std::pair<InkMap, InkMap>{};
        PageBmp bitmap = PDF_GetPageBmp(handle, 1);
        EXPECT_NE(bitmap, nullptr);
        InkMap ours = InkOfSurface(handle->surface);
        PDF_DestroyPageBmp(bitmap);
        PDF_Close(handle);
        return std::make_pair(std::move(ours), *theirs);
    }

    // The standard names in the faces the shipped table gives them, so that
    // the test does not depend on the table beside the executable.
    void SetUp() override
    {
        module.WriteConfigIni("[FontNameMapping]\nFontCount=3\nDefaultFontName=Liberation Sans\n"
                              "PdfFontName1=Helvetica\nOsFontName1=Liberation Sans\n"
                              "PdfFontName2=Times-Roman\nOsFontName2=Liberation Serif\n"
                              "PdfFontName3=Courier\nOsFontName3=Liberation Mono\n");
    }

    test::ModuleDirectoryScope module;
    TempDir dir;
};

TEST_P(PaintedText, CoversAboutThePixelsPdftoppmPaints)
{
    const PaintedTextCase &c = GetParam();
    const auto both = PaintBoth(c.content);
    if (!both)
        GTEST_SKIP() << "pdftoppm is not installed";
    const auto &[ours, theirs] = *both;
    ASSERT_GT(theirs.Count(), 0u);
    EXPECT_LT(InkOff(ours, theirs), kMostInkOff)
        << "ours " << ours.Count() << " pixels of ink, pdftoppm's " << theirs.Count();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PaintedText,
    ::testing::Values(
        PaintedTextCase{"Helvetica", "BT /F1 11 Tf 10 90 Td " + kWords + "ET"},
        PaintedTextCase{"TimesRoman", "BT /F2 11 Tf 10 90 Td " + kWords + "ET"},
        PaintedTextCase{"Courier", "BT /F3 10 Tf 10 90 Td " + kWords + "ET"},
        // Character spacing widens each advance beyond its glyph, and
        // horizontal scaling narrows both.
        PaintedTextCase{"Spaced", "BT /F1 11 Tf 0.5 Tc 90 Tz 10 90 Td " + kWords + "ET"},
        PaintedTextCase{"TurnedAQuarterTurn", "BT /F1 14 Tf 0 1 -1 0 30 5 Tm (Turned upward) Tj ET "
                                              "BT /F2 14 Tf 0 -1 1 0 400 110 Tm (and turned downward) Tj ET"},
        PaintedTextCase{"LettersTheFaceLacks", "BT /F4 20 Tf 10 60 Td (ABBABAAB) Tj ET"},
        PaintedTextCase{"Sloped", "BT /F1 14 Tf 0.866 0.5 -0.5 0.866 120 10 Tm (Sloped by thirty degrees) Tj ET"}),
    [](const ::testing::TestParamInfo<PaintedTextCase> &info) { return std::string(info.param.name); });

// A character that no font has (here an unassigned code point, by its glyph name)
// is left out, as pdftoppm leaves it out, not painted as a box.
TEST(PaintedTextMissing, ACharacterNoFontHasPaintsNothing)
{
    test::ModuleDirectoryScope module;
    module.WriteConfigIni("[FontNameMapping]\nFontCount=1\nPdfFontName1=Helvetica\nOsFontName1=Liberation Sans\n");
    PdfBuilder pdf;
    pdf.AddFont(HelveticaWith("/Encoding << /Differences [65 /uni0378] >>"));
    pdf.AddPage(100, 50, "BT /F1 30 Tf 10 10 Td (AAA) Tj ET BT /F1 30 Tf 0 1 -1 0 90 5 Tm (AA) Tj ET");
    TempDir dir;
    const std::string path = dir.File("missing.pdf");
    pdf.Save(path);
    EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 72);
    ASSERT_NE(handle, nullptr);
    PageBmp bitmap = PDF_GetPageBmp(handle, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(InkOfSurface(handle->surface).Count(), 0u);
    PDF_DestroyPageBmp(bitmap);
    PDF_Close(handle);
}

} // namespace
} // namespace lumora
