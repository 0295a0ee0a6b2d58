#include "app/FileConversion.h"

#include "app/ConversionJob.h"
#include "app/FailureCause.h"
#include "app/JobFiles.h"
#include "app/JobMessages.h"
#include "app/RunGuards.h"
#include "app/SiteRecord.h"
#include "common/FileIo.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "common/TaskThread.h"
#include "engine/DocumentTraits.h"
#include "engine/EngineHandle.h"
#include "engine/HtmlWriterState.h"
#include "engine/PageBounds.h"
#include "engine/PageFinisher.h"
#include "settings/SettingsStore.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace lumora::app {

namespace fs = std::filesystem;
namespace profile = settings::profile;

namespace {

struct PageObjectDeleter {
    void operator()(PageObject *page) const { PDF_DestroyPageObject(page); }
};
struct HtmLinkDeleter {
    void operator()(HtmLink *links) const { PDF_DestroyHtmLink(links); }
};
struct PageBmpDeleter {
    void operator()(void *bitmap) const { PDF_DestroyPageBmp(bitmap); }
};
using PageObjectPtr = std::unique_ptr<PageObject, PageObjectDeleter>;
using HtmLinkPtr = std::unique_ptr<HtmLink, HtmLinkDeleter>;
using PageBmpPtr = std::unique_ptr<void, PageBmpDeleter>;

} // namespace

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

FileConversion::FileConversion(const JobParts &job, const std::string &pdfPath, const std::string &outputPath)
    : job_(job), pdfPath_(pdfPath), outputPath_(outputPath), folder_(FolderOf(outputPath)),
      baseName_(BaseNameOf(pdfPath))
{}

namespace {

bool ContinuousOutputWanted()
{
    return settings::Read(profile::GenerateInOneHTMLPage::Flag) != 0 ||
           settings::Read(profile::QUILLON::ForCharter) == 1;
}

EngineHandlePtr OpenDocument(const std::string &pdfPath, OpenError &error)
{
    const std::string owner = settings::Read(profile::CPDFPassword::m_szOwnerPassword);
    const std::string user = settings::Read(profile::CPDFPassword::m_szUserPassword);
    return EngineHandlePtr(OpenEngineHandle(pdfPath.c_str(), owner.c_str(), user.c_str(),
                                            settings::Read(profile::ZoomRatio::Zoom), error));
}

// Whether the page file ends the way the page writer ends a page: a page
// whose picture failed is still whole, one cut off by a full disk is not.
bool EndsLikeAPage(const std::string &path)
{
    constexpr std::string_view kPageEnd = "</body>\n</html>";
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), -long(kPageEnd.size()), SEEK_END) != 0)
        return false;
    std::string tail(kPageEnd.size(), '\0');
    return std::fread(tail.data(), 1, tail.size(), file.get()) == tail.size() && tail == kPageEnd;
}

// The templates the site pages append to (the page index and the bookmark
// tree), and the others.
std::pair<std::set<std::string>, std::set<std::string>> SplitAppendedTemplates(std::set<std::string> names)
{
    std::set<std::string> appendedTo;
    for (const char *name : {"pg_index.htm", "pg_bmark.htm"})
        if (auto found = names.extract(name))
            appendedTo.insert(std::move(found.value()));
    return {std::move(appendedTo), std::move(names)};
}

// Copies the templates on the thread aside; here when it cannot be started.
// Copying never fails the site: a template that cannot be copied is left out.
std::future<bool> CopyAside(TaskThread &aside, const std::string &folder, std::set<std::string> names)
{
    auto copy = [folder, names = std::move(names)] {
        CopySiteTemplates(folder, names);
        return true;
    };
    std::future<bool> copied = aside.Run(copy);
    if (!copied.valid())
        copy();
    return copied;
}

// A fresh bitmap costs the picture of a short page more than painting it
// does: the first page's is made while the page is captured.
void PrepareFirstCanvas(PageFinisher &pages, EngineHandle handle, int page)
{
    const PageBitmapSize size = BitmapSizeOf(*handle, page);
    if (size.Pixels() > 0 && size.Pixels() <= kPagePixelBudget)
        pages.PrepareCanvas(int32_t(size.width), int32_t(size.height));
}

} // namespace

