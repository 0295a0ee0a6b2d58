/*
 * Tests the command line from parsing to queueing. ParseOptions consumes the options it knows from
 * an argument vector in place. ParseCommandLine also separates files from unknown options and
 * reports the first faulty value, and the message functions name the values a run cannot use.
 * WriteOptionsToSettings copies the parsed options into the settings, optionally keeping them in
 * memory over later writes. QueueInputFiles, AddJob and ApplyCommandLine turn inputs into
 * ConversionJob entries. Tests that touch settings or files build an AppEnvironment, so every
 * write lands in a private profile.
 */
#include "app/CommandLine.h"
#include "app/HeadlessJobWindow.h"
#include "app/StartUpDecisions.h"
#include "settings/SettingsStore.h"

#include "AppTestEnvironment.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <climits>

namespace lumora::app {
namespace {

namespace profile = settings::profile;
using test::AppEnvironment;
using test::Touch;

// Puts "lumora" in front, because the parsers leave the first element alone as the program name;
// {"-q"} becomes {"lumora", "-q"}, and the checks below skip that first element.
std::vector<std::string> Arguments(std::vector<std::string> options)
{
    options.insert(options.begin(), "lumora");
    return options;
}

// ---------------------------------------------------------------------------
// Parsing

struct ParseCase {
    // Also the parameterised test's name, through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char *name;
    std::vector<std::string> arguments;
    // What ParseOptions is expected to return.
    bool succeeds;
    std::vector<std::string> left; // what stays after the program name
};

class ParseOptionsTest : public ::testing::TestWithParam<ParseCase> {};

// ParseOptions erases the options it recognises, with their values, and keeps everything else in
// its original order.
TEST_P(ParseOptionsTest, ConsumesOptionsAndReportsMissingValues)
{
    const ParseCase &c = GetParam();
    std::vector<std::string> arguments = Arguments(c.arguments);
    CommandLineOptions options;
    EXPECT_EQ(ParseOptions(arguments, options), c.succeeds);
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.end()), c.left);
}

