#include "device/PageOutputDev.h"

#include "device/DeviceMath.h"
#include "device/TextOutput.h"
#include "surface/Dib.h"
#include "surface/FontNameMapping.h"
#include "surface/Region.h"

#include <GfxState.h>

#include <unistd.h>

namespace lumora {

PageOutputDev::PageOutputDev(DrawSurface &surface, std::string fileRoot)
    : surface_(surface), currentClip_(MakeRectRegion(0, 0, 0, 0)), fileRoot_(std::move(fileRoot))
{}

PageOutputDev::~PageOutputDev()
{
    for (const std::string &file : writtenFiles_)
        ::unlink(file.c_str());
}

void PageOutputDev::setDeadline(Clock::time_point deadline)
{
    deadline_ = deadline;
    outOfTime_ = false;
}

bool PageOutputDev::OutOfTime()
{
    if (!outOfTime_ && Clock::now() >= deadline_)
        outOfTime_ = true;
    return outOfTime_;
}

bool PageOutputDev::AbortCheck(void *device)
{
    auto &self = *static_cast<PageOutputDev *>(device);
    return self.OutOfTime() || self.outOfMemory_;
}

void PageOutputDev::setRecordBudget(int64_t bytes)
{
    recordBudget_ = bytes;
    recordedBytes_ = 0;
    outOfMemory_ = false;
}

bool PageOutputDev::MayRecordImage(int64_t bytes)
{
    if (!surface_.CapturedPage())
        return true;
    if (outOfMemory_ || bytes > recordBudget_ - recordedBytes_) {
        outOfMemory_ = true;
        return false;
    }
    recordedBytes_ += bytes;
    return true;
}

// The page surface as the page needs it: a white 24-bit bitmap of the page's
// size. While a page is captured nothing is painted into it and only its
// size counts, so the bitmap of the page before is kept when it has the same
// size, unfilled; allocating and filling megabytes per page was a good part
// of capturing one.
void PageOutputDev::PreparePageSurface(int32_t width, int32_t height)
{
    DrawSurface &surface = surface_;
    const BitmapInfoHeader *header = surface.Header();
    const bool reusable =
        header && header->biBitCount == 24 && surface.GetWidth() == width && surface.GetHeight() == height;
    if (!reusable) {
        surface.Release();
        if (!surface.Create(width, height, 24))
            return;
    }
    if (!surface.CapturedPage()) {
        const RegionRect whole = surface.GetRect();
        surface.FillRect(kWhite, &whole);
    }
}

void PageOutputDev::startPage(int pageNum, GfxState *state, XRef *xref)
{
    pageWidth_ = state ? Round(state->getPageWidth()) : 0;
    pageHeight_ = state ? Round(state->getPageHeight()) : 0;

    PreparePageSurface(pageWidth_, pageHeight_);

    savedClips_.clear();
    flatness_ = 0;
    ReplaceClip(MakeRectRegion(0, 0, pageWidth_, pageHeight_));
    currentFont_ = nullptr;
    fontMatched_ = false;
    codeStandsIn_ = true;
    runStyle_ = FontRunStyle{};
    // The library never reports the end of a section opened on an earlier
    // page, so sections end with their page.
    markedContent_.Clear();
    surface_.FontNames().StartPage();
    decodedImages_.Clear();
}

void PageOutputDev::saveState(GfxState *state)
{
    RegionPtr copy = CopyRegion(currentClip_.get());
    savedClips_.push_back(std::move(currentClip_));
    currentClip_ = std::move(copy);
    AnnounceClip();
}

void PageOutputDev::restoreState(GfxState *state)
{
    if (savedClips_.empty())
        return;
    if (state)
        flatness_ = Truncate(state->getFlatness());
    currentClip_ = std::move(savedClips_.back());
    savedClips_.pop_back();
    AnnounceClip();
}

void PageOutputDev::updateAll(GfxState *state)
{
    updateFlatness(state);
    updateFont(state);
}

void PageOutputDev::updateFlatness(GfxState *state)
{
    if (state)
        flatness_ = Truncate(state->getFlatness());
}

void PageOutputDev::ReplaceClip(RegionPtr region)
{
    currentClip_ = std::move(region);
    AnnounceClip();
}

void PageOutputDev::AnnounceClip() { surface_.ChangeClipRegion(currentClip_.get()); }

} // namespace lumora