bool FileConversion::Run()
{
    const bool continuous = ContinuousOutputWanted();
    const bool site = job_.flags.conversionType == kHtmlSite;

    job_.window.SetInfoText(InfoText::PdfName, pdfPath_);
    std::error_code error;
    const auto size = fs::file_size(pdfPath_, error);
    job_.window.SetInfoText(InfoText::PdfSize, error ? std::string() : FileSizeText(std::int64_t(size)));

    // Refused before the library could block on a pipe: the same message as a
    // file that cannot be opened, with the reason in unattended runs.
    if (auto cause = InputRefusalCause(pdfPath_)) {
        ShowUnlessHidden(CannotOpenMessage(pdfPath_), *cause);
        return false;
    }
    if (site && !OutputFolderAccepted(continuous))
        return false;
    const std::optional<PageRange> stored = StoredPageRange();
    if (!stored) {
        ShowUnlessHidden(PageRangeIncorrectMessage());
        return false;
    }
    // The threads that finish the pages and copy the templates start while
    // the document opens (which waits for the library's parameters of a
    // fresh process), not beside the first page's capture.
    if (site) {
        job_.pages.Start();
        job_.aside.Start();
    }
    // The document is opened before anything is written for it: a file that
    // cannot be converted leaves no folder and changes no site.
    OpenError openError;
    handle_ = OpenDocument(pdfPath_, openError);
    const EngineHandle handle = handle_.get();
    if (!handle) {
        ShowUnlessHidden(CannotOpenMessage(pdfPath_), OpenErrorCause(openError));
        return false;
    }
    const int pageCount = PDF_GetPageCount(handle);
    const PageRange range = ClampToDocument(*stored, pageCount);
    if (range.last < range.first) {
        // Without pages a page range is beside the point.
        if (pageCount < 1)
            ShowUnlessHidden(NoPagesMessage(pdfPath_), "damaged: no pages");
        else
            ShowUnlessHidden(TooFewPagesMessage(pdfPath_, pageCount));
        return false;
    }
    if (!site) {
        StartPageWriter(range, false);
        return ConvertPages(handle, range).failed.empty();
    }
    // Made while the site's folder and pages are set up and the page is
    // captured.
    PrepareFirstCanvas(job_.pages, handle, range.first);
    return ConvertSite(handle, range, continuous);
}

bool FileConversion::ConvertSite(EngineHandle handle, const PageRange &range, bool continuous)
{
    // Held until the file is done, continuous tail included.
    const std::optional<OutputFolderLock> folderLock = TakeOutputFolder();
    if (!folderLock)
        return false;
    document_ = DocumentTraitsOf(handle);
    // Listed once: the executable's folder is looked through for them.
    const std::set<std::string> templates = continuous ? std::set<std::string>{} : SiteTemplateNames();
    SiteRecord record{false, PlannedFiles(range, continuous, templates)};
    const std::set<std::string> earlier = StartOverEarlierSite(record);

    // The templates the site pages are appended to are copied now; the
    // others (the navigation's pictures and frames) beside the pages, which
    // need none of them, and they are all there before the site is recorded.
    std::future<bool> othersCopied;
    if (!continuous) {
        auto [appendedTo, others] = SplitAppendedTemplates(templates);
        CopySiteTemplates(folder_, appendedTo);
        othersCopied = CopyAside(job_.aside, folder_, std::move(others));
    }
    // One page makes no use of the site pages (they are thrown away once
    // it is written), so only a site's own are counted.
    const bool siteWritten = WriteSitePages(handle, range, continuous) || continuous;
    // The page writer starts a new start page of its own.
    if (continuous)
        ::unlink(outputPath_.c_str());
    StartPageWriter(range, continuous);
    const PagesOutcome pages = ConvertPages(handle, range);
    job_.window.SetProgress(ProgressBar::Current, 0);

    RemoveIncompletePages(pages.failed, range, continuous);
    // What an older site had and this one does not write again goes.
    std::set<std::string> older;
    std::set_difference(earlier.begin(), earlier.end(), record.files.begin(), record.files.end(),
                        std::inserter(older, older.end()));
    RemoveFilesOf(folder_, older);

    if (othersCopied.valid())
        othersCopied.get();
    record.complete = pages.allHandedOver && pages.failed.empty() && siteWritten;
    // The start page claims every page of the range: it is written last, and
    // only when they are all there.
    if (!continuous && record.complete)
        record.complete = WriteStartPage(range);
    if (continuous)
        ThrowAwaySitePages(record);
    WriteSiteRecord(folder_, record);
    if (continuous)
        return FinishContinuousOutput(pages.width, pages.height, record) && record.complete;
    return record.complete;
}

