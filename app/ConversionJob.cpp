// The conversion job: the worker's loop over the queue, one file, one page.
#include "app/ConversionJob.h"

#include "app/FailureCause.h"
#include "app/RunGuards.h"
#include "app/UserTrash.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "engine/EngineHandle.h"
#include "engine/HtmlWriterState.h"
#include "engine/PageFinisher.h"
#include "settings/ModulePath.h"
#include "settings/SettingsStore.h"
#include "settings/TemporaryFolder.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace lumora::app {

namespace fs = std::filesystem;
namespace profile = settings::profile;

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(100);

template <typename... Args>
std::string Format(const char *format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

bool IsRegularFile(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The regular files of a folder whose names match one of the patterns, the
// way the platform's file search matches them: without regard to case.
std::vector<fs::path> MatchingFiles(const std::string &folder, std::initializer_list<const char *> patterns)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const char *pattern) {
            return ::fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0;
        });
        if (matches && IsRegularFile(it->path()))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The site templates lie beside the executable; a copy that fails leaves the
// site without that template and nothing more.
void CopySiteTemplates(const std::string &folder)
{
    for (const fs::path &source : MatchingFiles(ExecutableDirectory(), {"pg_*.gif", "pg_*.htm"})) {
        CopyToOutputFile(source.string(), (fs::path(folder) / source.filename()).string());
    }
}

// Deleted site pages may still be wanted: they go to the user's trash where
// there is one, and are deleted for good, quietly, where there is none.
void MoveToTrashOrDelete(const fs::path &path)
{
    if (UserTrashTakes(path) && MoveToTrash(path, UserTrashFolder()))
        return;
    std::error_code ignored;
    fs::remove(path, ignored);
}

struct PageObjectDeleter {
    void operator()(PageObject *page) const { PDF_DestroyPageObject(page); }
};
struct HtmLinkDeleter {
    void operator()(HtmLink *links) const { PDF_DestroyHtmLink(links); }
};
struct PageBmpDeleter {
    void operator()(void *bitmap) const { PDF_DestroyPageBmp(bitmap); }
};
struct EngineHandleDeleter {
    void operator()(EngineHandleRecord *handle) const { PDF_Close(handle); }
};
using PageObjectPtr = std::unique_ptr<PageObject, PageObjectDeleter>;
using HtmLinkPtr = std::unique_ptr<HtmLink, HtmLinkDeleter>;
using PageBmpPtr = std::unique_ptr<void, PageBmpDeleter>;
using EngineHandlePtr = std::unique_ptr<EngineHandleRecord, EngineHandleDeleter>;

SaveAsRequest SaveAsRequestFor(int conversionType)
{
    if (conversionType == kBmpPerPage)
        return {"bmp", "BMP Files (*.BMP)|*.BMP|All Files (*.*)|*.*||"};
    return {"htm", "HTM Files (*.HTM)|*.HTM|All Files (*.*)|*.*||"};
}

} // namespace

void JobWindow::Report(const std::string &message) { std::fprintf(stderr, "lumora: %s\n", message.c_str()); }

// ---------------------------------------------------------------------------
// Pure helpers

std::string FileSizeText(std::int64_t size)
{
    if (size / 1024 < 1024)
        return Format("%lld<%.2fK>", static_cast<long long>(size), double(size) / 1024.0);
    return Format("%lld<%.2fM>", static_cast<long long>(size), double(size) / 1024.0 / 1024.0);
}

int TotalProgress(int queued)
{
    // Stop may empty the queue between two reads: the bar then shows the
    // last file's share rather than dividing by zero.
    return 99 / std::max(queued, 1);
}

int CurrentProgress(int page, int first, int last)
{
    const int pages = std::max(last - first + 1, 1);
    return ((page - first + 1) * 100 - 1) / pages;
}

std::string PageFilePath(const std::string &startPage, int page, int first)
{
    return FolderWithSlash(startPage) + "pg" + Format("_%04d", page - first + 1) + ExtensionOf(startPage);
}

