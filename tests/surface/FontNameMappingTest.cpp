// The font name mapping: the user's table in config.ini, the family part
// against the installed families, the default face.
#include "FontTestSupport.h"

#include "support/ScopedEnvironment.h"
#include "surface/FontNameMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace lumora {
namespace {

// Each test gets its own temporary folder standing in for the executable's and a mapping of its
// own; module is declared before mapping, so the folder is in place when the mapping is made and
// outlives it when both are destroyed in reverse order.
class FontNameMappingTest : public ::testing::Test {
protected:
    // Goes to whatever mapping is current, so after NewMapping the lookups reach the fresh one.
    std::string Lookup(const std::string &name) { return mapping->Lookup(name); }
    // A mapping made afresh, as for the next document.
    void NewMapping() { mapping = std::make_unique<FontNameMapping>(); }

    test::ModuleDirectoryScope module;
    // Made before any test body runs, yet tests that write config.ini afterwards still see its
    // table: the table is read at the first lookup of a page, not at construction.
    std::unique_ptr<FontNameMapping> mapping = std::make_unique<FontNameMapping>();
};

// Linear search of the installed family list; comparison is case-exact here, unlike the mapping's
// own family step.
bool IsInstalled(const std::string &family)
{
    const auto list = InstalledFontList();
    return std::find(list->begin(), list->end(), family) != list->end();
}

// With no config.ini the table is empty, so each name goes to the family step: the whole name is
// tried against the installed families, then the part before a comma or hyphen, and failing both
// the default face Arial is returned.
TEST_F(FontNameMappingTest, WithoutConfigIniTheFamilyPartOrTheDefaultFaceIsUsed)
{
    struct Case {
        const char *name;
        const char *face;
    };
    // For "DejaVu Sans,BoldItalic" the cut leaves "DejaVu Sans", an installed family, which is
    // returned. For "LiberationSans-Bold" the cut leaves "LiberationSans", which matches no
    // family, so the default face is returned.
    const Case cases[] = {
        {"Arial,Bold", "Arial"},                     // an alias only, so by way of the default face
        {"ABCDEF+Foo-Bold", "Arial"},                // cut to ABCDEF+Foo, which nothing has
        {"", "Arial"},                               // empty stays empty and matches nothing
        {"Liberation Serif", "Liberation Serif"},    // whole name, installed
        {"DejaVu Sans,BoldItalic", "DejaVu Sans"},   // cut at the comma
        {"LIBERATION SANS-Bold", "LIBERATION SANS"}, // the PDF's letters, not the installed ones
        {"Liberation Sans Narrow-Bold", "Liberation Sans Narrow"},
        {"LiberationSans-Bold", "Arial"}, // no such family without the blank
    };
    for (const auto &c : cases)
        EXPECT_EQ(Lookup(c.name), c.face) << c.name;
    // Load reports false because no file was there to give a table.
    EXPECT_FALSE(mapping->Load());
}

// The table is consulted before the family step, and only for a name equal in every byte and in
// case to a PdfFontName entry.
TEST_F(FontNameMappingTest, TheTableMatchesOnlyTheWholeCaseExactNameAndTheFirstEntryWins)
{
    module.WriteConfigIni("[FontNameMapping]\n"
                          "FontCount=3\n"
                          "DefaultFontName=DejaVu Serif\n"
                          "PdfFontName1=Arial,Bold\n"
                          "OsFontName1=Liberation Sans\n"
                          "PdfFontName2=Arial,Bold\n"
                          "OsFontName2=Second Entry\n"
                          "PdfFontName3=Wingdings\n"
                          "OsFontName3=Not Installed At All\n");
    // Entries 1 and 2 share a PDF name, and the earlier one is the one returned.
    EXPECT_EQ(Lookup("Arial,Bold"), "Liberation Sans");
    EXPECT_EQ(Lookup("arial,bold"), "DejaVu Serif"); // family step, then the configured default
    // A bare "Arial" is neither in the table nor an installed family, so the configured
    // DefaultFontName replaces Arial as the fallback.
    EXPECT_EQ(Lookup("Arial"), "DejaVu Serif");
    EXPECT_EQ(Lookup("Wingdings"), "Not Installed At All"); // the table's face is taken as it is
    // Misses the table, and the family step matches "DEJAVU SANS" against the installed family
    // regardless of case.
    EXPECT_EQ(Lookup("DEJAVU SANS-Oblique"), "DEJAVU SANS");
}

// FontCount promises two entries but the file holds one: the count still stands, and the missing
// keys of entry 2 read as "Default", so that entry maps "Default" to "Default".
TEST_F(FontNameMappingTest, EntriesMissingFromTheFileMapDefaultToDefault)
{
    module.WriteConfigIni("[FontNameMapping]\nFontCount=2\nPdfFontName1=Foo\nOsFontName1=Liberation Mono\n");
    EXPECT_TRUE(mapping->Load());
    EXPECT_EQ(mapping->Count(), 2);
    EXPECT_EQ(Lookup("Foo"), "Liberation Mono");
    EXPECT_EQ(Lookup("Default"), "Default");
    // With no DefaultFontName key the default face stays Arial.
    EXPECT_EQ(mapping->DefaultFace(), "Arial");
}

// Key names match in any case, only keys whose number is exactly 1 to FontCount in plain decimal
// count, and of two lines with the same key the first is read.
TEST_F(FontNameMappingTest, EntriesAreTheKeysNumberedOneToTheCountInAnyCaseTheFirstLineWinning)
{
    module.WriteConfigIni("[FontNameMapping]\n"
                          "FontCount=3\n"
                          "osfontname3=Lower Case Key\n"
                          "PDFFONTNAME3=Three\n"
                          "PdfFontName2=Two\n"
                          "OsFontName2=First Line\n"
                          "OsFontName2=Second Line\n"
                          "PdfFontName01=Zero One\n"
                          "OsFontName01=Leading Zero\n"
                          "PdfFontName1x=One X\n"
                          "OsFontName1x=Not A Number\n"
                          "PdfFontName4=Four\n"
                          "OsFontName4=Beyond The Count\n");
    EXPECT_TRUE(mapping->Load());
    EXPECT_EQ(mapping->Count(), 3);
    // Entry 3 is read through lower- and upper-case key spellings.
    EXPECT_EQ(Lookup("Three"), "Lower Case Key");
    EXPECT_EQ(Lookup("Two"), "First Line");
    // "01", "1x" and "4" (beyond the count of 3) name no entry, so these names fall through to the
    // default face.
    for (const char *notAnEntry : {"Zero One", "One X", "Four"})
        EXPECT_EQ(Lookup(notAnEntry), "Arial") << notAnEntry;
    EXPECT_EQ(Lookup("Default"), "Default"); // entry 1 is missing
}

// For each count that is zero, negative, not a number or empty, nothing in the section is taken,
// not even DefaultFontName.
TEST_F(FontNameMappingTest, ACountThatIsNotAPositiveNumberLoadsNothing)
{
    for (const char *count : {"0", "-3", "many", ""}) {
        // A fresh mapping per count, so no earlier iteration's reading carries over.
        NewMapping();
        module.WriteConfigIni(std::string("[FontNameMapping]\nFontCount=") + count +
                              "\nDefaultFontName=DejaVu Sans\nPdfFontName1=Foo\nOsFontName1=Bar\n");
        EXPECT_FALSE(mapping->Load()) << count;
        EXPECT_EQ(Lookup("Foo"), "Arial") << count;
        EXPECT_EQ(mapping->DefaultFace(), "Arial") << count;
    }
}

// The file is read at the first lookup of a page; while no table has been read, each StartPage
// reads it again, and once a table is held, later edits to the file are ignored until a new
// mapping is made.
TEST_F(FontNameMappingTest, TheFileIsReadAgainEachPageUntilItHasATableThenTheTableIsKept)
{
    // Reads the still missing file, so the page keeps the default face.
    EXPECT_EQ(Lookup("Foo"), "Arial");
    module.WriteConfigIni("[FontNameMapping]\nFontCount=1\nPdfFontName1=Foo\nOsFontName1=First\n");
    EXPECT_EQ(Lookup("Foo"), "Arial"); // within the page the faces stay
    mapping->StartPage();
    EXPECT_EQ(Lookup("Foo"), "First");
    module.WriteConfigIni("[FontNameMapping]\nFontCount=1\nPdfFontName1=Foo\nOsFontName1=Second\n");
    mapping->StartPage();
    // The file now names "Second", but the table held since the last page is kept.
    EXPECT_EQ(Lookup("Foo"), "First");
    NewMapping();
    EXPECT_EQ(Lookup("Foo"), "Second");
}

// The PDF names, faces and default face from the file are each cut to 31 bytes.
TEST_F(FontNameMappingTest, LongTextsAreCutToThirtyOneBytes)
{
    const std::string longPdfName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"; // 36 bytes
    const std::string longFace = "Face name far longer than thirty-one bytes";
    // 29 ASCII bytes and a two-byte character across the limit.
    const std::string splitDefault = std::string(30, 'd') + "\xC3\xA9";
    module.WriteConfigIni("[FontNameMapping]\nFontCount=1\nDefaultFontName=" + splitDefault +
                          "\nPdfFontName1=" + longPdfName + "\nOsFontName1=" + longFace + "\n");
    // The table holds the first 31 bytes of each text, so the cut name finds the cut face.
    EXPECT_EQ(Lookup(longPdfName.substr(0, 31)), longFace.substr(0, 31));
    // The full 36-byte name now differs from the 31-byte key, misses the table and the family
    // step, and gets the default face.
    EXPECT_EQ(Lookup(longPdfName), std::string(30, 'd')); // the whole name is no longer in the table
    // The 32-byte default is 30 'd's and a two-byte character; a cut at 31 bytes would leave that
    // character's first byte alone, and the result has only the 30 'd's, so the half character is
    // dropped.
    EXPECT_EQ(mapping->DefaultFace(), std::string(30, 'd'));
}

// A huge FontCount is clamped to kMaxFontMappingEntries rather than rejected, and the entries
// within it are read.
TEST_F(FontNameMappingTest, AnAbsurdCountStillLoads)
{
    module.WriteConfigIni("[FontNameMapping]\nFontCount=2000000000\nPdfFontName1=Foo\nOsFontName1=Bar\n");
    EXPECT_TRUE(mapping->Load());
    EXPECT_EQ(mapping->Count(), kMaxFontMappingEntries);
    EXPECT_EQ(Lookup("Foo"), "Bar");
}

TEST_F(FontNameMappingTest, InstalledFontsAreTheFamiliesFontconfigKnowsEachOnce)
{
    // Fetched once here so that the final check can compare it with a second call.
    const auto list = InstalledFontList();
    EXPECT_TRUE(IsInstalled("Liberation Sans"));
    EXPECT_TRUE(IsInstalled("DejaVu Sans"));
    // Arial is an alias that fontconfig resolves to Liberation Sans, not a family.
    EXPECT_FALSE(IsInstalled("Arial"));
    // Each family appears exactly once in the list.
    for (const auto &family : *list)
        EXPECT_EQ(std::count(list->begin(), list->end(), family), 1) << family;
    // A second call hands back the same list, so the families are gathered once per configuration,
    // not on every call.
    EXPECT_EQ(InstalledFontList(), list) << "listed once for the configuration";
}

// An empty list is not kept: after a font is added to the current configuration, the next lookup
// on the same mapping finds it.
TEST_F(FontNameMappingTest, WithoutFontsTheListStaysEmptyAndIsAskedForAgain)
{
    // Makes current a configuration with no fonts, until the end of the test.
    test::FontconfigScope noFonts;
    EXPECT_TRUE(InstalledFontList()->empty());
    // The cut name "DejaVu Sans" is not installed, so the default face is used.
    EXPECT_EQ(Lookup("DejaVu Sans-Bold"), "Arial");
    ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8 *>(test::kDejaVuSansFile)));
    EXPECT_EQ(Lookup("DejaVu Sans-Bold"), "DejaVu Sans");
    EXPECT_TRUE(IsInstalled("DejaVu Sans"));
    // The scope's configuration knows only the one added file, so the system's Liberation fonts
    // stay absent.
    EXPECT_FALSE(IsInstalled("Liberation Sans"));
}