bool FileConversion::OutputFolderAccepted(bool continuous)
{
    std::optional<std::string> refusal = OutputFolderRefusal(pdfPath_, outputPath_);
    if (!refusal && continuous && settings::Read(profile::m_bRemovePics::Flag) != 0)
        refusal = RemovedFolderRefusal(pdfPath_, folder_);
    if (refusal)
        ShowUnlessHidden(*refusal);
    return !refusal;
}

std::optional<OutputFolderLock> FileConversion::TakeOutputFolder()
{
    // Without its folder no page of the site can be written: one message
    // instead of a failed write for every page.
    if (!MakeDirectoryPath(folder_)) {
        ShowUnlessHidden(CannotCreateFolderMessage(folder_), FolderCreationCause(folder_));
        return std::nullopt;
    }
    // Another run may hold the folder: wait for it, unless Stop is pressed
    // meanwhile (a Stop of an earlier file does not count).
    job_.control.ForgetEarlierStop();
    return OutputFolderLock::Acquire(
        folder_, [this] { return job_.control.KeepConverting(); },
        [&] { ReportIfHidden(WaitingForFolderMessage(folder_)); });
}

std::set<std::string> FileConversion::PlannedFiles(const PageRange &range, bool continuous,
                                                   const std::set<std::string> &templates) const
{
    std::set<std::string> files{FileNameOf(outputPath_), "pg_index.htm", "pg_bmark.htm"};
    if (!continuous)
        files.insert(templates.begin(), templates.end());
    for (int page = range.first; page <= range.last; ++page) {
        const std::string pageFile = FileNameOf(PageFilePath(outputPath_, page, range.first));
        if (!continuous)
            files.insert(pageFile);
        files.insert(BaseNameOf(pageFile) + ".jpg");
    }
    return files;
}

std::set<std::string> FileConversion::StartOverEarlierSite(SiteRecord &record)
{
    const std::optional<SiteRecord> found = ReadSiteRecord(folder_);
    std::set<std::string> earlier = found ? found->files : std::set<std::string>{};
    // From here until the new start page is written the site is visibly
    // incomplete; the record names what an older site and this run wrote,
    // so that a run killed meanwhile leaves nothing that the next one would
    // not know to be ours.
    std::error_code ignored;
    fs::remove(outputPath_, ignored);
    SiteRecord starting = record;
    starting.files.insert(earlier.begin(), earlier.end());
    WriteSiteRecord(folder_, starting);
    return earlier;
}

void FileConversion::StartPageWriter(const PageRange &range, bool continuous)
{
    job_.control.ForgetEarlierStop();
    HtmlWriterState writer;
    writer.continuousPageMode = continuous;
    writer.sitePages = {range.first, range.last};
    writer.document = document_;
    // The site templates, the icon among them, are copied for a site of
    // page files only.
    writer.siteHoldsIcon = job_.flags.conversionType == kHtmlSite && !continuous;
    writer.pageOffsetX = settings::ReadAndWriteBack(settings::config::QUILLON::XOffset);
    writer.pageOffsetY = settings::ReadAndWriteBack(settings::config::QUILLON::YOffset);
    job_.pages.StartFile(std::move(writer));
}

