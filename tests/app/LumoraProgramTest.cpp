// The application run unattended, as a script would run it: without a
// display, each run with a time limit, so that a run that hangs fails.
#include "AppTestEnvironment.h"
#include "support/RunawayPdfs.h"
#include "support/RunningProgram.h"

#include <gtest/gtest.h>

#include "settings/SettingsStore.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace lumora::test {
namespace {

class LumoraProgramTest : public ::testing::Test {
protected:
    // The program's arguments after its name; with lumoraFirst false, the
    // whole command.
    static ProgramEnd Run(std::vector<std::string> options, ProgramSetup setup = {}, bool lumoraFirst = true)
    {
        if (lumoraFirst)
            options.insert(options.begin(), LUMORA_EXECUTABLE);
        // Qt is left to find its own way, as a user's shell would leave it.
        setup.unsetVariables.push_back("QT_QPA_PLATFORM");
        const ProgramEnd end = RunToEnd(options, setup);
        EXPECT_FALSE(end.timedOut) << "lumora did not end: " << end.err;
        return end;
    }
    ProgramEnd Convert(const std::string &pdf, const std::string &output, std::vector<std::string> extra = {})
    {
        std::vector<std::string> options{"-q", "-m", "-r"};
        options.insert(options.end(), extra.begin(), extra.end());
        options.insert(options.end(), {"-i", pdf, "-o", output});
        return Run(options);
    }

    AppEnvironment environment_;
    // No display: the program must not need one.
    ScopedVariable display_{"DISPLAY", ""};
    ScopedVariable wayland_{"WAYLAND_DISPLAY", ""};
};

TEST_F(LumoraProgramTest, ConvertsAndExits)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 2);
    const ProgramEnd run = Convert(pdf, environment_.File("out/in.htm"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Exists(environment_.File("out/in/pg_0001.htm")));
    EXPECT_TRUE(Exists(environment_.File("out/in/pg_0002.jpg")));
    EXPECT_TRUE(Exists(environment_.File("out/in/index.htm")));
}

// Several PDF files on one unattended command line, named without -i: each
// becomes a site beside itself.
TEST_F(LumoraProgramTest, FilesNamedWithoutInputEachConvert)
{
    const std::string first = environment_.WritePdf("a.pdf", 1);
    std::filesystem::create_directories(environment_.File("docs"));
    const std::string second = environment_.WritePdf("docs/b.pdf", 2);
    const ProgramEnd run = Run({"-q", "-m", "-r", first, second});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Exists(environment_.File("a/index.htm")));
    EXPECT_TRUE(Exists(environment_.File("docs/b/pg_0002.htm")));
}

// A pattern the shell expanded after -i: every file converts into the
// folder -o names, each into a folder of its own.
TEST_F(LumoraProgramTest, FilesExpandedByTheShellAfterInputEachConvert)
{
    std::vector<std::string> run{"-q", "-m", "-r", "-i"};
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        run.push_back(environment_.WritePdf(name, 1));
    run.insert(run.end(), {"-o", environment_.File("out/")});
    const ProgramEnd end = Run(run);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_EQ(end.err, "");
    for (const char *site : {"out/a/pg_0001.htm", "out/b/pg_0001.htm", "out/c/pg_0001.htm"})
        EXPECT_TRUE(Exists(environment_.File(site))) << site;
}

