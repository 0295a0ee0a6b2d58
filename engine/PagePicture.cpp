// The page picture: everything of a captured page that the HTML text cannot
// show, painted back with the surface's own primitives.
#include "engine/PagePicture.h"

#include "engine/JpegEncoder.h"
#include "engine/TurnedText.h"

#include "surface/Dib.h"
#include "surface/FontNameMapping.h"
#include "surface/PlatformFont.h"
#include "surface/Region.h"
#include "surface/TextEncoding.h"

#include <cstring>
#include <optional>
#include <utility>

namespace lumora {

namespace {

constexpr const char *kFallbackFace = "Arial";

// Whether two clip blocks clip to the same rectangles (null: no clip).
bool SameClip(const ClipBlock *one, const ClipBlock *other)
{
    if (!one || !other)
        return one == other;
    return one->rectCount == other->rectCount &&
           std::memcmp(one->rects, other->rects, size_t(one->rectCount) * sizeof(RegionRect)) == 0;
}

// The picture's clip as the clip blocks set it; the region is owned here and
// lent to the picture, which lets go of it before the region goes.
class ReplayedClip {
public:
    explicit ReplayedClip(DrawSurface &picture) : picture_(picture) { picture_.SetClipRegion(nullptr); }
    ~ReplayedClip() { picture_.SetClipRegion(nullptr); }
    ReplayedClip(const ReplayedClip &) = delete;
    ReplayedClip &operator=(const ReplayedClip &) = delete;

