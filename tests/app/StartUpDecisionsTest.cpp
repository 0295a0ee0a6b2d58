// Start-up decisions that need no running program.
#include "app/StartUpDecisions.h"
#include "app/HeadlessJobWindow.h"
#include "app/HeadlessRun.h"

#include "AppTestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace lumora::app {
namespace {

using test::ScopedVariable;
using test::TempDir;

// One row of the parameter table: the name used for the generated test, the arguments that follow
// the program name, and the request FindInfoRequest should report for them.
struct InfoCase {
    const char *name;
    std::vector<std::string> arguments;
    InfoRequest request;
};

class InfoRequestTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoRequestTest, FindsTheFirstLongOptionBeforeTheEndOfOptions)
{
    std::vector<std::string> arguments = GetParam().arguments;
    // The program name goes in front because the parsed vector starts with it, as a real command
    // line does, so each case lists only what follows it.
    arguments.insert(arguments.begin(), "lumora");
    EXPECT_EQ(FindInfoRequest(arguments), GetParam().request);
}

// "firstWins" shows that the earlier of two long options decides. "afterDoubleDash" shows that
// "--" ends the scan. "asAnOptionsValue" shows that "--help" after "-i" still counts as a request
// and is not taken as the value of -i. "onlyExactNames" shows that neither a longer name nor a
// different case matches.
INSTANTIATE_TEST_SUITE_P(Cases, InfoRequestTest,
                         ::testing::Values(InfoCase{"none", {"-q", "-m"}, InfoRequest::None},
                                           InfoCase{"help", {"-q", "--help"}, InfoRequest::Help},
                                           InfoCase{"firstWins", {"--version", "--help"}, InfoRequest::Version},
                                           InfoCase{"afterDoubleDash", {"--", "--help"}, InfoRequest::None},
                                           InfoCase{"asAnOptionsValue", {"-i", "--help"}, InfoRequest::Help},
                                           InfoCase{"onlyExactNames", {"--helpme", "--Version"}, InfoRequest::None}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StartUp, HelpIsTheUsageWithPlainLineEndsAndTheLongOptions)
{
    const std::string help = HelpText();
    EXPECT_EQ(help.find('\r'), std::string::npos);
    // rfind with start position 0 returns 0 only when the text begins with the usage line.
    EXPECT_EQ(help.rfind("Usage: lumora [Option]... [<PDF file>]...\n", 0), 0u);
    // The leading newline in each search checks that every long option starts its own line.
    EXPECT_NE(help.find("\n--help "), std::string::npos);
    EXPECT_NE(help.find("\n--version "), std::string::npos);
}

TEST(StartUp, IgnoredArgumentsAreNamedEach)
{
    EXPECT_EQ(IgnoredArgumentsMessage({}), "");
    // Each ignored argument is quoted separately, so one containing a space stays recognisable; an
    // empty list gives an empty message.
    EXPECT_EQ(IgnoredArgumentsMessage({"-x", "--y z"}), "Ignored '-x' '--y z': no such option.");
}

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    // The folder name expected under TMPDIR ends in the real user id, so each user gets a name of
    // their own.
    std::string Expected() const { return dir_.File("lumora-runtime-" + std::to_string(::getuid())); }
    static mode_t ModeOf(const std::string &path)
    {
        struct stat status {};
        // lstat reports a symbolic link's own mode, not its target's. A missing path gives 0,
        // which fails every 0700 check.
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    }

    TempDir dir_;
    ScopedVariable tmp_{"TMPDIR", dir_.Path().string()};
};

TEST_F(RuntimeDirectoryTest, MadeOnceAndUsedAgain)
{
    EXPECT_EQ(PrivateRuntimeDirectory(), Expected());
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(ModeOf(Expected()) & 07777, 0700u);
    // A second call returns the same path, so an existing folder with mode 0700 is reused.
    EXPECT_EQ(PrivateRuntimeDirectory(), Expected());
}

