/*
 * Exercises the app layer's conversion job at three levels: the helpers that format sizes,
 * progress values and output paths, the reading and clamping of a stored page range, and whole
 * conversions of single files and of a queue. A FakeWindow stands in for the job's window and
 * records every text, bar value, error and question the job hands it. A FakeSite records what the
 * job asks of the site writer. Each test writes settings first, then drives the job through
 * ConvertFile, through Append followed by WorkThroughQueue, or through Start, Pause, Resume, Stop
 * and Shutdown for the worker thread. It then asserts on the files on disk and on the fakes'
 * records.
 */
#include "app/ConversionJob.h"
#include "app/FileConversion.h"
#include "app/JobFiles.h"
#include "app/JobMessages.h"
#include "engine/HtmlPageWriter.h"
#include "settings/SettingsStore.h"

#include "AppTestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <map>
#include <thread>

namespace lumora::app {
namespace {

namespace profile = settings::profile;
using test::AppEnvironment;
using test::Exists;
using test::Touch;

// ---------------------------------------------------------------------------
// Shown values

TEST(FileSizeText, SwitchesToMegabytesAtOneMegabyte)
{
    // Below one megabyte the size is shown in kilobytes with two decimals, so 1048575 bytes is
    // 1048575 / 1024 = 1023.999, which rounds to 1024.00K even though the megabyte form is not yet
    // used.
    EXPECT_EQ(FileSizeText(1048575), "1048575<1024.00K>");
    // Exactly 1048576 bytes is the first value shown in megabytes.
    EXPECT_EQ(FileSizeText(1048576), "1048576<1.00M>");
    EXPECT_EQ(FileSizeText(0), "0<0.00K>");
    // A size past 32 bits needs a 64-bit argument: 5000000000 / 1048576 = 4768.37.
    EXPECT_EQ(FileSizeText(5000000000LL), "5000000000<4768.37M>");
}

// The total bar takes the number of files still queued, and the current bar takes a page's place
// within the range; every expected value tops out at 99, never 100.
TEST(Progress, BarsNeverReachOneHundred)
{
    // With three files queued the total bar shows 33, with two 49, and with one 99.
    EXPECT_EQ(TotalProgress(3), 33);
    EXPECT_EQ(TotalProgress(2), 49);
    EXPECT_EQ(TotalProgress(1), 99);
    // Zero queued gives the same 99 as one file left rather than failing.
    EXPECT_EQ(TotalProgress(0), 99); // the queue emptied by Stop meanwhile
    EXPECT_EQ(CurrentProgress(1, 1, 1), 99);
    // Page 4 in the range 4 to 6 is the first of three pages, so the bar shows 33.
    EXPECT_EQ(CurrentProgress(4, 4, 6), 33);
    EXPECT_EQ(CurrentProgress(6, 4, 6), 99);
    // The first of 100000 pages rounds down to 0.
    EXPECT_EQ(CurrentProgress(1, 1, 100000), 0);
}

TEST(OutputNames, PageFilesCountFromTheRangeStart)
{
    // Page files are numbered from the range start, not by the PDF's page numbers: page 4 of a
    // range starting at 4 becomes pg_0001, while page 12 of a range from 1 keeps pg_0012; numbers
    // are four digits wide.
    EXPECT_EQ(PageFilePath("/web/a/index.htm", 4, 4), "/web/a/pg_0001.htm");
    EXPECT_EQ(PageFilePath("/web/a/index.htm", 12, 1), "/web/a/pg_0012.htm");
    // Bitmaps go beside the PDF itself, keeping its full name and appending a three-digit page
    // number.
    EXPECT_EQ(BmpFilePath("/c/a.pdf", 2), "/c/a.pdf_002.bmp");
    // An output named other.htm gets its start page as index.htm inside a folder named after the
    // stem.
    EXPECT_EQ(StartPageFor("/web/other.htm"), "/web/other/index.htm");
}

TEST(MakeDirectoryPath, CreatesEveryMissingFolder)
{
    test::TempDir dir;
    EXPECT_TRUE(MakeDirectoryPath(dir.File("a/b/c")));
    // A second call on a folder that already exists still succeeds.
    EXPECT_TRUE(MakeDirectoryPath(dir.File("a/b/c")));
    Touch(dir.File("file"));
    // A plain file in the way fails both as the target itself and as a parent of the target.
    EXPECT_FALSE(MakeDirectoryPath(dir.File("file")));
    EXPECT_FALSE(MakeDirectoryPath(dir.File("file/below")));
}

// ---------------------------------------------------------------------------
// Page ranges

struct RangeCase {
    // Used as the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P.
    const char *name;
    // Type 0 means every page and ignores From and To: the allPages case stores 7 and 3 yet gets 1
    // to 10. Type 1 uses From and To.
    int type, from, to;
    int pageCount;
    // Whether StoredPageRange yields a range at all; when false, first and last are not checked.
    bool valid;
    int first, last; // after clamping
};

class PageRangeTest : public ::testing::TestWithParam<RangeCase> {
protected:
    AppEnvironment environment_;
};

TEST_P(PageRangeTest, IsReadAndClamped)
{
    const RangeCase &c = GetParam();
    // All three settings are written before StoredPageRange reads them back.
    settings::Write(profile::PageRangeType::Type, c.type);
    settings::Write(profile::PageRange::From, c.from);
    settings::Write(profile::PageRange::To, c.to);
    const std::optional<PageRange> range = StoredPageRange();
    ASSERT_EQ(range.has_value(), c.valid);
    if (!range)
        return;
    // ClampToDocument runs only on a valid range, with the document's page count as the upper
    // bound.
    const PageRange clamped = ClampToDocument(*range, c.pageCount);
    EXPECT_EQ(clamped.first, c.first);
    EXPECT_EQ(clamped.last, c.last);
}

// From 0 moves up to 1, and To 100000 is cut to the 10 pages. afterLastPage keeps first 12 above
// last 10, which ConvertFile later reports as too few pages. A reversed range (5 to 4) and a
// negative From are refused before any clamping.
INSTANTIATE_TEST_SUITE_P(Cases, PageRangeTest,
                         ::testing::Values(RangeCase{"allPages", 0, 7, 3, 10, true, 1, 10},
                                           RangeCase{"fromZero", 1, 0, 3, 10, true, 1, 3},
                                           RangeCase{"middle", 1, 4, 6, 10, true, 4, 6},
                                           RangeCase{"beyondEnd", 1, 8, 100000, 10, true, 8, 10},
                                           RangeCase{"afterLastPage", 1, 12, 20, 10, true, 12, 10},
                                           RangeCase{"reversed", 1, 5, 4, 10, false, 0, 0},
                                           RangeCase{"negative", 1, -1, 4, 10, false, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The job through a fake window

class FakeWindow : public JobWindow {
public:
    // Keeps the latest text of each field and also every text in order, so tests can check the
    // sequence the page counter went through.
    void SetInfoText(InfoText which, const std::string &text) override
    {
        texts[which] = text;
        history[which].push_back(text);
    }
    // Every value is kept in order, including the reset at the end of a file.
    void SetProgress(ProgressBar which, int value) override { bars[which].push_back(value); }
    void SetStopButtonText(const std::string &text) override { stopText = text; }
    void EnablePause(bool enabled) override { pauseEnabled = enabled; }
    void ShowError(const std::string &message) override { errors.push_back(message); }
    Answer AskOverwrite(const std::string &message) override
    {
        questions.push_back(message);
        // The front answer is returned without being removed, so every question asked until the
        // test assigns the deque again gets the same answer. An empty deque answers Cancel.
        return answers.empty() ? Answer::Cancel : answers.front();
    }
    std::optional<std::string> AskSaveAsPath(const SaveAsRequest &request) override
    {
        saveAsRequests.push_back(request);
        // Returns whatever the test stored; this is empty unless a test sets a path.
        return saveAsPath;
    }
    void ShowConversionComplete() override { ++completeShown; }
    void OpenWithShell(const std::string &path) override { opened.push_back(path); }

    std::map<InfoText, std::string> texts;
    std::map<InfoText, std::vector<std::string>> history;
    std::map<ProgressBar, std::vector<int>> bars;
    std::string stopText;
    bool pauseEnabled = false;
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    std::deque<Answer> answers;
    std::vector<SaveAsRequest> saveAsRequests;
    std::optional<std::string> saveAsPath;
    int completeShown = 0;
    std::vector<std::string> opened;
};

// Records what the job hands the site generator.
class FakeSite : public SiteWriter {
public:
    // Records the folder and page range, then creates each of sitePages in that folder, so tests
    // can see what the job does with site pages afterwards.
    bool WriteFrameset(const std::string &folder, const std::string &, int first, int last,
                       const DocumentTraits &) override
    {
        framesets.push_back({folder, first, last});
        for (const std::string &page : sitePages)
            test::Touch(folder + "/" + page, "site page");
        return true;
    }
    bool AppendHomeLink(const std::string &, const std::string &, int, int) override { return true; }
    bool AppendBookmarkTree(EngineHandle, const std::string &, const std::string &, int, int) override { return true; }
    // Records the size the job asks for and reports 0.
    int FinishCharterPage(const std::string &, const std::string &, int width, int height) override
    {
        charterSizes.push_back({width, height});
        return 0;
    }
    struct Frameset {
        std::string folder;
        int first, last;
    };
    std::vector<Frameset> framesets;
    std::vector<std::pair<int, int>> charterSizes;
    // Written beside the start page as the real site's pages would be.
    std::vector<std::string> sitePages;
};

class ConversionJobTest : public ::testing::Test {
protected:
    std::string Out(const std::string &name) const { return environment_.File("out/" + name); }

    AppEnvironment environment_;
    FakeWindow window_;
    FakeSite site_;
    // Declared after window_ and site_, so both exist when the job is built with references to
    // them, since members are built in declaration order.
    ConversionJob job_{window_, site_};
};

TEST_F(ConversionJobTest, WritesOnePageFilePerPageAndTheTemplates)
{
    // Of the files in the module folder, only those with the pg_ prefix are expected in the site;
    // other.htm is checked to stay out.
    Touch(environment_.ModuleDir() + "/pg_nav.htm", "nav");
    Touch(environment_.ModuleDir() + "/pg_page.GIF", "gif");
    Touch(environment_.ModuleDir() + "/pg_icon.png", "png");
    Touch(environment_.ModuleDir() + "/other.htm", "other");
    const std::string pdf = environment_.WritePdf("three.pdf", 3);

    ASSERT_TRUE(job_.ConvertFile(pdf, Out("three/index.htm")));
    for (const char *file :
         {"pg_0001.htm", "pg_0002.htm", "pg_0003.htm", "pg_0001.jpg", "pg_nav.htm", "pg_page.GIF", "pg_icon.png"})
        EXPECT_TRUE(Exists(Out(std::string("three/") + file))) << file;
    EXPECT_NE(test::ReadFileBytes(Out("three/pg_0002.htm")).find("<link rel=\"icon\""), std::string::npos)
        << "the pages of a site name the icon it holds";
    EXPECT_FALSE(Exists(Out("three/other.htm")));
    ASSERT_EQ(site_.framesets.size(), 1u);
    EXPECT_EQ(site_.framesets[0].folder, Out("three"));
    EXPECT_EQ(site_.framesets[0].last, 3);

    EXPECT_EQ(window_.texts[InfoText::PdfName], pdf);
    EXPECT_EQ(window_.texts[InfoText::PdfSize], FileSizeText(std::filesystem::file_size(pdf)));
    // The version text is the header line of the PDF that WritePdf produced.
    EXPECT_EQ(window_.texts[InfoText::Version], "%PDF-1.4");
    // The page counter is shown once per page, in order.
    EXPECT_EQ(window_.history[InfoText::TotalPages],
              (std::vector<std::string>{"page 1 of 3", "page 2 of 3", "page 3 of 3"}));
    // The current bar climbs 33, 66, 99 over three pages, then is reset to 0 when the file ends.
    EXPECT_EQ(window_.bars[ProgressBar::Current], (std::vector<int>{33, 66, 99, 0}));
    EXPECT_TRUE(window_.errors.empty());
    // The offsets are written back, so that the user's config.ini holds them
    // afterwards.
    EXPECT_NE(test::ReadFileBytes(settings::UserConfigIniPath()).find("XOffset=0"), std::string::npos);
}

// Two jobs of one process, each with its own window, converting at once:
// every file of both sites comes out as when the jobs take turns.
TEST_F(ConversionJobTest, TwoJobsConvertingAtOnceWriteWhatEachWritesAlone)
{
    const std::vector<std::string> pdfs = {environment_.WritePdf("five.pdf", 5), environment_.WritePdf("seven.pdf", 7)};
    const auto convert = [&](size_t which, const std::string &round) {
        FakeWindow window;
        // DefaultSiteWriter is used rather than the fake, so the real site writer runs in both
        // threads at once.
        ConversionJob job(window, DefaultSiteWriter());
        EXPECT_TRUE(job.ConvertFile(pdfs[which], Out(round + std::to_string(which) + "/index.htm")));
        EXPECT_TRUE(window.errors.empty());
    };
    // The serial round fills serial0 and serial1 one after the other, as the reference.
    for (size_t which = 0; which < pdfs.size(); ++which)
        convert(which, "serial");
    // File 1 then converts on a second thread while file 0 converts on this one.
    std::thread other(convert, 1, "parallel");
    convert(0, "parallel");
    other.join();

    for (size_t which = 0; which < pdfs.size(); ++which) {
        const std::filesystem::path serial = Out("serial" + std::to_string(which));
        const std::filesystem::path parallel = Out("parallel" + std::to_string(which));
        size_t files = 0;
        // Every file of the serial folder must exist with the same bytes in the parallel folder.
        for (const auto &entry : std::filesystem::directory_iterator(serial)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(test::ReadFileBytes(entry.path().string()) == test::ReadFileBytes((parallel / name).string()))
                << name << " differs";
            ++files;
        }
        // More than 10 files each, so a nearly empty site cannot pass the comparison.
        EXPECT_GT(files, 10u);
    }
}

TEST_F(ConversionJobTest, ARangeInTheMiddleStartsAtTheFirstPageFile)
{
    settings::Write(profile::PageRangeType::Type, 1);
    settings::Write(profile::PageRange::From, 4);
    settings::Write(profile::PageRange::To, 6);
    const std::string pdf = environment_.WritePdf("ten.pdf", 10);

    ASSERT_TRUE(job_.ConvertFile(pdf, Out("ten/index.htm")));
    // Pages 4 to 6 become pg_0001 to pg_0003, and no pg_0004 is written.
    EXPECT_TRUE(Exists(Out("ten/pg_0003.htm")));
    EXPECT_FALSE(Exists(Out("ten/pg_0004.htm")));
    ASSERT_EQ(site_.framesets.size(), 1u);
    // The site writer still gets the PDF's own page numbers, 4 and 6.
    EXPECT_EQ(site_.framesets[0].first, 4);
    EXPECT_EQ(site_.framesets[0].last, 6);
}

TEST_F(ConversionJobTest, RangeErrorsAreShownAndSkipTheFile)
{
    const std::string pdf = environment_.WritePdf("ten.pdf", 10);
    settings::Write(profile::PageRangeType::Type, 1);
    settings::Write(profile::PageRange::From, 12);
    settings::Write(profile::PageRange::To, 100000);
    // From 12 lies past the 10 pages: clamping gives 12 to 10, which is reported as too few pages.
    EXPECT_FALSE(job_.ConvertFile(pdf, Out("ten/index.htm")));
    // With From 12 and To 2 the range is reversed and is refused as incorrect.
    settings::Write(profile::PageRange::To, 2);
    EXPECT_FALSE(job_.ConvertFile(pdf, Out("ten/index.htm")));
    // Both errors appear, in order, and neither run writes a page or a frameset.
    EXPECT_EQ(window_.errors, (std::vector<std::string>{TooFewPagesMessage(pdf, 10), PageRangeIncorrectMessage()}));
    EXPECT_FALSE(Exists(Out("ten/pg_0001.htm")));
    EXPECT_TRUE(site_.framesets.empty());
}

TEST_F(ConversionJobTest, FilesThatCannotBeOpenedFail)
{
    const std::string garbage = environment_.File("garbage.pdf");
    Touch(garbage, "this is no PDF");
    EXPECT_FALSE(job_.ConvertFile(garbage, Out("garbage/index.htm")));
    EXPECT_FALSE(job_.ConvertFile(environment_.File("missing.pdf"), Out("missing/index.htm")));
    EXPECT_EQ(window_.errors, (std::vector<std::string>{CannotOpenMessage(garbage),
                                                        CannotOpenMessage(environment_.File("missing.pdf"))}));
    // The missing file's empty size text replaces the size shown for the garbage file.
    EXPECT_EQ(window_.texts[InfoText::PdfSize], ""); // the missing file has no size
}

TEST_F(ConversionJobTest, UnderRunWithoutWindowErrorsStayOffTheScreen)
{
    // Flags() hands out the job's options for the test to change before the run.
    job_.Flags().runWithoutWindow = true;
    EXPECT_FALSE(job_.ConvertFile(environment_.File("missing.pdf"), Out("missing/index.htm")));
    EXPECT_TRUE(window_.errors.empty());
}

TEST_F(ConversionJobTest, PasswordsComeFromTheSettings)
{
    const std::string plain = environment_.WritePdf("plain.pdf", 1);
    const std::string locked = environment_.File("locked.pdf");
    // EncryptPdf returns an empty string on success; the user password here is "user".
    ASSERT_EQ(test::EncryptPdf(plain, locked, "user", "owner"), "");

    // Neither no stored password nor a wrong one converts; only the right one does.
    EXPECT_FALSE(job_.ConvertFile(locked, Out("locked/index.htm")));
    settings::Write(profile::CPDFPassword::m_szUserPassword, "wrong");
    EXPECT_FALSE(job_.ConvertFile(locked, Out("locked/index.htm")));
    settings::Write(profile::CPDFPassword::m_szUserPassword, "user");
    EXPECT_TRUE(job_.ConvertFile(locked, Out("locked/index.htm")));
    EXPECT_TRUE(Exists(Out("locked/pg_0001.htm")));
}

TEST_F(ConversionJobTest, BmpOutputLiesBesideThePdf)
{
    job_.Flags().conversionType = kBmpPerPage;
    const std::string pdf = environment_.WritePdf("two.pdf", 2);
    ASSERT_TRUE(job_.ConvertFile(pdf, Out("two/index.htm")));
    // A bitmap file starts with the bytes BM.
    EXPECT_EQ(test::ReadFileBytes(pdf + "_001.bmp").substr(0, 2), "BM");
    EXPECT_TRUE(Exists(pdf + "_002.bmp"));
    // Bitmap output makes neither a site folder nor a frameset.
    EXPECT_FALSE(Exists(Out("two")));
    EXPECT_TRUE(site_.framesets.empty());
}

TEST_F(ConversionJobTest, ContinuousOutputWithoutPicturesLeavesOnePage)
{
    Touch(environment_.ModuleDir() + "/pg_nav.htm", "nav");
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    settings::Write(profile::m_bRemovePics::Flag, 1);
    const std::string pdf = environment_.WritePdf("two.pdf", 2);

    ASSERT_TRUE(job_.ConvertFile(pdf, Out("two/index.htm")));
    // The single page lands beside the site folder as two.htm, and the folder is not left behind.
    EXPECT_NE(test::ReadFileBytes(Out("two.htm")).find("Page"), std::string::npos);
    EXPECT_FALSE(Exists(Out("two")));
    // The charter page is finished once, with a width above zero.
    ASSERT_EQ(site_.charterSizes.size(), 1u);
    EXPECT_GT(site_.charterSizes[0].first, 0);
}

// What the folder held before the run is somebody's: only the run's own
// files go, and the folder stays for the others.
TEST_F(ConversionJobTest, ContinuousOutputWithoutPicturesKeepsWhatWasThereBefore)
{
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    settings::Write(profile::m_bRemovePics::Flag, 1);
    const std::string pdf = environment_.WritePdf("two.pdf", 2);
    // Both a page file name the run could itself produce and a foreign file are present before the
    // run.
    Touch(Out("two/pg_0009.htm"), "an old page file");
    Touch(Out("two/thesis.tex"), "years of work");

    ASSERT_TRUE(job_.ConvertFile(pdf, Out("two/index.htm")));
    EXPECT_NE(test::ReadFileBytes(Out("two.htm")).find("Page"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(Out("two/thesis.tex")), "years of work");
    EXPECT_EQ(test::ReadFileBytes(Out("two/pg_0009.htm")), "an old page file");
    // The run's own start page is removed, while the files that were there before stay byte for
    // byte.
    EXPECT_FALSE(Exists(Out("two/index.htm")));
}

TEST_F(ConversionJobTest, ContinuousOutputMovesItsSitePagesToTheTrash)
{
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    const std::string pdf = environment_.WritePdf("two.pdf", 2);
    Touch(Out("two/pg_old.htm"), "a page of the user's");
    // The fake writes these two pages beside the start page, as a real site writer would.
    site_.sitePages = {"pg_index.htm", "pg_bmark.htm"};

    ASSERT_TRUE(job_.ConvertFile(pdf, Out("two/index.htm")));
    EXPECT_TRUE(Exists(Out("two/index.htm")));
    EXPECT_FALSE(Exists(Out("two/pg_index.htm")));
    EXPECT_FALSE(Exists(Out("two/pg_bmark.htm")));
    EXPECT_FALSE(Exists(Out("two/pg_0001.htm")));
    // The site pages are moved to the trash, while the user's pg_old.htm stays even though it
    // shares the pg_ prefix.
    EXPECT_TRUE(Exists(environment_.TrashFiles() + "/pg_index.htm"));
    EXPECT_EQ(test::ReadFileBytes(Out("two/pg_old.htm")), "a page of the user's");
}

// ---------------------------------------------------------------------------
// The queue

TEST_F(ConversionJobTest, TotalBarFollowsTheQueue)
{
    for (const char *name : {"a", "b", "c"})
        job_.Append({environment_.WritePdf(std::string(name) + ".pdf", 1), Out(std::string(name) + "/index.htm")});
    job_.WorkThroughQueue();
    // The total bar shows TotalProgress for 3, 2 and 1 files left, one value per file.
    EXPECT_EQ(window_.bars[ProgressBar::Total], (std::vector<int>{33, 49, 99}));
    EXPECT_EQ(job_.QueuedCount(), 0u);
    // Completion is shown once for the whole queue, not once per file.
    EXPECT_EQ(window_.completeShown, 1);
    EXPECT_FALSE(job_.AnyFailed());
}

TEST_F(ConversionJobTest, OverwritePromptAnswers)
{
    const std::string pdf = environment_.WritePdf("a.pdf", 1);
    Touch(Out("a/index.htm"), "existing");

    // Cancel skips the file: nothing is written, the file counts as failed and no completion is
    // shown.
    window_.answers = {Answer::Cancel};
    job_.Append({pdf, Out("a/index.htm")});
    job_.WorkThroughQueue();
    ASSERT_EQ(window_.questions, std::vector<std::string>{OverwriteQuestion(Out("a/index.htm"))});
    EXPECT_FALSE(Exists(Out("a/pg_0001.htm")));
    EXPECT_EQ(window_.completeShown, 0);
    EXPECT_TRUE(job_.AnyFailed());

    // No leads to a save-as request defaulting to htm, and the site goes into the folder named
    // after other.htm.
    window_.answers = {Answer::No};
    window_.saveAsPath = Out("other.htm");
    job_.Append({pdf, Out("a/index.htm")});
    job_.WorkThroughQueue();
    ASSERT_EQ(window_.saveAsRequests.size(), 1u);
    EXPECT_EQ(window_.saveAsRequests[0].defaultExtension, "htm");
    EXPECT_TRUE(Exists(Out("other/pg_0001.htm")));

    // Yes overwrites in place.
    window_.answers = {Answer::Yes};
    job_.Append({pdf, Out("a/index.htm")});
    job_.WorkThroughQueue();
    EXPECT_TRUE(Exists(Out("a/pg_0001.htm")));

    // With overwriteWithoutPrompt set no question is asked, so the count stays at the three from
    // the earlier rounds.
    job_.Flags().overwriteWithoutPrompt = true;
    window_.answers = {Answer::Cancel};
    job_.Append({pdf, Out("a/index.htm")});
    job_.WorkThroughQueue();
    EXPECT_EQ(window_.questions.size(), 3u);
}

TEST_F(ConversionJobTest, ExitAfterConvertTellsWhetherEveryFileMadeIt)
{
    job_.Flags().exitAfterConvert = true;
    std::vector<int> exitCodes;
    // The exit function is replaced, so the test process keeps running and collects the codes.
    job_.SetExitFunction([&](int code) { exitCodes.push_back(code); });

    job_.Append({environment_.WritePdf("a.pdf", 1), Out("a/index.htm")});
    job_.WorkThroughQueue();
    job_.Append({environment_.File("missing.pdf"), Out("m/index.htm")});
    job_.Append({environment_.WritePdf("b.pdf", 1), Out("b/index.htm")});
    job_.WorkThroughQueue();
    // One code per WorkThroughQueue: 0 when every file converted, and 1 once the missing file
    // failed, even though b converted after it. With exitAfterConvert, completion is never shown.
    EXPECT_EQ(exitCodes, (std::vector<int>{0, 1}));
    EXPECT_EQ(window_.completeShown, 0);
}

TEST_F(ConversionJobTest, PreviewOpensTheStartPageWritten)
{
    // With Preview set, the start page written is passed to OpenWithShell.
    settings::Write(profile::Preview::Flag, 1);
    job_.Append({environment_.WritePdf("a.pdf", 1), Out("a/index.htm")});
    job_.WorkThroughQueue();
    EXPECT_EQ(window_.opened, std::vector<std::string>{Out("a/index.htm")});
}

// Stops the job from inside the page loop, as the window thread would.
class StoppingWindow : public FakeWindow {
public:
    void SetInfoText(InfoText which, const std::string &text) override
    {
        FakeWindow::SetInfoText(which, text);
        // Stop is called from inside the job's own call, on the thread running WorkThroughQueue,
        // when the counter reaches page 2.
        if (which == InfoText::TotalPages && text == "page 2 of 5" && job)
            job->Stop();
    }
    ConversionJob *job = nullptr;
};

TEST(ConversionJobStop, EndsTheFileAfterItsCurrentPageAndDropsTheQueue)
{
    AppEnvironment environment;
    StoppingWindow window;
    FakeSite site;
    ConversionJob job(window, site);
    // The window needs the job's address, which exists only after the job has been built with the
    // window.
    window.job = &job;
    const std::string pdf = environment.WritePdf("five.pdf", 5);
    job.Append({pdf, environment.File("out/five/index.htm")});
    job.Append({pdf, environment.File("out/again/index.htm")});
    job.WorkThroughQueue();

    // Only pg_0001 is written, the second queued entry never starts and the queue is emptied, yet
    // completion is still shown once.
    EXPECT_TRUE(Exists(environment.File("out/five/pg_0001.htm")));
    EXPECT_FALSE(Exists(environment.File("out/five/pg_0002.htm")));
    EXPECT_FALSE(Exists(environment.File("out/again")));
    EXPECT_EQ(job.QueuedCount(), 0u);
    EXPECT_EQ(window.completeShown, 1);
}

// The worker thread: a paused worker holds no lock, so queueing goes on, and
// it takes the queued file once resumed.
TEST_F(ConversionJobTest, PausedWorkerLetsTheQueueGrow)
{
    // Paused before Start, so the worker begins halted and converts nothing.
    job_.Pause();
    job_.Start();
    job_.Append({environment_.WritePdf("a.pdf", 1), Out("a/index.htm")});
    job_.Append({environment_.WritePdf("b.pdf", 1), Out("b/index.htm")});
    EXPECT_EQ(job_.QueuedCount(), 2u);
    // Stop empties the queue even while the worker is paused.
    job_.Stop();
    EXPECT_EQ(job_.QueuedCount(), 0u);
    job_.Append({environment_.WritePdf("c.pdf", 1), Out("c/index.htm")});
    job_.Resume();
    job_.Shutdown();
    // Shutdown may come before or after the worker took the file; either way
    // the dropped files were never converted.
    EXPECT_FALSE(Exists(Out("a")));
    EXPECT_FALSE(Exists(Out("b")));
}

// Signals what the worker thread shows; pauses the job at a chosen page.
class SignallingWindow : public FakeWindow {
public:
    void SetInfoText(InfoText which, const std::string &text) override
    {
        FakeWindow::SetInfoText(which, text);
        // pauseAt is cleared before set_value, so a later matching text cannot set the promise a
        // second time, which std::promise refuses with an exception.
        if (which == InfoText::TotalPages && !pauseAt.empty() && text == pauseAt && job) {
            pauseAt.clear();
            // Runs on the worker thread, inside the page loop.
            job->Pause();
            paused.set_value();
        }
    }
    void ShowConversionComplete() override
    {
        FakeWindow::ShowConversionComplete();
        // complete is set on each call, and the test waits for a single one.
        complete.set_value();
    }
    ConversionJob *job = nullptr;
    std::string pauseAt;
    std::promise<void> paused;
    std::promise<void> complete;
};

TEST(ConversionJobWorker, PausesBetweenPagesWithoutHoldingTheQueue)
{
    AppEnvironment environment;
    SignallingWindow window;
    FakeSite site;
    ConversionJob job(window, site);
    window.job = &job;
    // Pausing at the first page's counter leaves page 2 to be written after Resume.
    window.pauseAt = "page 1 of 2";
    const std::string pdf = environment.WritePdf("two.pdf", 2);
    job.Append({pdf, environment.File("out/first/index.htm")});
    job.Start();

    // Blocks until the worker has paused.
    window.paused.get_future().wait();
    // The halted worker holds no lock: queueing goes on.
    job.Append({pdf, environment.File("out/second/index.htm")});
    // The file in progress still counts as queued, so it and the newly appended file make 2.
    EXPECT_EQ(job.QueuedCount(), 2u);
    EXPECT_TRUE(job.Paused());
    job.Resume();

    // Waits until both files are done before Shutdown, so the assertions below see the finished
    // folders.
    window.complete.get_future().wait();
    job.Shutdown();
    EXPECT_TRUE(Exists(environment.File("out/first/pg_0002.htm")));
    EXPECT_TRUE(Exists(environment.File("out/second/pg_0002.htm")));
    EXPECT_EQ(job.QueuedCount(), 0u);
    EXPECT_FALSE(job.AnyFailed());
}

} // namespace
} // namespace lumora::app