// In "integerNotANumber" the option -z is consumed but its bad value "abc" stays behind.
// "failureGoesOn" shows that parsing continues past a failure, since -q is still removed while the
// result is false. "--" is consumed itself and stops option parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsTest,
    ::testing::Values(ParseCase{"flags", {"-q", "-m", "-r", "-c", "-d", "-g"}, true, {}},
                      ParseCase{"integer", {"-f", "3", "-l", "+8"}, true, {}},
                      ParseCase{"integerNotANumber", {"-z", "abc"}, false, {"abc"}},
                      ParseCase{"integerAtEnd", {"-f"}, false, {}}, ParseCase{"textAtEnd", {"-u"}, false, {}},
                      ParseCase{"unknownStays", {"x.pdf", "-x", "-q"}, true, {"x.pdf", "-x"}},
                      ParseCase{"caseMatters", {"-Q"}, true, {"-Q"}},
                      ParseCase{"doubleDashEndsOptions", {"-q", "--", "-m", "-f"}, true, {"-m", "-f"}},
                      ParseCase{"failureGoesOn", {"-f", "x", "-q"}, false, {"x"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ParseOptions, FillsTargets)
{
    // "-l -" gives 0 and "-j \"\"" gives 0. "-u" swallows "-q" as its value, so exitAfterConvert
    // stays 0 even though -q appears.
    std::vector<std::string> arguments =
        Arguments({"-f", "5", "-l", "-", "-z", "300", "-j", "", "-u", "-q", "-i", "in.pdf", "-o", "out.htm", "-?"});
    CommandLineOptions options;
    ASSERT_TRUE(ParseOptions(arguments, options));
    EXPECT_EQ(options.firstPage, 5);
    EXPECT_EQ(options.lastPage, 0); // a sign without digits is 0
    EXPECT_EQ(options.zoom, 300);   // accepted here; not stored later
    EXPECT_EQ(options.jpegQuality, 0);
    EXPECT_EQ(options.userPassword, "-q"); // a text takes the next argument whatever it is
    EXPECT_EQ(options.exitAfterConvert, 0);
    EXPECT_EQ(options.inputPath, "in.pdf");
    EXPECT_EQ(options.outputPath, "out.htm");
    EXPECT_EQ(options.help, 1);
}

// A password is taken whole up to 127 bytes (PDF 2.0 allows 127 bytes of
// UTF-8) and refused beyond, never cut; paths are taken at any length.
TEST(ParseOptions, PasswordsAreTakenWholeOrRefused)
{
    // 98 letters, a two-byte é and a final letter make 101 bytes, well under the limit.
    const std::string accented = std::string(98, 'a') + "\xC3\xA9" + "b"; // 101 bytes across the old limit
    // Exactly the limit; the cases below add one byte ("p", "q") or two (é) to go over it.
    const std::string longest(kLongestPassword, 'p');
    const std::string longPath = "/" + std::string(400, 'd') + ".pdf";
    struct Case {
        std::vector<std::string> options;
        bool parsed;
        std::string user;
        std::string owner;
        std::vector<std::string> tooLong;
    };
    // A refused password leaves both passwords empty and fails the parse. The -i value after it is
    // still consumed. tooLong lists the offending options in argument order, as "-w" then "-u" in
    // the third case.
    for (const Case &c : {
             Case{{"-u", accented, "-w", longest, "-i", longPath}, true, accented, longest, {}},
             Case{{"-u", longest + "p", "-i", longPath}, false, "", "", {"-u"}},
             Case{{"-w", longest + "\xC3\xA9", "-u", longest + "q"}, false, "", "", {"-w", "-u"}},
         }) {
        std::vector<std::string> arguments = Arguments(c.options);
        CommandLineOptions options;
        EXPECT_EQ(ParseOptions(arguments, options), c.parsed);
        EXPECT_EQ(options.userPassword, c.user);
        EXPECT_EQ(options.ownerPassword, c.owner);
        EXPECT_EQ(options.tooLong, c.tooLong);
        // The refused value is consumed with its option, not left as an argument.
        EXPECT_EQ(arguments.size(), 1u);
    }
    // The message is built from tooLong alone; an empty list gives an empty string, not a message.
    CommandLineOptions refused;
    refused.tooLong = {"-u"};
    EXPECT_EQ(TooLongValuesMessage(refused),
              "Nothing was converted: the value of -u is longer than 127 bytes, more than a PDF password can have.");
    EXPECT_EQ(TooLongValuesMessage(CommandLineOptions{}), "");
}

TEST(ParseOptions, IntegerValuesAreHeldInRange)
{
    // Twenty digits overflow int. They are clamped to INT_MAX and INT_MIN instead of failing, so
    // parsing still succeeds.
    std::vector<std::string> arguments = Arguments({"-f", "99999999999999999999", "-l", "-99999999999999999999"});
    CommandLineOptions options;
    ASSERT_TRUE(ParseOptions(arguments, options));
    EXPECT_EQ(options.firstPage, INT_MAX);
    EXPECT_EQ(options.lastPage, INT_MIN);
}

TEST(UsageText, HasItsTwentyThreeLines)
{
    const std::string text = UsageText();
    int lines = 0;
    // Counts CRLF pairs, stepping past each one by two bytes, so the count is the number of usage
    // lines ending in "\r\n".
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 23);
    // rfind at position 0 returning 0 means the text starts with this line.
    EXPECT_EQ(text.rfind("Usage: lumora [Option]... [<PDF file>]...\r\n", 0), 0u);
    // The examples name files as this system does.
    EXPECT_EQ(text.find(":\\"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nFor example: \r\n"), std::string::npos);
}

struct CommandLineCase {
    const char *name;
    std::vector<std::string> arguments;
    // Whether any known option was present; an unknown one such as "-x" or a bare "--" does not
    // count.
    bool hasOptions;
    std::vector<std::string> files;
    // Arguments that look like options but were not recognised; they are listed here and never
    // treated as files.
    std::vector<std::string> ignored;
};

class ParseCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLineTest, TellsFilesFromUnknownOptions)
{
    const CommandLineCase &c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(Arguments(c.arguments));
    EXPECT_EQ(parsed.hasOptions, c.hasOptions);
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.ignored, c.ignored);
}

// "inputAndFiles" shows that the -i value becomes the input path, not one of the files. Once "--"
// appears, every later argument is a file, even "--help".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        CommandLineCase{"nothing", {}, false, {}, {}},
        CommandLineCase{"filesAlone", {"/d/a.pdf", "b c.pdf"}, false, {"/d/a.pdf", "b c.pdf"}, {}},
        CommandLineCase{"filesAfterOptions", {"-q", "-m", "-r", "a.pdf", "b.pdf"}, true, {"a.pdf", "b.pdf"}, {}},
        CommandLineCase{"inputAndFiles", {"-i", "x.pdf", "a.pdf"}, true, {"a.pdf"}, {}},
        CommandLineCase{"unknownOptionIsNoFile", {"-x", "a.pdf", "--long"}, false, {"a.pdf"}, {"-x", "--long"}},
        CommandLineCase{"afterDoubleDashEverythingIsAFile", {"--", "-q", "--help"}, false, {"-q", "--help"}, {}},
        CommandLineCase{"optionsThenDoubleDash", {"-q", "--", "-a.pdf"}, true, {"-a.pdf"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// What a run is told about values it cannot use: a value out of its option's
// range is named and not stored; a value that is no number is the reason for
// the usage.
struct ValueCase {
    const char *name;
    std::vector<std::string> arguments;
    // One message per option whose value is out of range, in an order fixed by the option, not by
    // the argument order.
    std::vector<std::string> unused;
    // The first parse fault only; empty when parsing succeeded, which is exactly when parsed is
    // true.
    std::string problem = {};
};

class ValueMessagesTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueMessagesTest, NamesEveryValueThatIsNotUsed)
{
    const ValueCase &c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(Arguments(c.arguments));
    EXPECT_EQ(UnusedValueMessages(parsed.options), c.unused);
    EXPECT_EQ(parsed.problem, c.problem);
    EXPECT_EQ(parsed.parsed, c.problem.empty());
}

// "eachInTurn" passes -b before -z, yet the -z message comes first. "boundsAreUsed" shows the
// ranges include both ends: 50 and 200 for zoom, 1 for quality, 0 for spacing. Only the first
// non-number becomes the problem.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueMessagesTest,
    ::testing::Values(
        ValueCase{"zoomTooLarge", {"-z", "300"}, {"-z 300: the zoom goes from 50 to 200; not changed"}},
        ValueCase{"qualityZero", {"-j", "0"}, {"-j 0: the JPEG quality goes from 1 to 100; not changed"}},
        ValueCase{
            "spacingTooLarge", {"-b", "60"}, {"-b 60: the space between characters goes from 0 to 50; not changed"}},
        ValueCase{"negativeZoomIsNamedToo", {"-z", "-1"}, {"-z -1: the zoom goes from 50 to 200; not changed"}},
        ValueCase{"eachInTurn",
                  {"-b", "-3", "-z", "49"},
                  {"-z 49: the zoom goes from 50 to 200; not changed",
                   "-b -3: the space between characters goes from 0 to 50; not changed"}},
        ValueCase{"boundsAreUsed", {"-z", "200", "-j", "1", "-b", "0", "-z", "50"}, {}},
        ValueCase{"nothingNamed", {"-q", "-m"}, {}},
        ValueCase{"notANumber", {"-f", "abc", "-q"}, {}, "-f abc: not a whole number"},
        ValueCase{"firstFaultIsTheReason", {"-l", "x", "-z", "y"}, {}, "-l x: not a whole number"},
        ValueCase{"valueMissing", {"-q", "-u"}, {}, "-u: the value is missing"},
        ValueCase{"numberMissing", {"-z"}, {}, "-z: the value is missing"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Write-through into the settings

class WriteOptionsTest : public ::testing::Test {
protected:
    // Kept values would otherwise carry over into the next test's reads.
    void TearDown() override { settings::ForgetKeptValues(); }
    // The ASSERT_TRUE inside leaves only this helper on failure; the calling test goes on to its
    // checks.
    void Write(std::vector<std::string> options, bool keepInMemory = false)
    {
        std::vector<std::string> arguments = Arguments(std::move(options));
        CommandLineOptions parsed;
        ASSERT_TRUE(ParseOptions(arguments, parsed));
        WriteOptionsToSettings(parsed, keepInMemory);
    }
    AppEnvironment environment_;
};

TEST_F(WriteOptionsTest, KeptValuesOutliveChangesByOthersButOnlyThose)
{
    // With keepInMemory true, values the command line set are returned by Read even after other
    // writes. Settings it did not set are read from the store, so they show those later writes.
    Write({"-g", "-j", "30", "-b", "7", "-u", "user"}, true);
    // Another process writes its own options meanwhile.
    settings::Write(profile::CRasterImage::m_bGrayscale, 0);
    settings::Write(profile::CRasterImage::m_iJPGQuality, 75);
    settings::Write(settings::config::QUILLON::CharSpaces, 50);
    settings::Write(profile::CPDFPassword::m_szUserPassword, "theirs");
    settings::Write(profile::CHyperlinks::m_bEnableLinks, 0);
    settings::Write(profile::ZoomRatio::Zoom, 150);

    EXPECT_EQ(settings::Read(profile::CRasterImage::m_bGrayscale), 1);
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 30);
    EXPECT_EQ(settings::Read(settings::config::QUILLON::CharSpaces), 7);
    EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szUserPassword), "user");
    // What the command line did not set is read afresh.
    EXPECT_EQ(settings::Read(profile::CHyperlinks::m_bEnableLinks), 0);
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 150);
}

