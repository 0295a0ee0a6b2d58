#include "app/FileConversion.h"

#include "app/ConversionJob.h"
#include "app/FailureCause.h"
#include "app/JobFiles.h"
#include "app/JobMessages.h"
#include "app/RunGuards.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "engine/EngineHandle.h"
#include "engine/HtmlWriterState.h"
#include "engine/PageFinisher.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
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
struct EngineHandleDeleter {
    void operator()(EngineHandleRecord *handle) const { PDF_Close(handle); }
};
using PageObjectPtr = std::unique_ptr<PageObject, PageObjectDeleter>;
using HtmLinkPtr = std::unique_ptr<HtmLink, HtmLinkDeleter>;
using PageBmpPtr = std::unique_ptr<void, PageBmpDeleter>;
using EngineHandlePtr = std::unique_ptr<EngineHandleRecord, EngineHandleDeleter>;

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

bool FileConversion::Run()
{
    const int conversionType = job_.flags.conversionType;
    bool continuous = settings::Read(profile::GenerateInOneHTMLPage::Flag) != 0;
    if (settings::Read(profile::QUILLON::ForCharter) == 1)
        continuous = true;

    job_.window.SetInfoText(InfoText::PdfName, pdfPath_);
    std::error_code error;
    const auto size = fs::file_size(pdfPath_, error);
    job_.window.SetInfoText(InfoText::PdfSize, error ? std::string() : FileSizeText(std::int64_t(size)));

    const int zoom = settings::Read(profile::ZoomRatio::Zoom);
    // Refused before the library could block on a pipe: the same message as a
    // file that cannot be opened, with the reason in unattended runs.
    if (auto cause = InputRefusalCause(pdfPath_)) {
        ShowUnlessHidden(CannotOpenMessage(pdfPath_), *cause);
        return false;
    }
    // Held until the file is done, continuous tail included.
    std::optional<OutputFolderLock> folderLock;
    FolderSnapshot folderBefore;
    if (conversionType == kHtmlSite) {
        if (auto refusal = OutputFolderRefusal(pdfPath_, outputPath_)) {
            ShowUnlessHidden(*refusal);
            return false;
        }
        // Without its folder no page of the site can be written: one message
        // instead of a failed write for every page.
        if (!MakeDirectoryPath(folder_.empty() ? "." : folder_)) {
            ShowUnlessHidden(CannotCreateFolderMessage(folder_), FolderCreationCause(folder_));
            return false;
        }
        // Another run may hold the folder: wait for it, unless Stop is
        // pressed meanwhile (a Stop of an earlier file does not count).
        job_.control.ForgetEarlierStop();
        folderLock = OutputFolderLock::Acquire(
            folder_.empty() ? "." : folder_, [this] { return job_.control.KeepConverting(); },
            [&] { ReportIfHidden(WaitingForFolderMessage(folder_)); });
        if (!folderLock)
            return false;
        folderBefore = FolderSnapshot::Of(folder_.empty() ? "." : folder_);
        if (!continuous)
            CopySiteTemplates(folder_);
    }

    const std::optional<PageRange> stored = StoredPageRange();
    if (!stored) {
        ShowUnlessHidden(PageRangeIncorrectMessage());
        return false;
    }

    const std::string owner = settings::Read(profile::CPDFPassword::m_szOwnerPassword);
    const std::string user = settings::Read(profile::CPDFPassword::m_szUserPassword);
    OpenError openError;
    EngineHandlePtr handle(OpenEngineHandle(pdfPath_.c_str(), owner.c_str(), user.c_str(), zoom, openError));

    bool converted = false;
    bool siteWritten = true;
    int width = 0, height = 0;
    if (!handle) {
        // A file that cannot be opened is not converted, whatever the
        // closing steps below do.
        ShowUnlessHidden(CannotOpenMessage(pdfPath_), OpenErrorCause(openError));
    } else {
        const int pageCount = PDF_GetPageCount(handle.get());
        const PageRange range = ClampToDocument(*stored, pageCount);
        if (range.last < range.first) {
            // Without pages a page range is beside the point.
            if (pageCount < 1)
                ShowUnlessHidden(NoPagesMessage(pdfPath_), "damaged: no pages");
            else
                ShowUnlessHidden(TooFewPagesMessage(pdfPath_, pageCount));
            return false;
        }
        if (conversionType == kHtmlSite) {
            // One page makes no use of the site pages (they are removed
            // once it is written), so only a site's own are counted.
            siteWritten = WriteSitePages(handle.get(), range) || continuous;
            // The page writer starts a new start page of its own.
            if (continuous)
                fs::remove(outputPath_, error);
        }
        job_.control.ForgetEarlierStop();
        HtmlWriterState writer;
        writer.continuousPageMode = continuous;
        writer.sitePages = {range.first, range.last};
        writer.pageOffsetX = settings::ReadAndWriteBack(settings::config::QUILLON::XOffset);
        writer.pageOffsetY = settings::ReadAndWriteBack(settings::config::QUILLON::YOffset);
        job_.pages.StartFile(std::move(writer));

        converted = ConvertPages(handle.get(), range, width, height) && siteWritten;
        handle.reset();
    }

    job_.window.SetProgress(ProgressBar::Current, 0);
    if (continuous && conversionType == kHtmlSite)
        FinishContinuousOutput(width, height, folderBefore);
    return converted;
}

bool FileConversion::ConvertPages(EngineHandle handle, const PageRange &range, int &width, int &height)
{
    const int conversionType = job_.flags.conversionType;
    // The failed pages, each with what went wrong where it is known.
    std::map<int, std::string> failed;
    const auto count = [&](int page, bool written, const std::string &cause = {}) {
        if (!written)
            failed.emplace(page, cause);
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
                width = pageObject->width;
                height = pageObject->height;
            }
            if (pageObject)
                ConvertPage(handle, range.first, pageObject.release());
            else
                count(page, false, cause);
        }
    }
    // The file is done when its last page is.
    for (const int page : job_.pages.Finish())
        count(page, false, writeCause(page));
    ShowPageWriterMessages();
    if (!failed.empty()) {
        const auto &[firstFailed, pageCause] = *failed.begin();
        const std::string folderCause =
            WriteBlockedCause(FolderOf(conversionType == kHtmlSite ? outputPath_ : pdfPath_));
        ReportIfHidden(
            WithCause(PagesIncompleteMessage(pdfPath_, int(failed.size()), range.last - range.first + 1, firstFailed),
                      folderCause.empty() ? pageCause : folderCause));
    }
    return failed.empty();
}

bool FileConversion::WriteSitePages(EngineHandle handle, const PageRange &range)
{
    const std::pair<const char *, bool> pages[] = {
        {"index.htm", job_.site.WriteFrameset(folder_, baseName_, range.first, range.last)},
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

void FileConversion::FinishContinuousOutput(int width, int height, const FolderSnapshot &before)
{
    if (folder_.empty())
        return;
    // The site pages written before the pages are of no use to one page;
    // pages of the same names that were there before are somebody's.
    for (const std::string &sitePage : before.CreatedFiles({"pg_*.htm"}))
        MoveToTrashOrDelete(sitePage);

    if (settings::Read(profile::m_bRemovePics::Flag) != 0) {
        // The folder's files of this run go only once its page is safe
        // beside it, and the folder only when nothing else is left in it.
        if (CopyToOutputFile(folder_ + "/index.htm", folder_ + ".htm"))
            before.RemoveCreatedFilesAndEmptyFolder();
    }
    job_.site.FinishCharterPage(folder_, baseName_, width, height);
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
