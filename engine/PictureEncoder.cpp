#include "engine/PictureEncoder.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace lumora {

namespace {

// A picture that cannot be made for want of memory is a failed picture, not
// the end of the program.
bool PaintAndEncodeGuarded(const PagePicture &picture, DrawSurface &bitmap)
{
    try {
        return PaintAndEncode(picture, bitmap);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

PictureEncoder::PictureEncoder(std::size_t picturesInFlight) : limit_(std::max<std::size_t>(picturesInFlight, 1)) {}

PictureEncoder::~PictureEncoder()
{
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PictureEncoder::Submit(PagePicture picture, int32_t page)
{
    std::unique_lock guard(lock_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
            guard.unlock();
            DrawSurface bitmap;
            Written(page, PaintAndEncodeGuarded(picture, bitmap));
            return;
        }
    }
    changed_.wait(guard, [this] { return inFlight_ < limit_; });
    ++inFlight_;
    waiting_.push_back(Pending{std::move(picture), page});
    changed_.notify_all();
}

std::vector<int32_t> PictureEncoder::Finish()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return inFlight_ == 0; });
    return std::exchange(failed_, {});
}

void PictureEncoder::Written(int32_t page, bool ok)
{
    std::lock_guard guard(lock_);
    if (!ok)
        failed_.push_back(page);
}

void PictureEncoder::Run()
{
    // One bitmap for all pictures of one size: a fresh one per page costs
    // more in clearing and page faults than painting a text page does.
    DrawSurface bitmap;
    for (;;) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty())
            return; // ending, and everything handed over is written
        Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        guard.unlock();

        const bool ok = PaintAndEncodeGuarded(next.picture, bitmap);
        next.picture.blocks.reset(); // the page's memory goes before the next one comes

        guard.lock();
        if (!ok)
            failed_.push_back(next.page);
        --inFlight_;
        changed_.notify_all();
    }
}

bool ConvertToHtmlFileHandingOver(PictureEncoder &pictures, PageObject &page, const HtmLink *links,
                                  const std::string &htmlPath)
{
    const int32_t pageNumber = page.page;
    return ConvertToHtmlFile(page, links, htmlPath, [&](PagePicture picture) {
        pictures.Submit(std::move(picture), pageNumber);
        return true;
    });
}

} // namespace lumora