TEST_F(WriteOptionsTest, WithoutKeepingTheStoredValuesCount)
{
    Write({"-g"});
    settings::Write(profile::CRasterImage::m_bGrayscale, 0);
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_bGrayscale), 0);
}

TEST_F(WriteOptionsTest, EveryRunStoresTheFlagsAndTheDefaultQuality)
{
    // Stored beforehand, to show that a run without -j still writes the default quality of 75, and
    // that a run without -c writes its flag as 0.
    settings::Write(profile::CRasterImage::m_iJPGQuality, 40);
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    Write({"-q"});
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 75);
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_bGrayscale), 0);
    EXPECT_EQ(settings::Read(profile::GenerateInOneHTMLPage::Flag), 0);
    EXPECT_EQ(settings::Read(profile::m_bRemovePics::Flag), 0);
    EXPECT_EQ(settings::Read(profile::PageRangeType::Type), 0);
}

TEST_F(WriteOptionsTest, ValuesInRangeAreStored)
{
    Write({"-j", "100", "-g", "-z", "50", "-c", "-d", "-b", "0"});
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 100);
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_bGrayscale), 1);
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 50);
    EXPECT_EQ(settings::Read(profile::GenerateInOneHTMLPage::Flag), 1);
    EXPECT_EQ(settings::Read(profile::m_bRemovePics::Flag), 1);
    EXPECT_EQ(settings::Read(settings::config::QUILLON::CharSpaces), 0);
}