// ---------------------------------------------------------------------------
// Fontconfig's default configuration without the template scan

// A pattern or font set as text, to compare configurations by.
std::string Unparsed(const FcPattern *pattern)
{
    // A missing pattern still yields text, so a missing match compares equal only to another
    // missing match.
    if (!pattern)
        return "(none)";
    // FcNameUnparse allocates the text with malloc, so it is released with free once copied; a
    // null result becomes a marker string.
    FcChar8 *text = FcNameUnparse(const_cast<FcPattern *>(pattern));
    std::string unparsed = text ? reinterpret_cast<const char *>(text) : "(unparsable)";
    std::free(text);
    return unparsed;
}

// One line per font, in the set's order; a null set gives the empty string.
std::string Unparsed(const FcFontSet *fonts)
{
    std::string text;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
        text += Unparsed(fonts->fonts[i]) + "\n";
    return text;
}

// Every font the configuration lists, with what matching looks at.
std::string ListedFonts(FcConfig *config)
{
    // An empty pattern matches every font, and the object set chooses which properties are printed
    // and so compared.
    FcPatternPtr everything(FcPatternCreate());
    FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_LANG,
                                            FC_CHARSET, FC_SCALABLE, FC_FONTFORMAT, nullptr));
    FcFontSetPtr fonts(FcFontList(config, everything.get(), objects.get()));
    return Unparsed(fonts.get());
}