std::string BmpFilePath(const std::string &pdfPath, int page) { return Format("%s_%03d.bmp", pdfPath.c_str(), page); }

std::string StartPageFor(const std::string &chosenPath)
{
    return FolderWithSlash(chosenPath) + BaseNameOf(chosenPath) + "/index.htm";
}

std::optional<PageRange> StoredPageRange()
{
    PageRange range;
    if (settings::Read(profile::PageRangeType::Type) != 1)
        return range;
    range.fromSettings = true;
    range.first = settings::Read(profile::PageRange::From);
    range.last = settings::Read(profile::PageRange::To);
    if (range.last < range.first || range.first < 0 || range.last < 0)
        return std::nullopt;
    return range;
}

PageRange ClampToDocument(PageRange range, int pageCount)
{
    if (range.fromSettings) {
        range.first = std::max(range.first, 1);
        range.last = std::min(range.last, pageCount);
    } else {
        range.first = 1;
        range.last = pageCount;
    }
    return range;
}

bool MakeDirectoryPath(const std::string &path)
{
    // Every prefix that ends before a slash, then the whole path; the root
    // itself ("" before the leading slash) is skipped.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // A folder that exists already fails here, which is fine; a new one
        // gets the plain permissions that the umask leaves.
        if (!prefix.empty())
            ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos)
            break;
    }
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string PageRangeIncorrectMessage()
{
    return "Page range is incorrect. Please check it under File > Preferences > General, and try again.";
}

std::string CannotOpenMessage(const std::string &pdfPath)
{
    return "Can't extract information from the '" + pdfPath +
           "' file, Perhaps this PDF file is encrypted. Please double check this PDF file.";
}

std::string TooFewPagesMessage(const std::string &pdfPath, int pageCount)
{
    return "The '" + pdfPath + "' file only contains " + std::to_string(pageCount) +
           " pages. Please correct the page range under File > Preferences > General, and try again.";
}

std::string NoPagesMessage(const std::string &pdfPath)
{
    return "The '" + pdfPath + "' file opens, but has no pages to convert.";
}

std::string CannotCreateFolderMessage(const std::string &folder)
{
    return "Can't create the folder '" + folder + "'. Please check the output path, and try again.";
}

std::string PagesIncompleteMessage(const std::string &pdfPath, int failedPages, int pageCount, int firstFailed)
{
    return std::to_string(failedPages) + " of " + std::to_string(pageCount) + " pages of the '" + pdfPath +
           "' file were not written completely, the first is page " + std::to_string(firstFailed) + ".";
}

std::string SitePageIncompleteMessage(const std::string &pdfPath, const std::string &sitePage)
{
    return "The site page '" + sitePage + "' of the '" + pdfPath + "' file was not written completely.";
}

std::string OverwriteQuestion(const std::string &outputPath)
{
    return outputPath + " does already exist,overwrite? Select Cancel to skip this file.";
}

// ---------------------------------------------------------------------------
// The job

ConversionJob::ConversionJob(JobWindow &window, SiteWriter &site)
    : window_(window), site_(site), pages_(std::make_unique<PageFinisher>())
{
    running_ = true;
}

ConversionJob::~ConversionJob() { Shutdown(); }

void ConversionJob::Start()
{
    if (worker_.joinable())
        return;
    worker_ = std::thread([this] {
        Run();
        std::lock_guard lock(finishLock_);
        finished_ = true;
        finishedChanged_.notify_all();
    });
}

bool ConversionJob::ShutdownWithin(std::chrono::milliseconds limit)
{
    RequestEnd();
    if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id())
        return true;
    std::unique_lock lock(finishLock_);
    if (!finishedChanged_.wait_for(lock, limit, [this] { return finished_; }))
        return false;
    lock.unlock();
    worker_.join();
    return true;
}

void ConversionJob::RequestEnd()
{
    running_ = false;
    {
        std::lock_guard lock(pauseLock_);
    }
    pauseChanged_.notify_all();
    {
        std::lock_guard lock(jobLock_);
    }
    queueChanged_.notify_all();
}