TEST_F(RuntimeDirectoryTest, AFolderOthersCanEnterOrALinkIsNotUsed)
{
    ::mkdir(Expected().c_str(), 0755);
    ::chmod(Expected().c_str(), 0755);
    // A folder at the expected name that others can enter (0755) is passed over; another folder is
    // returned, and it too has mode 0700.
    const std::string instead = PrivateRuntimeDirectory();
    EXPECT_NE(instead, Expected());
    EXPECT_EQ(ModeOf(instead) & 07777, 0700u);

    ::rmdir(Expected().c_str());
    // The expected name is then made a link to that private folder. The link is still not
    // followed, even though its target would be accepted.
    ASSERT_EQ(::symlink(instead.c_str(), Expected().c_str()), 0);
    EXPECT_NE(PrivateRuntimeDirectory(), Expected());
}

TEST(ProgressLine, FitsTheTerminal)
{
    // Width 0 means no known terminal width, and at 80 columns the line fits, so both cases leave
    // the line whole.
    EXPECT_EQ(ProgressLine("/docs/report.pdf", "page 3 of 10", 0), "report.pdf: page 3 of 10");
    EXPECT_EQ(ProgressLine("/docs/report.pdf", "page 3 of 10", 80), "report.pdf: page 3 of 10");
    // One column stays free, so that the line never wraps.
    const std::string cut = ProgressLine("/docs/a-very-long-report-name.pdf", "page 3 of 10", 20);
    // Trace: width 20 leaves 19 usable columns. ": page 3 of 10" takes 14 of them, which leaves 5
    // for the name: "..." plus its last two characters, "df".
    EXPECT_EQ(cut, "...df: page 3 of 10");
    EXPECT_EQ(cut.size(), 19u);
}

TEST(ProgressLine, MessagesStartOnAClearedLine)
{
    TempDir dir;
    const std::string path = dir.File("stderr");
    std::FILE *file = std::fopen(path.c_str(), "w+");
    ASSERT_NE(file, nullptr);
    {
        HeadlessJobWindow window(file, true);
        window.SetInfoText(InfoText::PdfName, "/in/a.pdf");
        window.SetInfoText(InfoText::TotalPages, "page 1 of 2");
        window.Report("something failed");
        window.SetInfoText(InfoText::TotalPages, "");
    }
    std::fclose(file);
    // Every update begins with a carriage return and an erase-to-end-of-line sequence. As a
    // result, the error message overwrites the progress line and ends with a newline, and clearing
    // the page text afterwards adds no further bytes.
    EXPECT_EQ(test::ReadFileBytes(path), "\r\x1b[Ka.pdf: page 1 of 2\r\x1b[Klumora: something failed\n");
}

// ---------------------------------------------------------------------------
// Whether the program needs a window at all

struct StartCase {
    // Each row holds a name for the test, the options after the program name, whether a Wayland
    // display is offered, and whether the run is expected to go without a window.
    const char *name;
    std::vector<std::string> options;
    bool display;
    bool withoutWindow;
};

class WindowDecisionTest : public ::testing::TestWithParam<StartCase> {
protected:
    TempDir dir_;
};

TEST_P(WindowDecisionTest, UnattendedOrDisplaylessRunsHaveNoWindow)
{
    const StartCase &c = GetParam();
    // A Wayland display named by its socket path counts when the path exists.
    const std::string socket = dir_.File("wayland-0");
    test::Touch(socket);
    // DISPLAY is emptied so that only the Wayland variable decides whether a display exists.
    ScopedVariable x11("DISPLAY", "");
    // WAYLAND_DISPLAY is set to the path of an existing file, or emptied when the case has no
    // display.
    ScopedVariable wayland("WAYLAND_DISPLAY", c.display ? socket : "");
    std::vector<std::string> arguments{"lumora"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(HasDisplay(), c.display);
    EXPECT_EQ(RunsWithoutWindow(ParseCommandLine(arguments)), c.withoutWindow);
}

// -m alone is enough to run without a window on a desktop. No arguments at all still gets a
// window, and no display means no window whatever the options are.
INSTANTIATE_TEST_SUITE_P(
    Runs, WindowDecisionTest,
    ::testing::Values(StartCase{"UnattendedOnADesktop", {"-q", "-m", "-r", "-i", "a.pdf"}, true, true},
                      StartCase{"HiddenOnADesktop", {"-m"}, true, true},
                      StartCase{"WindowOnADesktop", {"-i", "a.pdf"}, true, false},
                      StartCase{"NoArgumentsOnADesktop", {}, true, false},
                      StartCase{"NoDisplay", {"-i", "a.pdf"}, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lumora::app
