#include "device/WinOutputDev.h"

#include "device/DeviceMath.h"
#include "device/TextOutput.h"
#include "surface/Dib.h"
#include "surface/FontNameMapping.h"
#include "surface/Region.h"
#include "surface/SurfaceState.h"

#include <GfxState.h>

#include <unistd.h>

namespace lumora {

WinOutputDev::WinOutputDev(std::string fileRoot)
    : currentClip_(MakeRectRegion(0, 0, 0, 0)), fileRoot_(std::move(fileRoot))
{}

WinOutputDev::~WinOutputDev()
{
    for (const std::string &file : writtenFiles_)
        ::unlink(file.c_str());
}

void WinOutputDev::setDeadline(Clock::time_point deadline)
{
    deadline_ = deadline;
    outOfTime_ = false;
}

bool WinOutputDev::OutOfTime()
{
    if (!outOfTime_ && Clock::now() >= deadline_)
        outOfTime_ = true;
    return outOfTime_;
}

bool WinOutputDev::AbortCheck(void *device) { return static_cast<WinOutputDev *>(device)->OutOfTime(); }

// The page surface as the page needs it: a white 24-bit bitmap of the page's
// size. While a page is captured nothing is painted into it and only its
// size counts, so the bitmap of the page before is kept when it has the same
// size, unfilled; allocating and filling megabytes per page was a good part
// of capturing one.
void WinOutputDev::PreparePageSurface(int32_t width, int32_t height)
{
    DrawSurface &surface = PageSurface();
    const BitmapInfoHeader *header = surface.Header();
    const bool reusable =
        header && header->biBitCount == 24 && surface.GetWidth() == width && surface.GetHeight() == height;
    if (!reusable) {
        surface.Release();
        if (!surface.Create(width, height, 24))
            return;
    }
    if (!CurrentPageObject()) {
        const RegionRect whole = surface.GetRect();
        surface.FillRect(kWhite, &whole);
    }
}

void WinOutputDev::startPage(int pageNum, GfxState *state, XRef *xref)
{
    pageWidth_ = state ? Round(state->getPageWidth()) : 0;
    pageHeight_ = state ? Round(state->getPageHeight()) : 0;

    PreparePageSurface(pageWidth_, pageHeight_);

    savedClips_.clear();
    flatness_ = 0;
    ReplaceClip(MakeRectRegion(0, 0, pageWidth_, pageHeight_));
    currentFont_ = nullptr;
    fontMatched_ = false;
    runStyle_ = FontRunStyle{};
    // The library never reports the end of a section opened on an earlier
    // page, so sections end with their page.
    ProcessMarkedContent().Clear();
    TheFontNameMapping().StartPage();
}

void WinOutputDev::saveState(GfxState *state)
{
    RegionPtr copy = CopyRegion(currentClip_.get());
    savedClips_.push_back(std::move(currentClip_));
    currentClip_ = std::move(copy);
    AnnounceClip();
}

void WinOutputDev::restoreState(GfxState *state)
{
    if (savedClips_.empty())
        return;
    if (state)
        flatness_ = Truncate(state->getFlatness());
    currentClip_ = std::move(savedClips_.back());
    savedClips_.pop_back();
    AnnounceClip();
}

void WinOutputDev::updateAll(GfxState *state)
{
    updateFlatness(state);
    updateFont(state);
}

void WinOutputDev::updateFlatness(GfxState *state)
{
    if (state)
        flatness_ = Truncate(state->getFlatness());
}

void WinOutputDev::ReplaceClip(RegionPtr region)
{
    currentClip_ = std::move(region);
    AnnounceClip();
}

void WinOutputDev::AnnounceClip() { PageSurface().ChangeClipRegion(currentClip_.get()); }

SurfaceClipScope::SurfaceClipScope(const cairo_region_t *clip) { PageSurface().SetClipRegion(clip); }
SurfaceClipScope::~SurfaceClipScope() { PageSurface().SetClipRegion(nullptr); }

} // namespace lumora