// An argument that is neither an option nor a PDF file is named; the files
// around it still convert, and the run ends with 1.
TEST_F(LumoraProgramTest, ArgumentsThatAreNoPdfFileAreNamedAndFailTheRun)
{
    const std::string first = environment_.WritePdf("a.pdf", 1);
    const std::string second = environment_.WritePdf("b.pdf", 1);
    const std::string notes = environment_.File("notes.txt");
    Touch(notes, "some notes\n");
    for (const std::vector<std::string> &between : {std::vector<std::string>{notes}, {"-x"}}) {
        std::filesystem::remove_all(environment_.File("a"));
        std::filesystem::remove_all(environment_.File("b"));
        std::vector<std::string> run{"-q", "-m", "-r", first};
        run.insert(run.end(), between.begin(), between.end());
        run.push_back(second);
        const ProgramEnd end = Run(run);
        EXPECT_EQ(end.exitCode, 1) << between[0];
        EXPECT_NE(end.err.find(between[0] == "-x" ? std::string("'-x'") : notes), std::string::npos) << end.err;
        EXPECT_TRUE(Exists(environment_.File("a/pg_0001.htm"))) << between[0];
        EXPECT_TRUE(Exists(environment_.File("b/pg_0001.htm"))) << between[0];
    }
}

// Values the options cannot use are named; the run goes on with the stored
// ones. A value that is no number shows the usage with the reason.
TEST_F(LumoraProgramTest, ValuesThatAreNotUsedAreNamed)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    const ProgramEnd run = Convert(pdf, environment_.File("out/in.htm"), {"-z", "300", "-j", "0", "-b", "60"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "lumora: -z 300: the zoom goes from 50 to 200; not changed\n"
                       "lumora: -j 0: the JPEG quality goes from 1 to 100; not changed\n"
                       "lumora: -b 60: the space between characters goes from 0 to 50; not changed\n");
    EXPECT_TRUE(Exists(environment_.File("out/in/pg_0001.htm")));

    const ProgramEnd usage = Convert(pdf, environment_.File("out/in.htm"), {"-f", "abc"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.err.find("lumora: -f abc: not a whole number\nUsage: lumora [Option]"), 0u) << usage.err;
}

// A page range stored by an earlier run limits a run that names none: it
// says so once, with the way back, and that way converts every page again.
TEST_F(LumoraProgramTest, AStoredPageRangeIsNamedOnce)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 4);
    ASSERT_EQ(Convert(pdf, environment_.File("first/in.htm"), {"-f", "2", "-l", "3"}).exitCode, 0);

    const ProgramEnd limited = Run({"-q", "-m", "-r", pdf});
    EXPECT_EQ(limited.exitCode, 0) << limited.err;
    const std::string message = "lumora: only pages 2 to 3 are converted, as an earlier run or the preferences "
                                "stored; -f 1 -l 100000 converts every page again\n";
    EXPECT_EQ(limited.err, message);
    EXPECT_TRUE(Exists(environment_.File("in/pg_0002.htm")));
    EXPECT_FALSE(Exists(environment_.File("in/pg_0003.htm")));

    const ProgramEnd every = Convert(pdf, environment_.File("all/in.htm"), {"-f", "1", "-l", "100000"});
    EXPECT_EQ(every.exitCode, 0);
    EXPECT_EQ(every.err, "");
    EXPECT_TRUE(Exists(environment_.File("all/in/pg_0004.htm")));
    EXPECT_EQ(Run({"-q", "-m", "-r", pdf}).err, "");
}

