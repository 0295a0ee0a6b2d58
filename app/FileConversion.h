#pragma once
// The conversion of one file: its checks, its output folder, the page range,
// the pages one after another, the site pages around them and the tail of a
// continuous page; what goes wrong is shown in a box or, in unattended runs,
// reported on standard error.
//
// The job makes one for each file and lends it what the file shares with the
// queue: the window, the site writer, the run flags, the page finisher and
// the job's answers on stopping, pausing and the files still queued.
#include "engine/PageHead.h"
#include "lumora_engine.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumora {
class PageFinisher;
class TaskThread;
} // namespace lumora

namespace lumora::app {

class JobWindow;
class OutputFolderLock;
class SiteWriter;
struct RunFlags;
struct SiteRecord;

// The page range to convert, from the stored settings: nothing when the
// stored range is incorrect.
struct PageRange {
    int first = 1;
    int last = 100000;
    bool fromSettings = false; // range type 1
};
std::optional<PageRange> StoredPageRange();
// Clamps the range to a document of pageCount pages; last < first when the
// range starts after the last page.
PageRange ClampToDocument(PageRange range, int pageCount);

// What a file's conversion asks of the job that runs it, between its pages.
class JobControl {
public:
    // False once Stop was pressed or the job ends.
    virtual bool KeepConverting() const = 0;
    // Returns when the job is resumed or ends.
    virtual void WaitWhilePaused() = 0;
    // The files in the queue, this one included, for the Total bar.
    virtual std::size_t QueuedCount() const = 0;
    // A Stop pressed for an earlier file does not end this one.
    virtual void ForgetEarlierStop() = 0;

protected:
    ~JobControl() = default;
};

// What the job lends a file's conversion; it all outlives the conversion.
struct JobParts {
    JobWindow &window;
    SiteWriter &site;
    const RunFlags &flags;
    PageFinisher &pages;
    JobControl &control;
    TaskThread &aside; // for file work that needs no document, beside the pages
};

struct EngineHandleDeleter {
    void operator()(EngineHandleRecord *handle) const { PDF_Close(handle); }
};
using EngineHandlePtr = std::unique_ptr<EngineHandleRecord, EngineHandleDeleter>;

class FileConversion {
public:
    FileConversion(const JobParts &job, const std::string &pdfPath, const std::string &outputPath);

    // True when the file was converted.
    bool Run();
    // The document Run opened (null when none), closed with the conversion
    // unless taken: a process that ends after the file need not close it.
    EngineHandlePtr TakeDocument() { return std::move(handle_); }

private:
    struct PagesOutcome {
        std::set<int> failed;       // PDF page numbers
        bool allHandedOver = false; // the range's last page was reached
        int width = 0, height = 0;  // of the last page
    };
    // The site in its folder, after the document was opened; true when it
    // is complete.
    bool ConvertSite(EngineHandle handle, const PageRange &range, bool continuous);
    // Whether the output folder is one the site may be written into.
    bool OutputFolderAccepted(bool continuous);
    // The output folder made and locked; nothing when it cannot be had.
    std::optional<OutputFolderLock> TakeOutputFolder();
    // The names of every file this run writes into its folder.
    std::set<std::string> PlannedFiles(const PageRange &range, bool continuous,
                                       const std::set<std::string> &templates) const;
    // Removes the start page and records what this run and the site before
    // it wrote; returns the files of the site before.
    std::set<std::string> StartOverEarlierSite(SiteRecord &record);
    void StartPageWriter(const PageRange &range, bool continuous);
    PagesOutcome ConvertPages(EngineHandle handle, const PageRange &range);
    // One page of HTML output: the captured page and its links go to the
    // page finisher, which writes the page file and the picture while the
    // worker goes on; ConvertPages waits for it and counts its failures.
    void ConvertPage(EngineHandle handle, int first, PageObject *page);
    // The page index and the bookmark tree, and the start page when asked
    // for; false when one of them was not written completely (each such
    // page is reported).
    bool WriteSitePages(EngineHandle handle, const PageRange &range, bool withStartPage);
    // Removes what the failed pages left cut off: their pictures, page
    // files that do not end as a page does, and a continuous page.
    void RemoveIncompletePages(const std::set<int> &failed, const PageRange &range, bool continuous);
    // The site pages written before the pages are of no use to one page:
    // into the trash, and out of the record.
    void ThrowAwaySitePages(SiteRecord &record);
    // The frameset, written after every page; false (and no start page)
    // when it could not be written completely.
    bool WriteStartPage(const PageRange &range);
    // False when the page beside the folder could not be written.
    bool FinishContinuousOutput(int width, int height, const SiteRecord &record);

    // What the page writer had to say about the pages finished so far: on
    // standard error in unattended runs, in a box otherwise, and not at all
    // when overwriting without asking.
    void ShowPageWriterMessages();
    // Unattended runs add the cause to the message line.
    void ShowUnlessHidden(const std::string &message, const std::string &cause = {});
    // Standard error under -m, nothing with a window.
    void ReportIfHidden(const std::string &message);

    JobParts job_;
    const std::string pdfPath_;
    const std::string outputPath_; // the start page
    const std::string folder_;     // the start page's folder
    const std::string baseName_;   // the PDF's name without folder and extension
    // The document's language and description, once its site is begun.
    DocumentTraits document_;
    EngineHandlePtr handle_;
};

} // namespace lumora::app