// Passwords of the command line open this run's files and stay out of the
// profile; the stored ones are left as they are.
TEST_F(WriteOptionsTest, PasswordsServeThisRunOnly)
{
    settings::Write(profile::CPDFPassword::m_szOwnerPassword, "stored");
    // Both passes must leave the stored user password empty and the stored owner password as it
    // was. Forgetting the kept values at the end of each pass lets the second pass start clean.
    for (const bool keepInMemory : {false, true}) {
        Write({"-u", "user", "-w", "owner"}, keepInMemory);
        EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szUserPassword), "user");
        EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szOwnerPassword), "owner");
        EXPECT_EQ(settings::ReadStored(profile::CPDFPassword::m_szUserPassword), "");
        EXPECT_EQ(settings::ReadStored(profile::CPDFPassword::m_szOwnerPassword), "stored");
        settings::ForgetKeptValues();
    }
}

TEST_F(WriteOptionsTest, ValuesOutOfRangeLeaveTheStoredOnes)
{
    settings::Write(profile::CRasterImage::m_iJPGQuality, 40);
    settings::Write(profile::ZoomRatio::Zoom, 150);
    settings::Write(settings::config::QUILLON::CharSpaces, 20);
    settings::Write(profile::CPDFPassword::m_szUserPassword, "kept");
    // Every value here is one past its range, so none is written. -u is absent, so the stored user
    // password is not touched either.
    Write({"-j", "101", "-z", "300", "-b", "51"});
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 40);
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 150);
    EXPECT_EQ(settings::Read(settings::config::QUILLON::CharSpaces), 20);
    EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szUserPassword), "kept");
}