// What text runs ask of a configuration for a face: the request after
// substitution, the font matched, as prepared for drawing, and the fonts
// that stand in for missing characters.
std::string FaceAnswers(FcConfig *config, const std::string &family, bool bold, const char *language)
{
    // Regular requests are italic and bold ones upright, so each family is asked both a weight and
    // a slant that may need a different file.
    FcPatternPtr request(FcPatternCreate());
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request.get(), FC_SLANT, bold ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
    if (language)
        FcPatternAddString(request.get(), FC_LANG, reinterpret_cast<const FcChar8 *>(language));
    // Configuration rules, then fontconfig's defaults, are applied before matching, as for a real
    // query; the substituted request is itself part of the answer.
    FcConfigSubstitute(config, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result;
    FcPatternPtr match(FcFontMatch(config, request.get(), &result));
    // Render preparation needs a match; without one the answer prints "(none)".
    FcPatternPtr prepared(match ? FcFontRenderPrepare(config, request.get(), match.get()) : nullptr);
    // With trimming on, the sorted list keeps only fonts that add characters, which is the list
    // used for missing characters.
    FcFontSetPtr fallbacks(FcFontSort(config, request.get(), FcTrue, nullptr, &result));
    return Unparsed(request.get()) + "\n" + Unparsed(prepared.get()) + "\n" + Unparsed(fallbacks.get());
}

// Both configurations must list the same fonts and give the same answers for every family, weight
// and language below, so the lean start-up can replace fontconfig's own.
TEST(DefaultConfigurationWithoutTemplates, AnswersEveryQueryAsFontconfigsOwnStartUp)
{
    const FcConfigPtr own(FcInitLoadConfigAndFonts());
    const FcConfigPtr lean = DefaultConfigurationWithoutTemplates();
    ASSERT_TRUE(own);
    ASSERT_TRUE(lean);
    EXPECT_EQ(ListedFonts(lean.get()), ListedFonts(own.get()));
    // The faces the shipped table names most, generic and missing ones, and
    // one installed family of each font file.
    std::set<std::string> families{"Arial",  "Times New Roman", "Courier New", "Symbol",    "Helvetica",
                                   "Times",  "sans-serif",      "serif",       "monospace", "MS Mincho",
                                   "SimSun", "Wingdings",       "NoSuchFace",  "@MS Mincho"};
    // Adds the first family name of each system font, so every installed family is also asked.
    const FcFontSet *installed = FcConfigGetFonts(own.get(), FcSetSystem);
    for (int i = 0; installed && i < installed->nfont; ++i) {
        FcChar8 *family = nullptr;
        if (FcPatternGetString(installed->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            families.insert(reinterpret_cast<const char *>(family));
    }
    // Each family is asked six times: regular and bold, each with no language, Japanese and
    // Arabic.
    for (const std::string &family : families)
        for (const bool bold : {false, true})
            for (const char *language : {static_cast<const char *>(nullptr), "ja", "ar"})
                EXPECT_EQ(FaceAnswers(lean.get(), family, bold, language),
                          FaceAnswers(own.get(), family, bold, language))
                    << family << (bold ? " bold " : " ") << (language ? language : "");
}

// Where fontconfig's own start-up does more than read the configuration and
// the caches, it is left to do so.
TEST(DefaultConfigurationWithoutTemplates, LeavesDebuggingAndFallbacksToFontconfig)
{
    // A configuration file with a font folder but no cache folder.
    const test::TempDir dir;
    test::WriteFileBytes(dir.File("no-cache.conf"),
                         "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir></fontconfig>\n");
    struct Case {
        const char *variable;
        std::string value;
    };
    // Setting debugging output, naming the cacheless file, or naming a missing file each makes the
    // function return nothing.
    const Case cases[] = {
        {"FC_DEBUG", "1"},
        {"FONTCONFIG_FILE", dir.File("no-cache.conf")},
        {"FONTCONFIG_FILE", dir.File("missing.conf")},
    };
    for (const Case &c : cases) {
        // The variable is restored when each iteration ends, so the cases do not leak into each
        // other or into the final check.
        const test::ScopedEnvironment environment(c.variable, c.value);
        EXPECT_FALSE(DefaultConfigurationWithoutTemplates()) << c.variable << "=" << c.value;
    }
    EXPECT_TRUE(DefaultConfigurationWithoutTemplates()) << "the system's own configuration names its caches";
}

// A trailing ",Bold", ",Italic" or ",BoldItalic", spelled in exactly that case and with a face
// before it, is split off into flags; anything else is returned whole.
TEST(StyledFace, ATrailingStyleOfTheTableFaceBecomesBoldOrItalic)
{
    struct Case {
        const char *face;
        const char *plain;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"Latin Modern Roman,Bold", "Latin Modern Roman", true, false},
        {"Latin Modern Roman,Italic", "Latin Modern Roman", false, true},
        {"Latin Modern Roman,BoldItalic", "Latin Modern Roman", true, true},
        {"Times New Roman", "Times New Roman", false, false},
        {"Arial,bold", "Arial,bold", false, false}, // the style is spelled as the table spells it
        {",Bold", ",Bold", false, false},           // a style without a face is no style
        {"@Latin Modern Roman,Bold", "@Latin Modern Roman", true, false},
    };
    for (const Case &c : cases) {
        const StyledFace styled = StyledFace::Of(c.face);
        EXPECT_EQ(styled.face, c.plain) << c.face;
        EXPECT_EQ(styled.bold, c.bold) << c.face;
        EXPECT_EQ(styled.italic, c.italic) << c.face;
    }
}

// ---- The table shipped in config.ini beside the executable

// The entries of the shipped config.ini by PDF name, read line by line.
std::map<std::string, std::string> ShippedTable()
{
    // Each line is split at its first '='; the text after "PdfFontName" (11 characters) or
    // "OsFontName" (10) is used as the entry number, kept as a string.
    std::map<std::string, std::string> pdfNames; // entry number -> PDF name
    std::map<std::string, std::string> faces;    // entry number -> face
    std::istringstream ini(test::ReadFileBytes(test::ShippedFile("config.ini")));
    for (std::string line; std::getline(ini, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key.starts_with("PdfFontName"))
            pdfNames[key.substr(11)] = value;
        else if (key.starts_with("OsFontName"))
            faces[key.substr(10)] = value;
    }
    // emplace keeps the first of equal PDF names in the string order of the entry numbers; an
    // entry number with no face gets an empty one.
    std::map<std::string, std::string> table;
    for (const auto &[number, name] : pdfNames)
        table.emplace(name, faces[number]);
    return table;
}

class ShippedFontTableTest : public FontNameMappingTest {
protected:
    // Runs after the fixture's members are made, but the mapping reads the file only at its first
    // lookup, so it still sees the shipped table.
    void SetUp() override { module.WriteConfigIni(test::ReadFileBytes(test::ShippedFile("config.ini"))); }
};

TEST_F(ShippedFontTableTest, LoadsEveryEntryAndMapsTheNamesPdfWritersUseMost)
{
    ASSERT_TRUE(mapping->Load());
    const auto table = ShippedTable();
    EXPECT_GT(table.size(), 300u);
    // The table keeps one entry per distinct PDF name, so equal counts mean no PDF name appears
    // twice in the shipped file.
    EXPECT_EQ(mapping->Count(), int32_t(table.size())) << "every name once";
    EXPECT_EQ(mapping->DefaultFace(), "Arial");
    struct Case {
        const char *group;
        // Names are given as lookups receive them, for example "Times" for Times-Bold after the
        // style is stripped.
        const char *name; // as the style rules leave it
        const char *face;
    };
    const Case cases[] = {
        {"standard 14", "Times-Roman", "Times New Roman"},
        {"standard 14", "Times", "Times New Roman"}, // Times-Bold, Times-BoldItalic
        {"standard 14", "Helvetica", "Arial"},
        {"standard 14", "Helvetica-Oblique", "Arial,Italic"},
        {"standard 14", "Courier", "Courier New"},
        {"TeX", "CMR10", "Latin Modern Roman"},
        {"TeX", "CMR5", "Latin Modern Roman"},
        {"TeX", "CMR17", "Latin Modern Roman"},
        {"TeX", "CMBX12", "Latin Modern Roman,Bold"},
        {"TeX", "CMTI10", "Latin Modern Roman,Italic"},
        {"TeX", "CMSL10", "Latin Modern Roman Slanted"},
        {"TeX", "CMCSC10", "Latin Modern Roman Caps"},
        {"TeX", "CMSS10", "Latin Modern Sans"},
        {"TeX", "CMTT10", "Latin Modern Mono"},
        {"TeX", "CMMI10", "Latin Modern Roman,Italic"},
        {"TeX", "CMSY10", "Latin Modern Math"},
        {"TeX", "SFRM1000", "Latin Modern Roman"},
        {"Latin Modern", "LMRoman10-Regular", "Latin Modern Roman"},
        {"Latin Modern", "LMRoman12", "Latin Modern Roman"}, // LMRoman12-Bold
        {"Latin Modern", "LMMono10-Regular", "Latin Modern Mono"},
        {"Latin Modern", "LMSans10-Oblique", "Latin Modern Sans,Italic"},
        {"Windows", "TimesNewRomanPSMT", "Times New Roman"},
        {"Windows", "TimesNewRomanPS", "Times New Roman"}, // TimesNewRomanPS-BoldMT
        {"Windows", "ArialMT", "Arial"},
        {"Windows", "CourierNewPSMT", "Courier New"},
        {"Windows", "Times New Roman", "Times New Roman"},
        {"Office", "Calibri", "Calibri"},
        {"Office", "Cambria", "Cambria"},
        {"Office", "Verdana", "DejaVu Sans"},
        {"Office", "Georgia", "DejaVu Serif"},
        {"Liberation", "LiberationSerif", "Times New Roman"},
        {"Liberation", "LiberationSans", "Arial"},
        {"Liberation", "LiberationMono", "Courier New"},
        {"DejaVu", "DejaVuSans", "DejaVu Sans"},
        {"DejaVu", "DejaVuSansMono", "DejaVu Sans Mono"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lookup(c.name), c.face) << c.group << ": " << c.name;
    // "cmr10" misses the case-exact table and names no installed family, so it gets the default
    // face.
    EXPECT_EQ(Lookup("cmr10"), "Arial") << "names are matched case-exact";
    // Misses the table and is found by the family step.
    EXPECT_EQ(Lookup("Liberation Serif"), "Liberation Serif") << "an installed family outside the table";
}

// The faces of the table are what the picture paints turned text with: each
// must be found by fontconfig as itself or as the metric-compatible font it
// stands for on Debian, never as whatever family fontconfig falls back to.
TEST_F(ShippedFontTableTest, FontconfigFindsEveryFaceOfTheTableOrItsMetricCompatibleFont)
{
    // Table faces and the metric-compatible family fontconfig is expected to choose in their
    // place.
    const std::map<std::string, std::string> metricClones = {
        {"Times New Roman", "Liberation Serif"},    {"Arial", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
        {"Arial Narrow", "Liberation Sans Narrow"}, {"Calibri", "Carlito"},       {"Cambria", "Caladea"},
    };
    std::set<std::string> faces;
    for (const auto &[name, face] : ShippedTable())
        faces.insert(face);
    // Each distinct face is checked once: its style is split off and fontconfig is asked for it as
    // text runs ask.
    for (const std::string &tableFace : faces) {
        const StyledFace styled = StyledFace::Of(tableFace);
        const auto clone = metricClones.find(styled.face);
        // The expected family is the clone when one is listed, otherwise the face itself.
        const std::string expected = clone == metricClones.end() ? styled.face : clone->second;
        const std::vector<std::string> families = test::MatchedFamilies(styled.face, styled.bold, styled.italic);
        EXPECT_NE(std::find(families.begin(), families.end(), expected), families.end())
            << tableFace << " is drawn with " << (families.empty() ? "nothing" : families.front());
        // The mapping's own face cache must also produce a font for the face and style.
        EXPECT_NE(mapping->Faces().Find(styled.face, styled.bold, styled.italic, 1), nullptr) << tableFace;
    }
}

} // namespace
} // namespace lumora