void FileConversion::RemoveIncompletePages(const std::set<int> &failed, const PageRange &range, bool continuous)
{
    // One failed page leaves the continuous page without it.
    if (continuous && !failed.empty())
        ::unlink(outputPath_.c_str());
    for (const int page : failed) {
        const std::string pageFile = PageFilePath(outputPath_, page, range.first);
        if (!continuous && !EndsLikeAPage(pageFile))
            ::unlink(pageFile.c_str());
        // A picture that failed may be cut off anywhere; unlink leaves a
        // folder at its name alone.
        ::unlink((FolderWithSlash(pageFile) + BaseNameOf(pageFile) + ".jpg").c_str());
    }
}

void FileConversion::ThrowAwaySitePages(SiteRecord &record)
{
    for (const char *sitePage : {"pg_index.htm", "pg_bmark.htm"}) {
        const fs::path path = fs::path(folder_) / sitePage;
        std::error_code missing;
        if (fs::is_regular_file(fs::symlink_status(path, missing)))
            MoveToTrashOrDelete(path);
        record.files.erase(sitePage);
    }
}

bool FileConversion::WriteStartPage(const PageRange &range)
{
    if (job_.site.WriteFrameset(folder_, baseName_, range.first, range.last, document_))
        return true;
    ::unlink(outputPath_.c_str());
    ReportIfHidden(WithCause(SitePageIncompleteMessage(pdfPath_, outputPath_), WriteBlockedCause(folder_)));
    return false;
}

FileConversion::PagesOutcome FileConversion::ConvertPages(EngineHandle handle, const PageRange &range)
{
    const int conversionType = job_.flags.conversionType;
    PagesOutcome outcome;
    std::set<int> &failed = outcome.failed;
    // What went wrong with each failed page, where it is known.
    std::map<int, std::string> causes;
    const auto count = [&](int page, bool written, const std::string &cause = {}) {
        if (written)
            return;
        failed.insert(page);
        causes.emplace(page, cause);
    };
    const auto writeCause = [&](int page) {
        if (conversionType != kHtmlSite)
            return FileWriteCause({BmpFilePath(pdfPath_, page)});
        const std::string pageFile = PageFilePath(outputPath_, page, range.first);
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
        if (job_.flags.runWithoutWindow || !refusalShown)
            ShowUnlessHidden(PageRefusedMessage(pdfPath_, report));
        refusalShown = true;
        return PageRefusalCause(report);
    };
    for (int page = range.first; job_.control.KeepConverting() && page <= range.last; ++page) {
        // The file's time is up: its other pages are not converted either.
        if (fileOutOfTime) {
            count(page, false);
            outcome.allHandedOver = page == range.last;
            continue;
        }
        job_.control.WaitWhilePaused();
        if (!job_.control.KeepConverting())
            break;
        const int queued = int(job_.control.QueuedCount());
        job_.window.SetInfoText(InfoText::TotalFiles, QueuedFilesText(queued));
        job_.window.SetProgress(ProgressBar::Total, TotalProgress(queued));
        job_.window.SetInfoText(InfoText::TotalPages, PagePositionText(page, range.first, range.last));
        job_.window.SetProgress(ProgressBar::Current, CurrentProgress(page, range.first, range.last));

        if (conversionType == kBmpPerPage) {
            PageBmpPtr bitmap(PDF_GetPageBmp(handle, page));
            const std::string cause = bitmap ? std::string() : refused(page);
            if (!job_.control.KeepConverting())
                break;
            if (!bitmap)
                count(page, false, cause);
            else if (PDF_WriteToBMPFile(bitmap.get(), BmpFilePath(pdfPath_, page).c_str()) != 1)
                count(page, false, writeCause(page));
        } else if (conversionType == kHtmlSite) {
            PageObjectPtr pageObject(PDF_GetPageObject(handle, page));
            std::string cause;
            if (pageObject)
                job_.window.SetInfoText(InfoText::Version, PdfVersionText(pageObject->pdfVersion));
            else
                cause = refused(page);
            if (!job_.control.KeepConverting())
                break;
            if (pageObject) {
                outcome.width = pageObject->width;
                outcome.height = pageObject->height;
            }
            if (pageObject)
                ConvertPage(handle, range.first, pageObject.release());
            else
                count(page, false, cause);
        }
        outcome.allHandedOver = page == range.last;
    }
    // The file is done when its last page is.
    for (const int page : job_.pages.Finish())
        count(page, false, writeCause(page));
    ShowPageWriterMessages();
    if (!failed.empty()) {
        const int firstFailed = *failed.begin();
        const std::string folderCause =
            WriteBlockedCause(FolderOf(conversionType == kHtmlSite ? outputPath_ : pdfPath_));
        ReportIfHidden(
            WithCause(PagesIncompleteMessage(pdfPath_, int(failed.size()), range.last - range.first + 1, firstFailed),
                      folderCause.empty() ? causes[firstFailed] : folderCause));
    }
    return outcome;
}

