// The page picture: everything of a captured page that the HTML text cannot
// show, painted back with the surface's own primitives.
#include "engine/PagePicture.h"

#include "engine/JpegEncoder.h"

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
        if (SameRectangles(clip, applied_))
            return;
        RegionPtr region = clip ? RegionFromClipBlock(*clip) : nullptr;
        picture_.SetClipRegion(region.get());
        region_ = std::move(region);
        applied_ = clip;
    }

private:
    static bool SameRectangles(const ClipBlock *one, const ClipBlock *other)
    {
        if (!one || !other)
            return one == other;
        return one->rectCount == other->rectCount &&
               std::memcmp(one->rects, other->rects, size_t(one->rectCount) * sizeof(RegionRect)) == 0;
    }

    DrawSurface &picture_;
    RegionPtr region_;
    const ClipBlock *applied_ = nullptr; // belongs to the page being painted; null: no clip
};

// A turned text run is drawn with the face it was recorded in; the face is
// already mapped, and a leading "@" still asks for the sideways variant.
std::optional<PlatformFont> TurnedRunFont(const TextBlock &text)
{
    FontDescription description;
    description.height = text.size;
    description.width = text.advance == text.size ? 0 : text.advance / 2;
    description.escapement = text.orientation;
    description.bold = text.bold != 0;
    description.italic = text.italic != 0;
    description.charSet = kDefaultCharSet;
    description.faceName = CutText(text.face ? text.face : "", kFaceNameLength);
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

bool BlankPicture::Fits(int32_t pageWidth, int32_t pageHeight, const PageWriterSettings &other) const
{
    return !bytes.empty() && width == pageWidth && height == pageHeight &&
           (settings.background & 0x00FFFFFF) == (other.background & 0x00FFFFFF) &&
           settings.jpegQuality == other.jpegQuality && settings.grayscale == other.grayscale;
}

namespace {

// Clip blocks alone paint nothing.
bool ShowsOnlyBackground(const PageObject &blocks)
{
    for (int32_t i = 0; i < blocks.blockCount; ++i)
        if (blocks.blocks[i] && blocks.blocks[i]->blockType != PAGE_BLOCK_CLIP)
            return false;
    return true;
}

bool EncodeBlank(const PagePicture &picture, PictureCanvas &canvas)
{
    const int32_t width = picture.blocks->width;
    const int32_t height = picture.blocks->height;
    if (!canvas.blank.Fits(width, height, picture.settings)) {
        canvas.blank =
            BlankPicture{width, height, picture.settings, EncodePictureBytes(canvas.bitmap, picture.settings)};
        if (canvas.blank.bytes.empty())
            return EncodePicture(canvas.bitmap, picture.jpegPath, picture.settings); // says why in its own way
    }
    return WritePictureBytes(canvas.blank.bytes, picture.jpegPath);
}

} // namespace

bool PaintAndEncode(const PagePicture &picture, PictureCanvas &canvas)
{
    if (!picture.blocks)
        return false;
    DrawSurface &bitmap = canvas.bitmap;
    const int32_t width = picture.blocks->width;
    const int32_t height = picture.blocks->height;
    const bool blank = ShowsOnlyBackground(*picture.blocks);
    if (blank && canvas.blank.Fits(width, height, picture.settings))
        return WritePictureBytes(canvas.blank.bytes, picture.jpegPath);
    if (!bitmap.IsValid() || bitmap.GetWidth() != width || bitmap.GetHeight() != height) {
        bitmap.Release();
        if (!bitmap.CreateCompatible(width, height))
            return false; // a page without area has no picture
    }
    bitmap.FillRect(picture.settings.background & 0x00FFFFFF);
    if (blank)
        return EncodeBlank(picture, canvas);
    PaintPageBlocks(bitmap, *picture.blocks);
    return EncodePicture(bitmap, picture.jpegPath, picture.settings);
}

} // namespace lumora
