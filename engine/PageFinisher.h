#pragma once
// Writes captured pages, their page files and their pictures, on a thread of
// its own, so that the conversion job's worker captures the next page
// meanwhile and a page costs about the longer of the two rather than their
// sum. When the finisher falls behind, the worker paints the picture of the
// page it hands over itself rather than wait: whichever half is the longer
// on a document, both cores stay busy.
//
// What the finisher's thread touches, and why that is safe beside a worker
// that captures: each picture is painted onto a bitmap of its own, never the
// surface of the handle, and the picture's surface records into no page;
// the face cache guards itself (PlatformFont.h), the faces themselves are
// guarded by cairo and FreeType; no font name mapping is used, the recorded
// faces are mapped already. The page writer's state (font classes,
// continuous-page offsets) is the finisher's own: handed over at the start
// of each file, while no page is in flight, and advanced here page by page
// in order; only pictures, which share nothing, are painted by either
// thread. The finisher paints a page's picture while a thread beside it
// writes the page's text: once taken out of the page the picture shares
// nothing with it, and the last page of a file is done in the time of the
// longer of the two. The settings a page is written with are read by the
// worker when it hands the page over. What the writer has to tell the user
// is kept until the worker asks for it (TakeMessages): the finisher never
// waits for a window.
#include "common/TaskThread.h"
#include "engine/HtmlPageWriter.h"
#include "engine/HtmlWriterState.h"
#include "surface/DrawSurface.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumora {

class PageFinisher {
public:
    // Pages handed over and not yet finished, at most: one being written
    // and one waiting keep both cores busy, and memory stays that of two
    // pages however long the document.
    static constexpr std::size_t kPagesInFlight = 2;

    explicit PageFinisher(std::size_t pagesInFlight = kPagesInFlight);
    // Finishes every page handed over, then ends the thread.
    ~PageFinisher();
    PageFinisher(const PageFinisher &) = delete;
    PageFinisher &operator=(const PageFinisher &) = delete;

    // The pages handed over from now on belong to a new file and are written
    // with this state; its message sink is replaced by the finisher's own.
    // Waits until the pages handed over before are finished.
    void StartFile(HtmlWriterState writer);

    // PDF_ConvertToHtmlFile, PDF_DestroyHtmLink and PDF_DestroyPageObject
    // for the conversion job, later: takes the page object and the links
    // (which may be null), writes the page file and its picture on the
    // finisher's thread and destroys both. Waits while the pages in flight
    // are at their limit. The thread starts with the first page; when it
    // cannot start, the page is finished before the return.
    void HandOver(PageObject *page, HtmLink *links, const std::string &htmlPath);

    // Starts the finisher's threads unless they run: a thread started as a
    // page is captured takes the core the capture needs. False when they
    // cannot be started (the pages are then finished as they are handed
    // over).
    bool Start();

    // A page of this size in pixels is about to be captured: the finisher's
    // thread (started now if need be) makes its picture bitmap ready while
    // the page is captured, unless a page is waiting for it by then.
    void PrepareCanvas(int32_t width, int32_t height);

    // Waits until every page handed over is written (its files complete or
    // failed; its memory may still be on its way out); the numbers of the
    // pages whose file or picture failed since the last call, in the order
    // they were handed over.
    std::vector<int32_t> Finish();

    // What the page writer had to tell the user since the last call, in the
    // order it was said.
    std::vector<std::string> TakeMessages();

private:
    struct Pending {
        RecordPtr<PageObject> page;
        RecordPtr<HtmLink> links;
        std::string htmlPath;
        PageWriterSettings settings;
        int32_t number = 0;
        std::optional<bool> pictured; // set once the picture is written, or failed
    };

    struct CanvasSize {
        int32_t width = 0;
        int32_t height = 0;
    };

    // Starts the thread unless it runs; false when it cannot be started.
    // Called with the lock held.
    bool StartThread();
    void Run();
    bool FinishPage(Pending &page);
    void Finished(int32_t number, bool ok);

    const std::size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Pending> waiting_;
    std::size_t inFlight_ = 0;  // handed over and not yet freed
    std::size_t unwritten_ = 0; // handed over and not yet written
    std::vector<int32_t> failed_;
    std::vector<std::string> messages_;
    // Used by whichever thread writes a page's text, one page at a time.
    HtmlWriterState writer_;
    bool ending_ = false;
    std::optional<CanvasSize> canvasWanted_;
    std::thread thread_;
    // The finisher's own, for the pictures painted beside its thread, one at
    // a time: one bitmap for all pictures of one size, since a fresh one per
    // page costs more in clearing and page faults than painting a text page.
    PictureCanvas canvas_;
    // The handing-over thread's own, for the pictures it paints.
    PictureCanvas handingOverCanvas_;
    // Writes a page's text while the finisher paints its picture; last, so
    // that it ends before what its tasks use.
    TaskThread textThread_{"lumora-text"};
};

} // namespace lumora