// A site of a page range: links to pages within it lead to their renumbered
// page files, links to pages left out lead nowhere; no link names a page
// file that holds another page or that was not written.
TEST_F(LumoraProgramTest, LinksOfAPageRangeSiteLeadToTheRightPages)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    std::vector<int> pages;
    for (int page = 1; page <= 6; ++page)
        pages.push_back(
            pdf.AddPage(200, 200, "BT /" + font + " 12 Tf 20 20 Td (Page " + std::to_string(page) + ") Tj ET"));
    for (int target = 1; target <= 6; ++target)
        pdf.AddLink(pages[1], {10, 20.0 * target, 60, 20.0 * target + 15}, Action::GoTo(Dest::Page(pages[target - 1])));
    const std::string path = environment_.File("links.pdf");
    pdf.Save(path);

    const ProgramEnd run = Convert(path, environment_.File("out/links.htm"), {"-f", "2", "-l", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = ReadFileBytes(environment_.File("out/links/pg_0001.htm"));
    std::vector<std::string> targets;
    for (size_t at = html.find("<area href=\""); at != std::string::npos; at = html.find("<area href=\"", at + 1)) {
        const size_t start = at + 12;
        targets.push_back(html.substr(start, html.find('"', start) - start));
    }
    std::sort(targets.begin(), targets.end());
    // Pages 1, 5 and 6 are left out; 2, 3 and 4 are the site's first three.
    EXPECT_EQ(targets, (std::vector<std::string>{"", "", "", "pg_0001.htm", "pg_0002.htm", "pg_0003.htm"})) << html;
    size_t anchors = 0;
    for (size_t at = html.find("<a href=\""); at != std::string::npos; at = html.find("<a href=\"", at + 1))
        ++anchors;
    EXPECT_EQ(anchors, 3u) << "the link layer holds the links that lead somewhere";
    for (const std::string &target : targets) {
        if (!target.empty()) {
            EXPECT_TRUE(Exists(environment_.File("out/links/" + target))) << target;
        }
    }
}

TEST_F(LumoraProgramTest, FailedFilesEndWithExitCodeOne)
{
    const std::string garbage = environment_.File("garbage.pdf");
    Touch(garbage, "%PDF-1.4 nothing else");
    for (const std::string &pdf : {environment_.File("missing.pdf"), garbage}) {
        const ProgramEnd run = Convert(pdf, environment_.File("out/x.htm"));
        EXPECT_EQ(run.exitCode, 1) << pdf;
        EXPECT_NE(run.err.find("Can't extract information from the '" + pdf + "' file"), std::string::npos) << run.err;
    }
}

TEST_F(LumoraProgramTest, PagesWithoutTheirPictureAreReportedAndKeepTheirText)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 2);
    // Folders where the pictures should go: no picture can be written.
    for (const char *picture : {"out/in/pg_0001.jpg", "out/in/pg_0002.jpg"})
        std::filesystem::create_directories(environment_.File(picture));
    const ProgramEnd run = Convert(pdf, environment_.File("out/in.htm"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("lumora: 2 of 2 pages of the '" + pdf +
                           "' file were not written completely, the first is page 1. (a folder is in the way)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists(environment_.File("out/in/pg_0002.htm")));
    EXPECT_TRUE(std::filesystem::is_directory(environment_.File("out/in/pg_0002.jpg")));
}

TEST_F(LumoraProgramTest, SitePagesThatCannotBeWrittenFailTheFile)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    // A folder where the bookmark page belongs: no one, root included, can
    // write that page, while the page files still go out.
    const std::string blocked = environment_.File("out/in/pg_bmark.htm");
    std::filesystem::create_directories(blocked);
    const ProgramEnd run = Convert(pdf, environment_.File("out/in.htm"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(
        run.err.find("lumora: The site page '" + blocked + "' of the '" + pdf + "' file was not written completely."),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists(environment_.File("out/in/pg_0001.htm")));
}

TEST_F(LumoraProgramTest, PasswordsOnTheCommandLine)
{
    const std::string plain = environment_.WritePdf("plain.pdf", 1);
    const std::string locked = environment_.File("locked.pdf");
    ASSERT_EQ(EncryptPdf(plain, locked, "user", "owner"), "");
    EXPECT_EQ(Convert(locked, environment_.File("out/a.htm"), {"-u", "wrong"}).exitCode, 1);
    EXPECT_FALSE(Exists(environment_.File("out/a/pg_0001.htm")));
    const ProgramEnd run = Convert(locked, environment_.File("out/b.htm"), {"-u", "user"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Exists(environment_.File("out/b/pg_0001.htm")));
    // The password served that run only: it is not in the profile, and the
    // next run without it needs one.
    EXPECT_EQ(settings::ReadStored(settings::profile::CPDFPassword::m_szUserPassword), "");
    const ProgramEnd next = Convert(locked, environment_.File("out/c.htm"));
    EXPECT_EQ(next.exitCode, 1);
    EXPECT_NE(next.err.find("(needs a password (-u or -w))"), std::string::npos) << next.err;
}

TEST_F(LumoraProgramTest, UnwritableFolderFails)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    // Root writes into any folder of a disk, but not into /proc.
    const bool root = ::geteuid() == 0;
    const std::string locked = root ? std::string("/proc/self") : environment_.File("locked");
    if (!root) {
        std::filesystem::create_directories(locked);
        ::chmod(locked.c_str(), 0500);
    }
    const ProgramEnd run = Convert(pdf, locked + "/in.htm");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Can't create the folder '" + locked + "/in'"), std::string::npos) << run.err;
    if (!root)
        ::chmod(locked.c_str(), 0700);
}

TEST_F(LumoraProgramTest, OutputBlockedByAFileFails)
{
    // A file where the output folder belongs: nothing can be written there,
    // whoever runs the program.
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    Touch(environment_.File("blocked"), "a file, not a folder");
    const ProgramEnd run = Convert(pdf, environment_.File("blocked/in.htm"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Can't create the folder '" + environment_.File("blocked/in") + "'"), std::string::npos)
        << run.err;
}

TEST_F(LumoraProgramTest, ExistingOutputWithoutOverwriteIsSkipped)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    Touch(environment_.File("out/in/index.htm"), "keep me");
    const ProgramEnd run = Run({"-q", "-m", "-i", pdf, "-o", environment_.File("out/in.htm")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("does already exist"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(environment_.File("out/in/pg_0001.htm")));
}

// ---------------------------------------------------------------------------
// Runs that end by themselves

struct EndingCase {
    const char *name;
    std::vector<std::string> arguments; // "@" is replaced by a one-page PDF
    int exitCode;
    const char *onOutput; // expected on standard output, "" for nothing at all
    const char *onError;  // expected on standard error, "" for nothing at all
};

class ProgramEndsTest : public LumoraProgramTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ProgramEndsTest, EndsWithoutADisplay)
{
    const EndingCase &c = GetParam();
    const std::string pdf = environment_.WritePdf("one.pdf", 1);
    std::vector<std::string> arguments = c.arguments;
    for (std::string &argument : arguments)
        if (argument == "@")
            argument = pdf;
    const ProgramEnd run = Run(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const auto expectHolds = [](const std::string &stream, const char *expected) {
        if (*expected) {
            EXPECT_NE(stream.find(expected), std::string::npos) << stream;
        } else {
            EXPECT_EQ(stream, "");
        }
    };
    expectHolds(run.out, c.onOutput);
    expectHolds(run.err, c.onError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramEndsTest,
    ::testing::Values(
        EndingCase{"noArguments", {}, 1, "", "Usage: lumora"},
        EndingCase{"help", {"-q", "--help"}, 0, "-h or -?         : Print usage information\n", ""},
        EndingCase{"version", {"--version"}, 0, "lumora (Lumora PDF to HTML Converter) ", ""},
        EndingCase{"helpAfterDoubleDashIsAFile", {"--", "--help"}, 1, "", "--help"},
        EndingCase{"fileAloneWithoutADisplay", {"@"}, 0, "", ""},
        EndingCase{"missingFileNamedWithoutInput", {"-q", "-m", "-r", "@", "missing.pdf"}, 1, "", "missing.pdf"},
        EndingCase{
            "unattendedWithoutInput", {"-q", "-m", "-r"}, 1, "", "lumora: Nothing to convert: no PDF file was named."},
        EndingCase{"patternMatchingNothing",
                   {"-q", "-m", "-r", "-i", "/nonexistent/*.pdf"},
                   1,
                   "",
                   "no PDF file matches '/nonexistent/*.pdf'"},
        // The hidden window could never be used again: the run ends after
        // its queue without -q too, and without -m where there is no display.
        EndingCase{"hiddenWindowWithoutExit", {"-m", "-r", "-i", "@"}, 0, "", ""},
        EndingCase{"noDisplayWithoutOptions", {"-r", "-i", "@"}, 0, "", ""},
        // A password longer than a PDF password can be is refused, not cut.
        EndingCase{"passwordTooLong",
                   {"-q", "-m", "-r", "-u", std::string(128, 'p'), "-i", "@"},
                   1,
                   "",
                   "lumora: Nothing was converted: the value of -u is longer than 127 bytes"},
        // An unknown option is named; the file converts, but the run did not
        // do all it was asked, so it ends with 1.
        EndingCase{
            "convertsAndNamesWhatItIgnores", {"-q", "-m", "-r", "-i", "@", "-x"}, 1, "", "lumora: Ignored '-x'"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Why a file failed

struct CauseCase {
    const char *name;
    const char *file;                 // in the test's folder
    std::vector<std::string> options; // before -i
    const char *cause;
};

class FailureCauseTest : public LumoraProgramTest, public ::testing::WithParamInterface<CauseCase> {
protected:
    void SetUp() override
    {
        Touch(environment_.File("notes.pdf"), "plain text, not a PDF\n");
        std::filesystem::create_directories(environment_.File("folder.pdf"));
        ASSERT_EQ(EncryptPdf(environment_.WritePdf("plain.pdf", 1), environment_.File("locked.pdf"), "user", "owner"),
                  "");
    }
};

TEST_P(FailureCauseTest, TheMessageLineNamesTheCause)
{
    const CauseCase &c = GetParam();
    const std::string pdf = environment_.File(c.file);
    const ProgramEnd run = Convert(pdf, environment_.File("out/x.htm"), c.options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("lumora: Can't extract information from the '" + pdf +
                           "' file, Perhaps this PDF file is encrypted. Please double check this PDF file. (" +
                           c.cause + ")\n"),
              std::string::npos)
        << run.err;
}

// A damaged file that opens without pages is named as such; the page range
// is not mentioned when none was given.
TEST_F(LumoraProgramTest, AFileWithoutPagesSaysSo)
{
    const std::string pdf = environment_.File("empty.pdf");
    PdfBuilder().Save(pdf);
    const ProgramEnd run = Convert(pdf, environment_.File("out/empty.htm"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("lumora: The '" + pdf + "' file opens, but has no pages to convert. (damaged: no pages)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("page range"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureCauseTest,
                         ::testing::Values(CauseCase{"missingFile", "missing.pdf", {}, "no such file"},
                                           CauseCase{"folder", "folder.pdf", {}, "is a folder"},
                                           CauseCase{"textFile", "notes.pdf", {}, "not a PDF file, or damaged"},
                                           CauseCase{"noPassword", "locked.pdf", {}, "needs a password (-u or -w)"},
                                           CauseCase{"wrongPassword", "locked.pdf", {"-u", "wrong"}, "wrong password"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoraProgramTest, UnreadableFileIsPermissionDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string pdf = environment_.WritePdf("secret.pdf", 1);
    ::chmod(pdf.c_str(), 0);
    const ProgramEnd run = Convert(pdf, environment_.File("out/x.htm"));
    EXPECT_NE(run.err.find("(permission denied)"), std::string::npos) << run.err;
}

// A small file system that fills up: root may mount one, others skip.
// freeBytes are left free of it, so that a run fills it part way.
class FullDisk {
public:
    explicit FullDisk(const std::string &folder, int freeBytes = 0) : folder_(folder)
    {
        std::filesystem::create_directories(folder);
        mounted_ =
            ::geteuid() == 0 && RunProgram({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}).exitCode == 0;
        if (mounted_) // whatever space is left, taken
            RunProgram({"sh", "-c", "cat /dev/zero > '" + folder + "/filler'"});
        if (mounted_ && freeBytes > 0)
            RunProgram({"truncate", "-s", "-" + std::to_string(freeBytes), folder + "/filler"});
    }
    ~FullDisk()
    {
        if (mounted_)
            RunProgram({"umount", folder_});
    }
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(LumoraProgramTest, FullDiskIsNamed)
{
    const FullDisk disk(environment_.File("full"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no small file system could be mounted";
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    const ProgramEnd run = Convert(pdf, environment_.File("full/in.htm"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("(disk full)\n"), std::string::npos) << run.err;
}

// Whatever a full disk cut off: the files left that are empty, and the
// start pages (which claim every page of a site).
std::vector<std::string> CutOffOrClaiming(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "index.htm" || (entry.is_regular_file() && entry.file_size() == 0))
            found.push_back(entry.path().string());
    }
    return found;
}

// A disk that fills during the run: no empty or cut-off page, no start page
// claiming pages, and with -c -d no cut-off page beside the folder.
TEST_F(LumoraProgramTest, FullDiskLeavesNothingCutOff)
{
    for (const std::vector<std::string> &extra : {std::vector<std::string>{}, std::vector<std::string>{"-c", "-d"}}) {
        SCOPED_TRACE(extra.empty() ? "site" : "-c -d");
        const FullDisk disk(environment_.File("full"), 48 * 1024);
        if (!disk.Mounted())
            GTEST_SKIP() << "no small file system could be mounted";
        const std::string pdf = environment_.WritePdf("in.pdf", 30);
        const ProgramEnd run = Convert(pdf, environment_.File("full/in.htm"), extra);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("(disk full)\n"), std::string::npos) << run.err;
        EXPECT_EQ(CutOffOrClaiming(environment_.File("full")), std::vector<std::string>{});
        EXPECT_FALSE(Exists(environment_.File("full/in.htm")));
    }
}

// ---------------------------------------------------------------------------
// Parallel runs

// The number of colour components of a JPEG file (1 for grayscale), 0 when
// no frame header is found.
int JpegComponents(const std::string &bytes)
{
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return 0;
        const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2)
            return static_cast<unsigned char>(bytes[at + 9]);
        at += 2 + (std::size_t(static_cast<unsigned char>(bytes[at + 2])) << 8) +
              static_cast<unsigned char>(bytes[at + 3]);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Memory for the page as a whole

// Address-sanitized builds reserve terabytes of address space for their
// shadow memory, so the limit below cannot apply to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct MemoryCase {
    const char *name;
    PdfBuilder pdf;
    int exitCode;
    const char *onError; // a part of standard error, or empty
};

class PageMemoryTest : public LumoraProgramTest, public ::testing::WithParamInterface<MemoryCase> {};

// Each file took gigabytes: every draw of the image kept a decoded copy of
// up to 100 MB until the page ended. Run under a 1.5 GiB address-space
// limit, so that a regression fails here instead of taking the machine.
TEST_P(PageMemoryTest, AnImageDrawnManyTimesStaysWithinAGibibyte)
{
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit does not work with sanitizers";
    const MemoryCase &c = GetParam();
    const std::string pdf = environment_.File("images.pdf");
    c.pdf.Save(pdf);
    const ProgramEnd run = Run({"/bin/sh", "-c", "ulimit -v 1572864 && exec \"$0\" \"$@\"", LUMORA_EXECUTABLE, "-q",
                                "-m", "-r", "-z", "100", "-i", pdf, "-o", environment_.File("out/images.htm")},
                               {}, false);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.onError), std::string::npos) << run.err;
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, 1024 * 1024) << "peak resident memory in KiB";
}

INSTANTIATE_TEST_SUITE_P(Cases, PageMemoryTest,
                         ::testing::Values(
                             // Decoded once and kept at the page's size for each draw,
                             // 200 draws still take more than the byte budget, which
                             // ends the page (4.9 GB before).
                             MemoryCase{"drawnOverThePage200Times", ImageDrawnManyTimes(5000, 200, 612), 1,
                                        "would take more than the 384 MiB of memory one page may have"},
                             // 60 draws over the page fit: the page is converted.
                             MemoryCase{"drawnOverThePage60Times", ImageDrawnManyTimes(5000, 60, 612), 0, ""},
                             // Kept at 14 pixels square for each draw.
                             MemoryCase{"drawnSmall200Times", ImageDrawnManyTimes(5000, 200, 10), 0, ""},
                             // Drawn larger than its data on a page of 8333 pixels square, each
                             // draw keeps 100 MB: the byte budget ends the page at the fourth.
                             MemoryCase{"drawnHugeOnAHugePage", ImageDrawnManyTimes(4999, 20, 6000, 6000), 1,
                                        "would take more than the 384 MiB of memory one page may have"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoraProgramTest, ARunKeepsItsOptionsWhileAnotherRunChangesThem)
{
    // Run A asks for grayscale pictures; run B, started while A converts,
    // writes colour into the shared settings. A's later pages stay gray.
    constexpr int kPages = 80;
    const std::string big = environment_.WritePdf("big.pdf", kPages);
    const std::string small = environment_.WritePdf("small.pdf", 1);
    const std::string folderA = environment_.File("a/big");
    RunningProgram runA({LUMORA_EXECUTABLE, "-q", "-m", "-r", "-g", "-i", big, "-o", folderA + ".htm"});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(folderA + "/pg_0001.jpg") && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const ProgramEnd runB = Convert(small, environment_.File("b/small.htm"));
    ASSERT_EQ(runB.exitCode, 0) << runB.err;
    const bool aStillConverting = !Exists(folderA + "/pg_" + std::to_string(kPages) + ".jpg");
    const ProgramEnd endA = runA.Wait();
    ASSERT_EQ(endA.exitCode, 0) << endA.err;
    ASSERT_TRUE(aStillConverting) << "run A ended before run B: nothing was shown";

    EXPECT_EQ(JpegComponents(test::ReadFileBytes(environment_.File("b/small/pg_0001.jpg"))), 3);
    for (int page = 1; page <= kPages; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "/pg_%04d.jpg", page);
        EXPECT_EQ(JpegComponents(test::ReadFileBytes(folderA + name)), 1) << name;
    }
    // The settings hold the options of the run that wrote them last.
    EXPECT_EQ(settings::Read(settings::profile::CRasterImage::m_bGrayscale), 0);
}

// ---------------------------------------------------------------------------
// Quiet libraries and progress

TEST_F(LumoraProgramTest, LibrariesStayQuiet)
{
    // No runtime folder for Qt, an encoder told a quality low enough for its
    // caution, and continuous output that deletes site pages without a trash.
    environment_.RemoveTrash();
    const std::string pdf = environment_.WritePdf("in.pdf", 2);
    ProgramSetup setup;
    setup.unsetVariables = {"XDG_RUNTIME_DIR"};
    const ProgramEnd run =
        Run({"-q", "-m", "-r", "-c", "-j", "5", "-i", pdf, "-o", environment_.File("out/in.htm")}, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(Exists(environment_.File("out/in/pg_index.htm")));
    EXPECT_FALSE(Exists(environment_.TrashFiles()));
}

TEST_F(LumoraProgramTest, ProgressOnATerminalOnly)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 2);
    ProgramSetup terminal;
    terminal.errorOnTerminal = true;
    const ProgramEnd shown = Run({"-q", "-m", "-r", "-i", pdf, "-o", environment_.File("a/in.htm")}, terminal);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.err.find("\r\x1b[Kin.pdf: page 1 of 2\r\x1b[Kin.pdf: page 2 of 2"), std::string::npos) << shown.err;
    // The line is cleared before the program ends.
    EXPECT_EQ(shown.err.substr(shown.err.rfind('\r')), "\r\x1b[K");

    const ProgramEnd piped = Run({"-q", "-m", "-r", "-i", pdf, "-o", environment_.File("b/in.htm")});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}

TEST_F(LumoraProgramTest, UsageGoesToStandardErrorWithExitCodeOne)
{
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-h"}, {"-q", "-?"}, {"-z", "abc"}, {"-u"}}) {
        const ProgramEnd run = Run(options);
        EXPECT_EQ(run.exitCode, 1) << options[0];
        EXPECT_NE(run.err.find("Usage: lumora [Option]"), std::string::npos);
    }
}

TEST_F(LumoraProgramTest, ManyFilesByPattern)
{
    std::filesystem::create_directories(environment_.File("docs"));
    environment_.WritePdf("docs/a.pdf", 1);
    environment_.WritePdf("docs/B.PDF", 1);
    const ProgramEnd run = Convert(environment_.File("docs/*.pdf"), environment_.File("web/"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Exists(environment_.File("web/a/pg_0001.htm")));
    EXPECT_TRUE(Exists(environment_.File("web/B/pg_0001.htm")));
}

// Every file of a folder and below, by its path within it.
std::map<std::string, std::string> FilesUnder(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
    return files;
}

// The second run answers its font questions from what the first kept: it
// writes the same site, and fontconfig, asked to name every configuration
// file it loads, names none. A changed font setup is noticed.
TEST_F(LumoraProgramTest, ARunAfterAnotherLoadsNoFontconfigConfiguration)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 2);
    ScopedVariable cache("XDG_CACHE_HOME", environment_.File("cache"));
    ScopedVariable configurationFiles("FC_DEBUG", "1024");
    const ProgramEnd cold = Convert(pdf, environment_.File("out/in.htm"));
    ASSERT_EQ(cold.exitCode, 0) << cold.err;
    EXPECT_NE(cold.out.find("config file"), std::string::npos) << cold.out;
    EXPECT_TRUE(Exists(environment_.File("cache/lumora/font-answers")));
    std::filesystem::rename(environment_.File("out"), environment_.File("cold"));

    const ProgramEnd warm = Convert(pdf, environment_.File("out/in.htm"));
    ASSERT_EQ(warm.exitCode, 0) << warm.err;
    EXPECT_EQ(warm.out.find("config file"), std::string::npos) << warm.out;
    const auto written = FilesUnder(environment_.File("out"));
    EXPECT_EQ(written.size(), 7u);
    EXPECT_TRUE(written == FilesUnder(environment_.File("cold")));

    // A folder for the user's own configuration files, made now, could
    // change every answer.
    std::filesystem::create_directories(environment_.File("config/fontconfig/conf.d"));
    const ProgramEnd changed = Convert(pdf, environment_.File("changed/in.htm"));
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.out.find("config file"), std::string::npos) << changed.out;
}

TEST_F(LumoraProgramTest, UnattendedRunsLoadNeitherQtNorTheWindowModule)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    // A display to show a window on: -m alone keeps the window away.
    const std::string display = environment_.File("wayland-0");
    Touch(display);
    ScopedVariable wayland("WAYLAND_DISPLAY", display);
    // The dynamic loader names every library it loads in a file of its own.
    const std::string logFolder = environment_.File("loader");
    std::filesystem::create_directories(logFolder);
    ScopedVariable debug("LD_DEBUG", "files");
    ScopedVariable debugOutput("LD_DEBUG_OUTPUT", logFolder + "/log");
    const ProgramEnd run = Convert(pdf, environment_.File("out/in.htm"));
    EXPECT_EQ(run.exitCode, 0) << run.err;

    std::string loaded;
    for (const auto &log : std::filesystem::directory_iterator(logFolder))
        loaded += test::ReadFileBytes(log.path().string());
    ASSERT_NE(loaded.find("libpoppler.so"), std::string::npos) << "the loader named no library";
    for (const char *library : {"libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so", "liblumora_window.so"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " was loaded";
}

} // namespace
} // namespace lumora::test