// A stored range or zoom limits a run that does not set its own; the run is
// told so, once, with the way back.
TEST_F(WriteOptionsTest, StoredLimitsAreNamedUnlessTheRunSetsItsOwn)
{
    const std::string range = "only pages 3 to 12 are converted, as an earlier run or the preferences stored; "
                              "-f 1 -l 100000 converts every page again";
    const std::string zoom = "the zoom is 150, as an earlier run or the preferences stored; -z 100 goes back to "
                             "the usual zoom";
    // Parses a fresh command line each time but compares it with the settings that the earlier
    // Write calls stored.
    const auto messages = [](std::vector<std::string> options) {
        return StoredLimitMessages(ParseCommandLine(Arguments(std::move(options))).options);
    };
    EXPECT_EQ(messages({"a.pdf"}), std::vector<std::string>{});
    Write({"-f", "3", "-l", "12", "-z", "150"});
    // After storing pages 3 to 12 and zoom 150, a run naming only a file gets both messages.
    EXPECT_EQ(messages({"a.pdf"}), (std::vector<std::string>{range, zoom}));
    // A -z out of range does not count as the run setting its own zoom.
    EXPECT_EQ(messages({"-q", "-m", "-z", "300", "a.pdf"}), (std::vector<std::string>{range, zoom}))
        << "a zoom out of range is not stored";
    EXPECT_EQ(messages({"-f", "5", "-z", "120"}), std::vector<std::string>{});
    // -l alone sets the range, so only the zoom message remains.
    EXPECT_EQ(messages({"-l", "40"}), std::vector<std::string>{zoom});
    Write({"-f", "1", "-l", "100000", "-z", "100"});
    EXPECT_EQ(messages({"a.pdf"}), std::vector<std::string>{}) << "the way back leaves nothing to name";
}

TEST_F(WriteOptionsTest, EitherPageBoundSetsARange)
{
    // -f alone writes the range with its upper bound at 100000.
    Write({"-f", "3"});
    EXPECT_EQ(settings::Read(profile::PageRangeType::Type), 1);
    EXPECT_EQ(settings::Read(profile::PageRange::From), 3);
    EXPECT_EQ(settings::Read(profile::PageRange::To), 100000);
    // -l alone writes From as 0; it does not keep the 3 from the run before.
    Write({"-l", "7"});
    EXPECT_EQ(settings::Read(profile::PageRange::From), 0);
    EXPECT_EQ(settings::Read(profile::PageRange::To), 7);
}

// ---------------------------------------------------------------------------
// Queueing

struct StartPageCase {
    const char *name;
    const char *pdf;
    const char *output;
    const char *startPage;
};

class OutputStartPageTest : public ::testing::TestWithParam<StartPageCase> {};

TEST_P(OutputStartPageTest, GivesEachPdfAFolder)
{
    EXPECT_EQ(OutputStartPage(GetParam().pdf, GetParam().output), GetParam().startPage);
}

// With no output, or an output page beside the PDF, the site goes into a folder named after the
// PDF next to it. A wildcard page or a bare folder uses the PDF's name inside the output folder. A
// named page uses the page's own name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputStartPageTest,
    ::testing::Values(StartPageCase{"noOutput", "/c/a.pdf", "", "/c/a/index.htm"},
                      StartPageCase{"pageBesideThePdf", "/c/a.pdf", "/c/a.htm", "/c/a/index.htm"},
                      StartPageCase{"wildcardPage", "/c/docs/x.pdf", "/d/web/*.htm", "/d/web/x/index.htm"},
                      StartPageCase{"folderOnly", "/c/docs/x.pdf", "/d/web/", "/d/web/x/index.htm"},
                      StartPageCase{"namedPage", "/c/docs/x.pdf", "/d/web/site.htm", "/d/web/site/index.htm"},
                      StartPageCase{"relativePdf", "x.pdf", "", "x/index.htm"}),
    test::NamedCase());

class QueueTest : public ::testing::Test {
protected:
    // Declared before window_, so it is built first and destroyed last.
    AppEnvironment environment_;
    HeadlessJobWindow window_;
};

