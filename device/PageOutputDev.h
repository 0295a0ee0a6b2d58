#pragma once
// The output device the library drives while it renders a page. It turns the
// library's calls into the primitives of the surface it was given, which
// paint the surface's bitmap, or record page blocks while the surface
// captures a page object. A device and its surface belong to one document
// and are used by one thread at a time.
#include "device/DeviceMath.h"
#include "device/ImageDecoding.h"
#include "device/TextOutput.h"
#include "surface/CairoPtr.h"
#include "surface/DrawSurface.h"

#include <OutputDev.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XRef;
class GfxFont;

namespace lumora {

struct CharacterPlacement; // TextOutput.h
class PathPoints;          // PathFlattening.h

// One link of the page: its rectangle in page pixels and what it does.
struct DeviceLink {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    std::string actionText;
};

// A destination rectangle on the page.
struct PageRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

class PageOutputDev : public OutputDev {
public:
    // Draws on the surface, which outlives the device; the JPEG files of
    // DCT-encoded masks are written at fileRoot + a number + ".jpg".
    PageOutputDev(DrawSurface &surface, std::string fileRoot);
    ~PageOutputDev() override;

    void setDocument(XRef *xref) { xref_ = xref; }
    int32_t getPageWidth() const { return pageWidth_; }
    int32_t getPageHeight() const { return pageHeight_; }
    std::vector<DeviceLink> &links() { return links_; }
    const std::string &fileRoot() const { return fileRoot_; }
    // The current clip (for tests and for the primitives' callers).
    const cairo_region_t *currentClip() const { return currentClip_.get(); }
    int32_t flatness() const { return flatness_; }
    DrawSurface &surface() { return surface_; }

    // ---- Time budget of the page being rendered
    using Clock = std::chrono::steady_clock;
    // From now until the next page: past the deadline the library is told to
    // stop (through OutOfTime as its abort check), and forms, which can fan
    // out into each other without end, are no longer entered.
    void setDeadline(Clock::time_point deadline);
    // Whether the deadline has passed; stays true once it has.
    bool OutOfTime();
    // Whether OutOfTime has found the deadline passed (a page that finished
    // before anybody looked is complete, however long it took).
    bool StoppedForTime() const { return outOfTime_; }
    // The library's abort check, with the device as its data: true once the
    // page is out of time or of its memory budget.
    static bool AbortCheck(void *device);

    // ---- Memory budget of the page being captured
    // From now until the next page, the pixels of the images recorded into a
    // captured page may take this many bytes; an image that would go over
    // it is left out and the page is stopped, as at its deadline.
    void setRecordBudget(int64_t bytes);
    bool StoppedForMemory() const { return outOfMemory_; }

    // ---- Answers to the library
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }
    // A form the library would draw through drawForm is left out: only
    // once the page is out of time.
    bool useDrawForm() override { return AbortCheck(this); }
    void drawForm(Ref) override {}

    // ---- Page and state
    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    void endPage() override {}
    void saveState(GfxState *state) override;
    void restoreState(GfxState *state) override;
    void updateAll(GfxState *state) override;
    void updateFlatness(GfxState *state) override;

    // ---- Paths (PathOutput.cpp)
    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    void clip(GfxState *state) override;
    void eoClip(GfxState *state) override;

    // ---- Text (TextOutput.cpp)
    void updateFont(GfxState *state) override;
    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override;
    void beginMarkedContent(const char *name, Dict *properties) override;
    void endMarkedContent(GfxState *state) override;

    // ---- Images (ImageOutput.cpp)
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                         bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

    // ---- Links (LinkOutput.cpp)
    void processLink(AnnotLink *link) override;

protected:
    // Makes region the current clip and announces it to the surface.
    void ReplaceClip(RegionPtr region);
    void AnnounceClip();
    void PreparePageSurface(int32_t width, int32_t height);