bool FileConversion::WriteSitePages(EngineHandle handle, const PageRange &range, bool withStartPage)
{
    const std::pair<const char *, bool> pages[] = {
        {"index.htm",
         !withStartPage || job_.site.WriteFrameset(folder_, baseName_, range.first, range.last, document_)},
        {"pg_index.htm", job_.site.AppendHomeLink(folder_, baseName_, range.first, range.last)},
        {"pg_bmark.htm", job_.site.AppendBookmarkTree(handle, folder_, baseName_, range.first, range.last)},
    };
    bool allWritten = true;
    for (const auto &[name, written] : pages) {
        if (!written)
            ReportIfHidden(WithCause(SitePageIncompleteMessage(pdfPath_, (fs::path(folder_) / name).string()),
                                     FileWriteCause({(fs::path(folder_) / name).string()})));
        allWritten = allWritten && written;
    }
    return allWritten;
}

void FileConversion::ConvertPage(EngineHandle handle, int first, PageObject *page)
{
    const std::string pageFile = PageFilePath(outputPath_, page->page, first);
    HtmLinkPtr links;
    if (settings::Read(profile::CHyperlinks::m_bEnableLinks) != 0)
        links.reset(PDF_GetPageHtmLink(handle, page->page));
    job_.pages.HandOver(page, links.release(), pageFile);
    ShowPageWriterMessages();
}

bool FileConversion::FinishContinuousOutput(int width, int height, const SiteRecord &record)
{
    bool finished = true;
    if (settings::Read(profile::m_bRemovePics::Flag) != 0 && record.complete) {
        // The folder's files of this run (and of earlier runs of ours, by
        // the record) go only once its page is safe beside it, and the
        // folder only when nothing else is left in it.
        const std::string page = folder_ + ".htm";
        if (CopyToOutputFile(outputPath_, page)) {
            RemoveFilesOf(folder_, record.files);
            ::unlink((folder_ + "/" + kSiteRecordName).c_str());
            ::rmdir(folder_.c_str());
        } else {
            ::unlink(page.c_str()); // never a page cut off by a full disk
            finished = false;
            ReportIfHidden(WithCause(SitePageIncompleteMessage(pdfPath_, page), WriteBlockedCause(FolderOf(page))));
        }
    }
    job_.site.FinishCharterPage(folder_, baseName_, width, height);
    return finished;
}

void FileConversion::ShowPageWriterMessages()
{
    const RunFlags &flags = job_.flags;
    for (const std::string &message : job_.pages.TakeMessages()) {
        if (flags.overwriteWithoutPrompt)
            continue;
        if (flags.runWithoutWindow)
            job_.window.Report(message);
        else
            job_.window.ShowError(message);
    }
}

void FileConversion::ShowUnlessHidden(const std::string &message, const std::string &cause)
{
    if (job_.flags.runWithoutWindow)
        ReportIfHidden(WithCause(message, cause));
    else
        job_.window.ShowError(message);
}

void FileConversion::ReportIfHidden(const std::string &message)
{
    if (job_.flags.runWithoutWindow)
        job_.window.Report(message);
}

} // namespace lumora::app