TEST_F(QueueTest, FindPdfFilesIgnoresCaseAndSkipsFolders)
{
    const std::string folder = environment_.File("docs");
    Touch(folder + "/b.PDF");
    Touch(folder + "/a.pdf");
    Touch(folder + "/notes.txt");
    std::filesystem::create_directories(folder + "/sub.pdf");

    // The count returned is the vector's size after appending, not the number of matches:
    // "earlier" plus a.pdf and b.PDF make 3. The folder sub.pdf is skipped, and the matches come
    // in name order with case ignored.
    std::vector<std::string> found{"earlier"};
    EXPECT_EQ(FindPdfFiles(folder, "*.pdf", found), 3);
    EXPECT_EQ(found, (std::vector<std::string>{"earlier", folder + "/a.pdf", folder + "/b.PDF"}));

    found.clear();
    EXPECT_EQ(FindPdfFiles(folder + "/", "b*.pdf", found), 1);
    EXPECT_EQ(found, std::vector<std::string>{folder + "/b.PDF"});
    // A missing folder appends nothing, so the count is the size the vector already had, 1.
    EXPECT_EQ(FindPdfFiles(environment_.File("missing"), "*.pdf", found), 1);
}

TEST_F(QueueTest, WildcardInputQueuesEveryMatch)
{
    const std::string folder = environment_.File("docs");
    Touch(folder + "/one.pdf");
    Touch(folder + "/Two.Pdf");
    ConversionJob job(window_);
    CommandLineOptions options;
    // The pattern "*.PDF" matches one.pdf and Two.Pdf despite the differing case.
    options.inputPath = folder + "/*.PDF";
    options.outputPath = "/web/";
    QueueInputFiles(job, options);
    EXPECT_EQ(job.QueuedCount(), 2u);

    CommandLineOptions none;
    none.inputPath = folder + "/z*.pdf";
    // A pattern that matches nothing adds nothing to the queue.
    QueueInputFiles(job, none);
    EXPECT_EQ(job.QueuedCount(), 2u);

    // An empty PDF path queues nothing.
    AddJob(job, "", "/web/x.htm");
    EXPECT_EQ(job.QueuedCount(), 2u);
}

// Files named without -i are queued as dropped files are, after the -i
// input; alone they leave the stored settings and the output type be.
TEST_F(QueueTest, FilesNamedWithoutInputAreQueuedLikeDrops)
{
    // Stored beforehand to show that a command line with only files writes nothing to the
    // settings.
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    ConversionJob job(window_);
    job.Flags().conversionType = kBmpPerPage;
    EXPECT_EQ(ApplyCommandLine(job, ParseCommandLine(Arguments({"/docs/a.pdf", "b.pdf"}))), 2);
    std::vector<std::string> queued;
    for (const JobEntry &entry : job.QueuedEntries())
        queued.push_back(entry.outputPath);
    EXPECT_EQ(queued, (std::vector<std::string>{"/docs/a/index.htm", "b/index.htm"}));
    EXPECT_EQ(settings::Read(profile::GenerateInOneHTMLPage::Flag), 1);
    EXPECT_EQ(job.Flags().conversionType, kBmpPerPage);

    // Any option makes the command line write its settings: the stored flag becomes 0 and the
    // job's conversion type becomes kHtmlSite.
    ConversionJob withOptions(window_);
    withOptions.Flags().conversionType = kBmpPerPage;
    EXPECT_EQ(
        ApplyCommandLine(withOptions, ParseCommandLine(Arguments({"-i", "/in/x.pdf", "-o", "/web/", "/in/y.pdf"}))), 2);
    queued.clear();
    for (const JobEntry &entry : withOptions.QueuedEntries())
        queued.push_back(entry.outputPath);
    // Files named beside -i (a pattern the shell expanded) go where -o says,
    // each into a folder of its own, as the files of a quoted pattern do.
    EXPECT_EQ(queued, (std::vector<std::string>{"/web/x/index.htm", "/web/y/index.htm"}));
    EXPECT_EQ(settings::Read(profile::GenerateInOneHTMLPage::Flag), 0);
    EXPECT_EQ(withOptions.Flags().conversionType, kHtmlSite);
}

} // namespace
} // namespace lumora::app