    DrawSurface &surface_;
    std::vector<DeviceLink> links_;
    XRef *xref_ = nullptr;
    int32_t flatness_ = 0;
    GfxFont *currentFont_ = nullptr;
    bool fontMatched_ = false;
    bool codeStandsIn_ = true; // see CodeStandsInForText
    // What the font's name and dictionary say for its text runs, worked out
    // once per font instead of once per character. The font is held, so
    // that another font can never come to stand at its address.
    struct FontRunStyle {
        std::shared_ptr<GfxFont> font;
        FaceStyle style;
        int32_t charSet = 0;
        bool verticalMode = false; // the font's writing mode is vertical
    };
    const FontRunStyle &RunStyleOf(const std::shared_ptr<GfxFont> &font)
    {
        return runStyle_.font == font && font ? runStyle_ : NewRunStyle(font);
    }
    const FontRunStyle &NewRunStyle(const std::shared_ptr<GfxFont> &font);
    FontRunStyle runStyle_;
    RunGeometry runGeometry_;
    std::vector<RegionPtr> savedClips_;
    // The last few clip paths and the areas they cover on the page: plotting
    // programs set the same clip path again for every shape they draw in
    // it, often together with a rectangle around the shape.
    struct ClipPathArea {
        std::vector<PagePoint> points;
        std::vector<size_t> lengths;
        int32_t fillMode = 0;
        cairo_rectangle_int_t page{};
        RegionPtr area;
        uint64_t lastUse = 0; // the least recently used one goes first
    };
    std::array<ClipPathArea, 4> clipPathAreas_;
    uint64_t clipPathUses_ = 0;
    const cairo_region_t &AreaOfClipPath(const PathPoints &points, int32_t fillMode);
    std::vector<size_t> clipPathLengths_; // the lists of the clip path at hand, reused
    int32_t pageWidth_ = 0;
    int32_t pageHeight_ = 0;
    RegionPtr currentClip_;
    std::string fileRoot_;
    int32_t imageFileCounter_ = 0;
    // The JPEG files of DCT-encoded masks; nothing reads them after the
    // document, so they go with the device.
    std::vector<std::string> writtenFiles_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool outOfTime_ = false;
    int64_t recordBudget_ = INT64_MAX;
    int64_t recordedBytes_ = 0;
    bool outOfMemory_ = false;
    // The images of the page decoded so far (ImageOutput.cpp).
    DecodedImageCache decodedImages_;

    // ---- Paths (PathOutput.cpp)
    // fill/eoFill and clip/eoClip differ only in the fill rule
    // (FILL_MODE_WINDING or FILL_MODE_EVEN_ODD).
    void FillPath(GfxState *state, int32_t fillMode);

    // ---- Images (ImageOutput.cpp)
    // The decoded picture of an image, from the page's cache for an image
    // object; null when it cannot be decoded.
    const Picture *DecodedPicture(Object *ref, Stream &str, int width, int height, GfxImageColorMap &colorMap,
                                  bool firstRowAtBottom, std::optional<Picture> &owned);
    // Whether a picture of that many bytes may go to the surface: always
    // while painting; while capturing, only within the record budget.
    bool MayRecordImage(int64_t bytes);
    // Hands the picture to the surface for the rectangle, within the budget.
    void DrawPictureWithinBudget(const Picture &picture, uint32_t colour, const PageRect &cut, Shrinking shrinking);
    void ClipToPath(GfxState *state, int32_t fillMode);

    // ---- Text (TextOutput.cpp)
    // One text run for a placed character, styled from the state's font.
    void EmitText(GfxState &state, const CharacterPlacement &placement, const std::vector<uint16_t> &text);
    bool DroppedFromCapture(GfxState &state, const CharacterPlacement &placement);
    bool WritesVertically(const FontRunStyle &font) const;
    // The sections of marked content open on the page.
    MarkedContentStack markedContent_;
    // The Type 3 warning is given once per device, that is per document.
    bool type3Reported_ = false;
    // The character being drawn, kept so that its buffer is reused.
    std::vector<uint16_t> characterText_;
    KeptColour textFill_;
};

// Lends the device's current clip to its surface for one primitive.
class SurfaceClipScope {
public:
    SurfaceClipScope(DrawSurface &surface, const cairo_region_t *clip) : surface_(surface)
    {
        surface_.SetClipRegion(clip);
    }
    ~SurfaceClipScope() { surface_.SetClipRegion(nullptr); }
    SurfaceClipScope(const SurfaceClipScope &) = delete;
    SurfaceClipScope &operator=(const SurfaceClipScope &) = delete;

private:
    DrawSurface &surface_;
};

} // namespace lumora
