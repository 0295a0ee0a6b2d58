#pragma once
// The target of the rendering path: one bitmap together with its description
// in DIB form, and what the primitives drawn on it need besides: the page
// object they record into while a page is captured (else they paint), the
// font name mapping of its text and the hook of its trace lines. Each
// engine handle draws its pages on a surface of its own, and every page
// picture is painted on one of its own, so a surface is used by one thread
// at a time and nothing here is locked.
//
// The pixels live in a cairo RGB24 image surface whatever the DIB form says:
// the bit count only decides how the bitmap is described, exported and saved.
#include "lumora_engine.h"
#include "surface/CairoPtr.h"
#include "surface/FontNameMapping.h"
#include "surface/TextRun.h"
#include "surface/Trace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumora {

// Sets a colour 0x00BBGGRR as the context's source, laid over what is beneath
// at the strength given (1 covers it).
void SetSourceColour(cairo_t *context, uint32_t colour, double strength = 1);

// What the engine assumes of the display, which a server does not have.
struct DisplayFormat {
    int bitsPerPixel = 32;
    int planes = 1;
    int32_t pelsPerMeterX = 3780; // 96 dpi
    int32_t pelsPerMeterY = 3780;
};

class DrawSurface {
public:
    DrawSurface() = default;
    ~DrawSurface() { Release(); }
    DrawSurface(const DrawSurface &) = delete;
    DrawSurface &operator=(const DrawSurface &) = delete;

    // A blank bitmap described with the bit count (1, 4, 8, 16, 24 or 32);
    // on failure the surface stays as it was.
    bool Create(int32_t width, int32_t height, int bitCount);
    // As Create, with the bit count of the given device.
    bool CreateCompatible(int32_t width, int32_t height, const DisplayFormat &device = DisplayFormat());
    void Release();
    bool IsValid() const { return valid_; }

    // Kept with the bitmap: a captured page asks at every character.
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    RegionRect GetRect() const;
    // Whether the point lies on the bitmap; a captured text run whose origin
    // does not is dropped.
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Fills the rectangle (the whole bitmap when null) with a colour.
    bool FillRect(uint32_t colour, const RegionRect *rect = nullptr);

    // The packed DIB (header, colour table, rows bottom-up) in a new
    // malloc'ed block that the caller frees; null without a bitmap.
    void *CopyPackedDib() const;
    // Writes a BMP file in the bit count; true when all of it was written.
    // From then on the surface is described in that bit count.
    bool Save(const std::string &fileName, int bitCount);

    // Copies the bitmap onto target, stretched to the destination rectangle,
    // leaving the target's pixels wherever the source pixel is exactly the
    // transparent colour. Respects the target's clip region.
    void DrawTransparent(DrawSurface &target, uint32_t transparentColour, const RegionRect &destination) const;

    // Sets the region the next primitives respect (not owned; it stays as it
    // is while it is set); returns the previous one.
    const cairo_region_t *SetClipRegion(const cairo_region_t *region)
    {
        const cairo_region_t *previous = clipRegion_;
        clipRegion_ = region;
        // Even the same pointer may name another region by now: the one set
        // before may have gone and its memory been given to this one.
        paintContextClipStale_ = true;
        return previous;
    }
    const cairo_region_t *ClipRegion() const { return clipRegion_; }
    // From now on the primitives record page blocks into the page (not
    // owned) instead of painting; null makes them paint again.
    void CaptureInto(PageObject *page) { capturedPage_ = page; }
    PageObject *CapturedPage() const { return capturedPage_; }

    // The mapping the surface's text runs are drawn and recorded with, made
    // on first use.
    FontNameMapping &FontNames()
    {
        if (!fontNames_)
            fontNames_ = std::make_unique<FontNameMapping>();
        return *fontNames_;
    }

    void SetTraceHook(TraceHook hook) { traceHook_ = hook; }
    bool Traced() const { return traceHook_ != nullptr; }

    void SetCharSet(int32_t charSet) { charSet_ = charSet; }
    int32_t CharSet() const { return charSet_; }

    const BitmapInfoHeader *Header() const;
    // Colour 0x00BBGGRR of a pixel; 0 outside the bitmap.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // The cairo surface holding the pixels (null without a bitmap).
    cairo_surface_t *CairoSurface() const { return bitmap_.get(); }

    // ---- Primitives: each paints, or records a page block while a page
    // object is captured (CaptureInto).
    void DrawLines(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour, uint32_t style);
    void FillPolygon(const PagePoint *points, int32_t count, int32_t shape, int32_t fillMode, int32_t width,
                     uint32_t colour);
    void DrawImage(int bitCount, uint32_t colour, int32_t sourceWidth, int32_t sourceHeight, const uint8_t *pixels,
                   int32_t x, int32_t y, int32_t width, int32_t height, const TextBlock *attachedText);
    void ChangeClipRegion(const cairo_region_t *region);
    // One text run (TextRun.cpp).
    void TextOut(const TextRun &run);

    // The drawing context of the bitmap, clipped to the clip region; null
    // without a bitmap. One context serves every primitive until the bitmap
    // goes, and its clip is worked out again only after SetClipRegion, so a
    // page of thousands of strokes pays for neither per stroke. Whoever paints
    // with it sets the state it draws with, and leaves no path, transformation
    // or font behind.
    cairo_t *PaintContext();

private:
    std::vector<uint8_t> DescribeAs(int bitCount) const;
    bool ConvertPixels(const std::vector<uint8_t> &description, uint8_t *target) const;

    // The horizontal text of a captured page (TextRun.cpp); a run whose
    // origin lies off the surface costs no more than finding that out.
    void RecordHorizontalRun(PageObject &page, const TextRun &run);
    // Inline: nearly every run is answered by the face kept from the one
    // before.
    const RecordedRunFace &RecordedFaceFor(const char *fontName, bool bold, bool italic)
    {
        FontNameMapping &mapping = FontNames();
        mapping.Load(); // a new page may read the file again, which makes a new generation
        const uint8_t charSet = uint8_t(charSet_ & 0xFF);
        if (lastRecordedFace_ && lastRecordedFace_->IsFor(fontName, bold, italic, charSet, mapping.Generation()))
            return *lastRecordedFace_;
        return lastRecordedFace_.emplace(WorkOutRecordedFace(mapping, fontName, bold, italic, charSet));
    }
    RecordedRunFace WorkOutRecordedFace(FontNameMapping &mapping, const char *fontName, bool bold, bool italic,
                                        uint8_t charSet);
    void TextOutInRunFont(const TextRun &run, std::span<const uint16_t> units, int32_t wholeAngle);

    CairoSurfacePtr bitmap_;
    int32_t width_ = 0; // of the bitmap; 0 without one
    int32_t height_ = 0;
    int32_t charSet_ = 0;
    std::optional<RecordedRunFace> lastRecordedFace_;
    bool valid_ = false;
    std::vector<uint8_t> header_; // BitmapInfoHeader and colour table
    const cairo_region_t *clipRegion_ = nullptr;
    CairoContextPtr paintContext_; // made on first use, gone with the bitmap
    bool paintContextClipStale_ = true;
    PageObject *capturedPage_ = nullptr;
    std::unique_ptr<FontNameMapping> fontNames_;
    TraceHook traceHook_ = nullptr;
};

} // namespace lumora
