#include "engine/PageFinisher.h"

#include "common/ThreadName.h"
#include "engine/EngineHandle.h"
#include "engine/PagePicture.h"

#include <algorithm>
#include <future>
#include <utility>

namespace lumora {

namespace {

// A page that cannot be finished for want of memory is a failed page, not
// the end of the program.
bool FinishPicture(PageObject &page, const std::string &htmlPath, const PageWriterSettings &settings,
                   PictureCanvas &canvas)
{
    return Guarded(false, [&] { return WritePagePicture(page, htmlPath, settings, canvas); });
}

// The rest of the page once its picture is done (or failed); the text is
// worth having even when the picture failed.
bool FinishText(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                const PageWriterSettings &settings, bool pictured)
{
    return Guarded(false, [&] { return WritePageText(writer, page, links, htmlPath, settings); }) && pictured;
}

} // namespace

PageFinisher::PageFinisher(std::size_t pagesInFlight) : limit_(std::max<std::size_t>(pagesInFlight, 1)) {}

PageFinisher::~PageFinisher()
{
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PageFinisher::StartFile(HtmlWriterState writer)
{
    writer.messages = [this](const std::string &message) {
        std::lock_guard guard(lock_);
        messages_.push_back(message);
    };
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return unwritten_ == 0; });
    writer_ = std::move(writer);
}

std::vector<std::string> PageFinisher::TakeMessages()
{
    std::lock_guard guard(lock_);
    return std::exchange(messages_, {});
}

void PageFinisher::HandOver(PageObject *page, HtmLink *links, const std::string &htmlPath)
{
    Pending pending{RecordPtr<PageObject>(page), RecordPtr<HtmLink>(links), htmlPath,
                    PageWriterSettings::Read(),  page ? page->page : 0,     std::nullopt};
    if (!pending.page)
        return;

    std::unique_lock guard(lock_);
    if (!StartThread()) {
        guard.unlock();
        const bool pictured = FinishPicture(*pending.page, pending.htmlPath, pending.settings, handingOverCanvas_);
        Finished(pending.number,
                 FinishText(writer_, *pending.page, pending.links.get(), pending.htmlPath, pending.settings, pictured));
        return;
    }
    if (inFlight_ >= limit_) {
        // The finisher is behind: paint this page's picture here rather
        // than wait idle for room.
        guard.unlock();
        pending.pictured = FinishPicture(*pending.page, pending.htmlPath, pending.settings, handingOverCanvas_);
        guard.lock();
    }
    changed_.wait(guard, [this] { return inFlight_ < limit_; });
    ++inFlight_;
    ++unwritten_;
    waiting_.push_back(std::move(pending));
    changed_.notify_all();
}

void PageFinisher::PrepareCanvas(int32_t width, int32_t height)
{
    {
        std::lock_guard guard(lock_);
        if (!StartThread())
            return;
        canvasWanted_ = CanvasSize{width, height};
    }
    changed_.notify_all();
}

bool PageFinisher::Start()
{
    std::lock_guard guard(lock_);
    return StartThread();
}

bool PageFinisher::StartThread()
{
    if (!StartNamedThread(thread_, "lumora-finish", [this] { Run(); }))
        return false;
    // Started with the finisher, so that it runs by the time the first
    // page's text is handed to it.
    textThread_.Start();
    return true;
}

std::vector<int32_t> PageFinisher::Finish()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return unwritten_ == 0; });
    return std::exchange(failed_, {});
}

bool PageFinisher::FinishPage(Pending &page)
{
    if (page.pictured)
        return FinishText(writer_, *page.page, page.links.get(), page.htmlPath, page.settings, *page.pictured);
    std::optional<PagePicture> picture = Guarded(std::optional<PagePicture>(), [&] {
        return std::optional<PagePicture>(TakePictureOf(*page.page, page.htmlPath, page.settings));
    });
    const auto writeText = [&] {
        return FinishText(writer_, *page.page, page.links.get(), page.htmlPath, page.settings, true);
    };
    if (!picture)
        return FinishText(writer_, *page.page, page.links.get(), page.htmlPath, page.settings, false);
    // The picture is painted here, where its bitmap is ready, and the text
    // is written beside it; a picture written as the bytes of the one
    // before is done sooner than the text could be handed over.
    std::future<bool> written;
    if (!canvas_.repeated.Repeats(*picture))
        written = textThread_.Run(writeText);
    const bool pictured = Guarded(false, [&] { return PaintAndEncode(std::move(*picture), canvas_); });
    const bool wrote = written.valid() ? written.get() : writeText();
    return pictured && wrote;
}

void PageFinisher::Finished(int32_t number, bool ok)
{
    std::lock_guard guard(lock_);
    if (!ok)
        failed_.push_back(number);
}

void PageFinisher::Run()
{
    for (;;) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return ending_ || !waiting_.empty() || canvasWanted_; });
        if (waiting_.empty() && canvasWanted_ && !ending_) {
            const CanvasSize size = *std::exchange(canvasWanted_, std::nullopt);
            guard.unlock();
            Guarded(false, [&] { return lumora::PrepareCanvas(canvas_, size.width, size.height); });
            continue;
        }
        canvasWanted_.reset(); // the page waiting makes the bitmap itself
        if (waiting_.empty())
            return; // ending, and everything handed over is finished
        Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        guard.unlock();

        const int32_t number = next.number;
        const bool ok = FinishPage(next);
        guard.lock();
        if (!ok)
            failed_.push_back(number);
        --unwritten_;
        changed_.notify_all();
        guard.unlock();

        // Whoever waits for the pages to be written goes on meanwhile: the
        // thousands of blocks of a page take a while to free. The page's
        // memory still goes before the next one comes.
        next = Pending{};
        guard.lock();
        --inFlight_;
        changed_.notify_all();
    }
}

} // namespace lumora