void ConversionJob::Shutdown()
{
    RequestEnd();
    // The worker checks the flag between pages, so this waits for one page
    // at most; a thread cannot be ended safely from outside.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void ConversionJob::Append(JobEntry entry)
{
    {
        std::lock_guard lock(jobLock_);
        jobList_.push_back({nextId_++, std::move(entry)});
    }
    queueChanged_.notify_all();
}

std::size_t ConversionJob::QueuedCount() const
{
    std::lock_guard lock(jobLock_);
    return jobList_.size();
}

std::vector<JobEntry> ConversionJob::QueuedEntries() const
{
    std::lock_guard lock(jobLock_);
    std::vector<JobEntry> entries;
    for (const QueuedJob &queued : jobList_)
        entries.push_back(queued.entry);
    return entries;
}

void ConversionJob::Stop()
{
    {
        std::lock_guard lock(jobLock_);
        jobList_.clear();
    }
    stopRequested_ = true;
}

void ConversionJob::Pause()
{
    std::lock_guard lock(pauseLock_);
    paused_ = true;
}

void ConversionJob::Resume()
{
    {
        std::lock_guard lock(pauseLock_);
        paused_ = false;
    }
    pauseChanged_.notify_all();
}

bool ConversionJob::Paused() const
{
    std::lock_guard lock(pauseLock_);
    return paused_;
}

void ConversionJob::WaitWhilePaused()
{
    std::unique_lock lock(pauseLock_);
    pauseChanged_.wait(lock, [this] { return !paused_ || !running_; });
}

bool ConversionJob::KeepConverting() const { return !stopRequested_ && running_; }

void ConversionJob::ShowUnlessHidden(const std::string &message, const std::string &cause)
{
    if (flags_.runWithoutWindow)
        ReportIfHidden(WithCause(message, cause));
    else
        window_.ShowError(message);
}

void ConversionJob::ReportIfHidden(const std::string &message)
{
    if (flags_.runWithoutWindow)
        window_.Report(message);
}

void ConversionJob::Run()
{
    while (running_) {
        WorkThroughQueue();
        if (QueuedCount() == 0)
            ShowIdle();
        // A file queued meanwhile wakes the worker at once; the poll stays
        // as the longest wait.
        std::unique_lock lock(jobLock_);
        queueChanged_.wait_for(lock, kIdlePoll, [this] { return !jobList_.empty() || !running_; });
    }
}

void ConversionJob::ShowIdle()
{
    window_.SetStopButtonText("Close");
    window_.EnablePause(false);
    window_.SetProgress(ProgressBar::Total, 0);
    for (InfoText text :
         {InfoText::PdfName, InfoText::TotalPages, InfoText::TotalFiles, InfoText::PdfSize, InfoText::Version})
        window_.SetInfoText(text, "");
}

void ConversionJob::WorkThroughQueue()
{
    RunFlags &flags = flags_;
    while (running_) {
        WaitWhilePaused();
        window_.SetStopButtonText("Stop");
        window_.EnablePause(true);

        QueuedJob job;
        {
            std::lock_guard lock(jobLock_);
            if (jobList_.empty())
                return;
            job = jobList_.front();
        }

        Answer answer = Answer::Yes;
        std::string output = job.entry.outputPath;
        std::error_code error;
        if (fs::exists(output, error) && !flags.overwriteWithoutPrompt)
            answer = window_.AskOverwrite(OverwriteQuestion(output));
        if (answer == Answer::No) {
            if (auto chosen = window_.AskSaveAsPath(SaveAsRequestFor(flags.conversionType)))
                output = StartPageFor(*chosen);
            else
                answer = Answer::Cancel;
        }

        const bool success = answer != Answer::Cancel && ConvertFile(job.entry.pdfPath, output);
        if (!success)
            anyFailed_ = true;

        bool empty = false;
        {
            std::lock_guard lock(jobLock_);
            auto done = std::find_if(jobList_.begin(), jobList_.end(),
                                     [&](const QueuedJob &queued) { return queued.id == job.id; });
            if (done != jobList_.end())
                jobList_.erase(done);
            empty = jobList_.empty();
        }
        if (!empty)
            continue;

        if (flags.exitAfterConvert) {
            ShowIdle(); // what shows the last file's progress is cleared
            // With -q the exit code tells a script whether every file made it.
            const int exitCode = anyFailed_ ? 1 : 0;
            if (exit_) {
                exit_(exitCode);
            } else {
                std::fflush(nullptr);
                RemoveTemporaryFolder(); // a quick exit runs no clean-up of its own
                std::_Exit(exitCode);
            }
        } else if (answer != Answer::Cancel) {
            window_.ShowConversionComplete();
        }
        // The start page actually written, also after a new name was chosen.
        if (settings::Read(profile::Preview::Flag) != 0 && success)
            window_.OpenWithShell(output);
    }
}

bool ConversionJob::ConvertFile(const std::string &pdfPath, const std::string &outputPath)
{
    const int conversionType = flags_.conversionType;
    bool continuous = settings::Read(profile::GenerateInOneHTMLPage::Flag) != 0;
    if (settings::Read(profile::QUILLON::ForCharter) == 1)
        continuous = true;

    const std::string baseName = BaseNameOf(pdfPath);
    window_.SetInfoText(InfoText::PdfName, pdfPath);
    std::error_code error;
    const auto size = fs::file_size(pdfPath, error);
    window_.SetInfoText(InfoText::PdfSize, error ? std::string() : FileSizeText(std::int64_t(size)));

    const int zoom = settings::Read(profile::ZoomRatio::Zoom);
    const std::string folder = FolderOf(outputPath);
    // Refused before the library could block on a pipe: the same message as a
    // file that cannot be opened, with the reason in unattended runs.
    if (auto cause = InputRefusalCause(pdfPath)) {
        ShowUnlessHidden(CannotOpenMessage(pdfPath), *cause);
        return false;
    }
    // Held until the file is done, continuous tail included.
    std::optional<OutputFolderLock> folderLock;
    FolderSnapshot folderBefore;
    if (conversionType == kHtmlSite) {
        if (auto refusal = OutputFolderRefusal(pdfPath, outputPath)) {
            ShowUnlessHidden(*refusal);
            return false;
        }
        // Without its folder no page of the site can be written: one message
        // instead of a failed write for every page.
        if (!MakeDirectoryPath(folder.empty() ? "." : folder)) {
            ShowUnlessHidden(CannotCreateFolderMessage(folder), FolderCreationCause(folder));
            return false;
        }
        // Another run may hold the folder: wait for it, unless Stop is
        // pressed meanwhile (a Stop of an earlier file does not count).
        stopRequested_ = false;
        folderLock = OutputFolderLock::Acquire(
            folder.empty() ? "." : folder, [this] { return KeepConverting(); },
            [&] { ReportIfHidden(WaitingForFolderMessage(folder)); });
        if (!folderLock)
            return false;
        folderBefore = FolderSnapshot::Of(folder.empty() ? "." : folder);
        if (!continuous)
            CopySiteTemplates(folder);
    }

    const std::optional<PageRange> stored = StoredPageRange();
    if (!stored) {
        ShowUnlessHidden(PageRangeIncorrectMessage());
        return false;
    }

    const std::string owner = settings::Read(profile::CPDFPassword::m_szOwnerPassword);
    const std::string user = settings::Read(profile::CPDFPassword::m_szUserPassword);
    OpenError openError;
    EngineHandlePtr handle(OpenEngineHandle(pdfPath.c_str(), owner.c_str(), user.c_str(), zoom, openError));

    bool converted = false;
    bool siteWritten = true;
    int width = 0, height = 0;
    if (!handle) {
        // A file that cannot be opened is not converted, whatever the
        // closing steps below do.
        ShowUnlessHidden(CannotOpenMessage(pdfPath), OpenErrorCause(openError));
    } else {
        const int pageCount = PDF_GetPageCount(handle.get());
        const PageRange range = ClampToDocument(*stored, pageCount);
        if (range.last < range.first) {
            // Without pages a page range is beside the point.
            if (pageCount < 1)
                ShowUnlessHidden(NoPagesMessage(pdfPath), "damaged: no pages");
            else
                ShowUnlessHidden(TooFewPagesMessage(pdfPath, pageCount));
            return false;
        }
        if (conversionType == kHtmlSite) {
            // One page makes no use of the site pages (they are removed
            // once it is written), so only a site's own are counted.
            siteWritten = WriteSitePages(handle.get(), pdfPath, folder, baseName, range) || continuous;
            // The page writer starts a new start page of its own.
            if (continuous)
                fs::remove(outputPath, error);
        }
        stopRequested_ = false;
        HtmlWriterState writer;
        writer.continuousPageMode = continuous;
        writer.pageOffsetX = settings::ReadAndWriteBack(settings::config::QUILLON::XOffset);
        writer.pageOffsetY = settings::ReadAndWriteBack(settings::config::QUILLON::YOffset);
        pages_->StartFile(std::move(writer));

        converted = ConvertPages(handle.get(), pdfPath, outputPath, range, width, height) && siteWritten;
        handle.reset();
    }

    window_.SetProgress(ProgressBar::Current, 0);
    if (continuous && conversionType == kHtmlSite)
        FinishContinuousOutput(folder, baseName, width, height, folderBefore);
    return converted;
}

bool ConversionJob::ConvertPages(EngineHandle handle, const std::string &pdfPath, const std::string &outputPath,
                                 const PageRange &range, int &width, int &height)
{
    const int conversionType = flags_.conversionType;
    // The failed pages, each with what went wrong where it is known.
    std::map<int, std::string> failed;
    const auto count = [&](int page, bool written, const std::string &cause = {}) {
        if (!written)
            failed.emplace(page, cause);
    };
    const auto writeCause = [&](int page) {
        if (conversionType != kHtmlSite)
            return FileWriteCause({BmpFilePath(pdfPath, page)});
        const std::string pageFile = PageFilePath(outputPath, page, range.first);
        // The page's picture is its page file with the extension .jpg.
        const std::string picture = FolderWithSlash(pageFile) + BaseNameOf(pageFile) + ".jpg";
        return FileWriteCause({pageFile, picture});
    };
    bool refusalShown = false;
    bool fileOutOfTime = false;
    const auto refused = [&](int page) {
        const PageRefusalReport report = PageRefusalOf(handle);
        if (report.reason == PageRefusal::None || report.page != page)
            return std::string("damaged page");
        fileOutOfTime = report.reason == PageRefusal::FileOutOfTime;
        // Unattended runs name every such page; a window shows the first.
        if (flags_.runWithoutWindow || !refusalShown)
            ShowUnlessHidden(PageRefusedMessage(pdfPath, report));
        refusalShown = true;
        return PageRefusalCause(report);
    };
    for (int page = range.first; KeepConverting() && page <= range.last; ++page) {
        // The file's time is up: its other pages are not converted either.
        if (fileOutOfTime) {
            count(page, false);
            continue;
        }
        WaitWhilePaused();
        if (!KeepConverting())
            break;
        const int queued = int(QueuedCount());
        window_.SetInfoText(InfoText::TotalFiles, Format("%d files", queued));
        window_.SetProgress(ProgressBar::Total, TotalProgress(queued));
        window_.SetInfoText(InfoText::TotalPages,
                            Format("page %d of %d", page - range.first + 1, range.last - range.first + 1));
        window_.SetProgress(ProgressBar::Current, CurrentProgress(page, range.first, range.last));

        if (conversionType == kBmpPerPage) {
            PageBmpPtr bitmap(PDF_GetPageBmp(handle, page));
            const std::string cause = bitmap ? std::string() : refused(page);
            if (!KeepConverting())
                break;
            if (!bitmap)
                count(page, false, cause);
            else if (PDF_WriteToBMPFile(bitmap.get(), BmpFilePath(pdfPath, page).c_str()) != 1)
                count(page, false, writeCause(page));
        } else if (conversionType == kHtmlSite) {
            PageObjectPtr pageObject(PDF_GetPageObject(handle, page));
            std::string cause;
            if (pageObject)
                window_.SetInfoText(InfoText::Version, Format("%%PDF-%.1f", double(pageObject->pdfVersion)));
            else
                cause = refused(page);
            if (!KeepConverting())
                break;
            if (pageObject) {
                width = pageObject->width;
                height = pageObject->height;
            }
            if (pageObject)
                ConvertPage(handle, range.first, pageObject.release(), outputPath);
            else
                count(page, false, cause);
        }
    }
    // The file is done when its last page is.
    for (const int page : pages_->Finish())
        count(page, false, writeCause(page));
    ShowPageWriterMessages();
    if (!failed.empty()) {
        const auto &[firstFailed, pageCause] = *failed.begin();
        const std::string folderCause = WriteBlockedCause(FolderOf(conversionType == kHtmlSite ? outputPath : pdfPath));
        ReportIfHidden(
            WithCause(PagesIncompleteMessage(pdfPath, int(failed.size()), range.last - range.first + 1, firstFailed),
                      folderCause.empty() ? pageCause : folderCause));
    }
    return failed.empty();
}

bool ConversionJob::WriteSitePages(EngineHandle handle, const std::string &pdfPath, const std::string &folder,
                                   const std::string &baseName, const PageRange &range)
{
    const std::pair<const char *, bool> pages[] = {
        {"index.htm", site_.WriteFrameset(folder, baseName, range.first, range.last)},
        {"pg_index.htm", site_.AppendHomeLink(folder, baseName, range.first, range.last)},
        {"pg_bmark.htm", site_.AppendBookmarkTree(handle, folder, baseName, range.first, range.last)},
    };
    bool allWritten = true;
    for (const auto &[name, written] : pages) {
        if (!written)
            ReportIfHidden(WithCause(SitePageIncompleteMessage(pdfPath, (fs::path(folder) / name).string()),
                                     FileWriteCause({(fs::path(folder) / name).string()})));
        allWritten = allWritten && written;
    }
    return allWritten;
}

void ConversionJob::ConvertPage(EngineHandle handle, int first, PageObject *page, const std::string &outputPath)
{
    const std::string pageFile = PageFilePath(outputPath, page->page, first);
    HtmLinkPtr links;
    if (settings::Read(profile::CHyperlinks::m_bEnableLinks) != 0)
        links.reset(PDF_GetPageHtmLink(handle, page->page));
    pages_->HandOver(page, links.release(), pageFile);
    ShowPageWriterMessages();
}

void ConversionJob::ShowPageWriterMessages()
{
    const RunFlags &flags = flags_;
    for (const std::string &message : pages_->TakeMessages()) {
        if (flags.overwriteWithoutPrompt)
            continue;
        if (flags.runWithoutWindow)
            window_.Report(message);
        else
            window_.ShowError(message);
    }
}

void ConversionJob::FinishContinuousOutput(const std::string &folder, const std::string &baseName, int width,
                                           int height, const FolderSnapshot &before)
{
    if (folder.empty())
        return;
    // The site pages written before the pages are of no use to one page;
    // pages of the same names that were there before are somebody's.
    for (const std::string &sitePage : before.CreatedFiles({"pg_*.htm"}))
        MoveToTrashOrDelete(sitePage);

    if (settings::Read(profile::m_bRemovePics::Flag) != 0) {
        // The folder's files of this run go only once its page is safe
        // beside it, and the folder only when nothing else is left in it.
        if (CopyToOutputFile(folder + "/index.htm", folder + ".htm"))
            before.RemoveCreatedFilesAndEmptyFolder();
    }
    site_.FinishCharterPage(folder, baseName, width, height);
}

} // namespace lumora::app