    // The page records its clip at every saved and restored graphics state,
    // mostly the clip it had: the picture's clip is made again only when the
    // rectangles change.
    void Apply(const ClipBlock *clip)
    {
        if (SameClip(clip, applied_))
            return;
        RegionPtr region = clip ? RegionFromClipBlock(*clip) : nullptr;
        picture_.SetClipRegion(region.get());
        region_ = std::move(region);
        applied_ = clip;
    }

private:
    DrawSurface &picture_;
    RegionPtr region_;
    const ClipBlock *applied_ = nullptr; // belongs to the page being painted; null: no clip
};

// A turned text run is drawn with the face it was recorded in; the face is
// already mapped, and a leading "@" still asks for the sideways variant.
std::optional<PlatformFont> TurnedRunFont(const TextBlock &text)
{
    FontDescription description = RecordedFont(text);
    FontFaceCache &faces = SharedFontFaces();
    if (auto font = PlatformFont::Create(description, faces))
        return font;
    description.faceName = kFallbackFace;
    return PlatformFont::Create(description, faces);
}

void PaintTurnedText(DrawSurface &picture, const TextBlock &text)
{
    if (text.orientation == 0 || !text.text || text.count <= 0)
        return; // upright text is written as HTML
    if (const auto font = TurnedRunFont(text))
        font->Paint(picture, text.x, text.y, Utf16ToSystemCodePage(text.text, text.count),
                    TextPaint::Filled(text.colour));
}

void PaintImage(DrawSurface &picture, const ImageBlock &image)
{
    const RgbQuad &colour = image.colourTable[1];
    picture.DrawImage(image.imageHeader.biBitCount, ColourFromBytes(colour.red, colour.green, colour.blue),
                      image.imageHeader.biWidth, image.imageHeader.biHeight, image.pixels, image.x, image.y,
                      image.destWidth, image.destHeight, nullptr);
}

} // namespace

void PaintPageBlocks(DrawSurface &picture, const PageObject &page)
{
    ReplayedClip clip(picture);
    for (int32_t i = 0; i < page.blockCount; ++i) {
        const PageBlock *block = page.blocks[i];
        if (!block)
            continue;
        switch (block->blockType) {
        case PAGE_BLOCK_TEXT:
            if (block->text)
                PaintTurnedText(picture, *block->text);
            break;
        case PAGE_BLOCK_IMAGE:
            if (block->image)
                PaintImage(picture, *block->image);
            break;
        case PAGE_BLOCK_LINE:
            if (const LineBlock *line = block->line)
                picture.DrawLines(line->x1, line->y1, line->x2, line->y2, line->width, line->colour, line->style);
            break;
        case PAGE_BLOCK_POLYGON:
            if (const PolygonBlock *polygon = block->polygon)
                picture.FillPolygon(polygon->points, polygon->pointCount, polygon->shape, polygon->fillMode,
                                    polygon->width, polygon->colour);
            break;
        case PAGE_BLOCK_CLIP: clip.Apply(block->clip); break;
        default: break; // emptied blocks
        }
    }
}

PagePicture TakePagePicture(PageObject &page, const std::string &jpegPath, const PageWriterSettings &settings)
{
    PagePicture picture{NewRecord<PageObject>(), jpegPath, settings};
    if (!picture.blocks)
        return picture;
    PageObject &blocks = *picture.blocks;
    blocks.width = page.width;
    blocks.height = page.height;
    blocks.page = page.page;
    bool complete = true;
    for (int32_t i = 0; i < page.blockCount && complete; ++i) {
        PageBlock *block = page.blocks[i];
        if (!block)
            continue;
        switch (block->blockType) {
        case PAGE_BLOCK_TEXT:
            if (block->text && block->text->orientation != 0) {
                auto copy = NewRecord<TextBlock>();
                complete = copy && CopyTextBlock(*block->text, *copy) && AppendBlock(blocks, std::move(copy));
            }
            break;
        case PAGE_BLOCK_IMAGE:
            if (block->image)
                complete = AppendBlock(blocks, RecordPtr<ImageBlock>(std::exchange(block->image, nullptr)));
            break;
        case PAGE_BLOCK_LINE:
            if (block->line)
                complete = AppendBlock(blocks, RecordPtr<LineBlock>(std::exchange(block->line, nullptr)));
            break;
        case PAGE_BLOCK_POLYGON:
            if (block->polygon)
                complete = AppendBlock(blocks, RecordPtr<PolygonBlock>(std::exchange(block->polygon, nullptr)));
            break;
        case PAGE_BLOCK_CLIP:
            complete = AppendBlock(blocks, RecordPtr<ClipBlock>(std::exchange(block->clip, nullptr)));
            break;
        default: break;
        }
    }
    if (!complete)
        picture.blocks.reset();
    return picture;
}

namespace {

// A picture worth keeping for the pages after it: few blocks and small
// images, as a manual's rules and logo are; a page of thousands of strokes
// or of a large photograph is seldom repeated, and would cost memory.
constexpr int32_t kRepeatableBlocks = 256;
constexpr size_t kRepeatableImageBytes = 1 << 20;

std::optional<size_t> ImageBytes(const ImageBlock &image)
{
    return DibImageSize(image.imageHeader.biWidth, image.imageHeader.biHeight, image.imageHeader.biBitCount);
}

bool IsRepeatable(const PageObject &blocks)
{
    if (blocks.blockCount > kRepeatableBlocks)
        return false;
    size_t imageBytes = 0;
    for (int32_t i = 0; i < blocks.blockCount; ++i) {
        const PageBlock *block = blocks.blocks[i];
        if (!block)
            continue;
        switch (block->blockType) {
        case PAGE_BLOCK_LINE:
        case PAGE_BLOCK_POLYGON:
        case PAGE_BLOCK_CLIP: break;
        case PAGE_BLOCK_IMAGE: {
            const auto bytes = block->image ? ImageBytes(*block->image) : std::optional<size_t>(0);
            if (!bytes)
                return false;
            imageBytes += *bytes;
            break;
        }
        default: return false; // turned text: a font lookup away from certain
        }
    }
    return imageBytes <= kRepeatableImageBytes;
}

bool SameLine(const LineBlock *one, const LineBlock *other)
{
    if (!one || !other)
        return one == other;
    return one->x1 == other->x1 && one->y1 == other->y1 && one->x2 == other->x2 && one->y2 == other->y2 &&
           one->width == other->width && one->colour == other->colour && one->style == other->style;
}

bool SamePolygon(const PolygonBlock *one, const PolygonBlock *other)
{
    if (!one || !other)
        return one == other;
    if (one->pointCount != other->pointCount || one->shape != other->shape || one->fillMode != other->fillMode ||
        one->colour != other->colour || one->width != other->width)
        return false;
    if (one->pointCount <= 0)
        return true; // painted as nothing
    if (!one->points || !other->points)
        return one->points == other->points;
    return std::memcmp(one->points, other->points, size_t(one->pointCount) * sizeof(PagePoint)) == 0;
}

// Everything the picture paints an image with; the attached text is not
// painted.
bool SameImage(const ImageBlock *one, const ImageBlock *other)
{
    if (!one || !other)
        return one == other;
    if (one->x != other->x || one->y != other->y || one->destWidth != other->destWidth ||
        one->destHeight != other->destHeight ||
        std::memcmp(&one->imageHeader, &other->imageHeader, sizeof one->imageHeader) != 0 ||
        std::memcmp(one->colourTable, other->colourTable, sizeof one->colourTable) != 0)
        return false;
    const auto bytes = ImageBytes(*one);
    if (!bytes || !one->pixels || !other->pixels)
        return one->pixels == other->pixels;
    return std::memcmp(one->pixels, other->pixels, *bytes) == 0;
}

bool SameBlock(const PageBlock *one, const PageBlock *other)
{
    if (!one || !other)
        return one == other;
    if (one->blockType != other->blockType)
        return false;
    switch (one->blockType) {
    case PAGE_BLOCK_LINE: return SameLine(one->line, other->line);
    case PAGE_BLOCK_POLYGON: return SamePolygon(one->polygon, other->polygon);
    case PAGE_BLOCK_IMAGE: return SameImage(one->image, other->image);
    case PAGE_BLOCK_CLIP: return SameClip(one->clip, other->clip);
    default: return false;
    }
}

// Whether the two repeatable pictures paint the same pixels: the same blocks in
// the same order on a page of the same size.
bool SameDrawing(const PageObject &one, const PageObject &other)
{
    if (one.width != other.width || one.height != other.height || one.blockCount != other.blockCount)
        return false;
    for (int32_t i = 0; i < one.blockCount; ++i)
        if (!SameBlock(one.blocks[i], other.blocks[i]))
            return false;
    return true;
}

bool SameEncoding(const PageWriterSettings &one, const PageWriterSettings &other)
{
    return (one.background & 0x00FFFFFF) == (other.background & 0x00FFFFFF) && one.jpegQuality == other.jpegQuality &&
           one.grayscale == other.grayscale;
}

// Encodes the painted repeatable picture into memory, keeps it with what it was
// drawn from and writes it.
bool EncodeRepeatable(PagePicture &picture, PictureCanvas &canvas)
{
    std::vector<uint8_t> bytes = EncodePictureBytes(canvas.bitmap, picture.settings);
    if (bytes.empty()) // no memory for the bytes: straight into the file then
        return EncodePicture(canvas.bitmap, picture.jpegPath, picture.settings);
    canvas.repeated = RepeatedPicture{std::move(picture.blocks), picture.settings, std::move(bytes)};
    return WritePictureBytes(canvas.repeated.bytes, picture.jpegPath);
}

// Keeps the bitmap while the pages keep their size.
bool FitBitmap(PictureCanvas &canvas, int32_t width, int32_t height)
{
    DrawSurface &bitmap = canvas.bitmap;
    if (bitmap.IsValid() && bitmap.GetWidth() == width && bitmap.GetHeight() == height)
        return true;
    canvas.filledWith.reset();
    bitmap.Release();
    return bitmap.CreateCompatible(width, height);
}

bool FillCanvas(PictureCanvas &canvas, uint32_t colour)
{
    if (canvas.filledWith == colour)
        return true;
    canvas.filledWith.reset();
    if (!canvas.bitmap.FillRect(colour))
        return false;
    canvas.filledWith = colour;
    return true;
}

} // namespace

bool RepeatedPicture::Repeats(const PagePicture &picture) const
{
    return blocks && picture.blocks && !bytes.empty() && SameEncoding(settings, picture.settings) &&
           SameDrawing(*blocks, *picture.blocks);
}

bool PrepareCanvas(PictureCanvas &canvas, int32_t width, int32_t height)
{
    // Every picture fills its bitmap first; this fill maps a fresh bitmap's
    // memory, and a picture on white need not fill it again.
    return FitBitmap(canvas, width, height) && FillCanvas(canvas, kWhite);
}

bool PaintAndEncode(PagePicture picture, PictureCanvas &canvas)
{
    if (!picture.blocks)
        return false;
    if (canvas.repeated.Repeats(picture))
        return WritePictureBytes(canvas.repeated.bytes, picture.jpegPath);
    DrawSurface &bitmap = canvas.bitmap;
    if (!FitBitmap(canvas, picture.blocks->width, picture.blocks->height))
        return false; // a page without area has no picture
    FillCanvas(canvas, picture.settings.background & 0x00FFFFFF);
    if (picture.blocks->blockCount > 0)
        canvas.filledWith.reset();
    PaintPageBlocks(bitmap, *picture.blocks);
    if (IsRepeatable(*picture.blocks))
        return EncodeRepeatable(picture, canvas);
    return EncodePicture(bitmap, picture.jpegPath, picture.settings);
}

} // namespace lumora
