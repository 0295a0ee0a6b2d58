/*
 * DrawSurface keeps its pixels in a Cairo RGB24 image surface and, in header_, the bytes of a
 * BitmapInfoHeader followed by its colour table, which describe the DIB form the surface reports.
 * Create builds both, PaintContext hands out a cached Cairo context clipped to clipRegion_, and
 * FillRect, PixelAt and DrawTransparent work on the Cairo pixels directly. DescribeAs and
 * ConvertPixels turn the 32-bit Cairo pixels into any DIB bit count on demand; CopyPackedDib and
 * Save are built on them. A successful Save replaces header_ with the saved form, so later packed
 * copies and Header use that bit count. Release drops everything and clears valid_.
 */
#include "surface/DrawSurface.h"

#include "common/FileIo.h"
#include "common/OutputFile.h"
#include "surface/Dib.h"
#include "surface/ImageSurface.h"
#include "surface/PixelStretch.h"
#include "surface/Region.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumora {

namespace {

// Cairo's RGB24 pixels are 0x00RRGGBB in a 32-bit word.
constexpr uint32_t ColourFromCairo(uint32_t pixel)
{
    // Moves red from bits 16 to 23 into the low byte; e.g. Cairo 0x00FF8000 becomes 0x000080FF.
    return ColourFromBytes((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

BitmapInfoHeader &HeaderIn(std::vector<uint8_t> &description)
{
    // The vector must hold at least a header's bytes, which are read in place as the header.
    return *reinterpret_cast<BitmapInfoHeader *>(description.data());
}

const BitmapInfoHeader &HeaderIn(const std::vector<uint8_t> &description)
{
    return *reinterpret_cast<const BitmapInfoHeader *>(description.data());
}

// The quad is filled in member order blue, green, red, reserved, so the arguments are reordered.
RgbQuad Quad(uint8_t red, uint8_t green, uint8_t blue) { return RgbQuad{blue, green, red, 0}; }

// The palettes a palette-based DIB of the display's bitmap gets: black and
// white, the sixteen standard colours, or a colour cube with grey steps.
std::vector<RgbQuad> StandardPalette(int bitCount)
{
    std::vector<RgbQuad> palette;
    if (bitCount == 1) {
        palette = {Quad(0, 0, 0), Quad(255, 255, 255)};
    } else if (bitCount == 4) {
        static constexpr uint8_t kSixteen[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                                    {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto &rgb : kSixteen)
            palette.push_back(Quad(rgb[0], rgb[1], rgb[2]));
    } else {
        // A 6 by 6 by 6 cube in steps of 51 (0, 51, ..., 255) gives 216 entries.
        for (int red = 0; red < 6; ++red)
            for (int green = 0; green < 6; ++green)
                for (int blue = 0; blue < 6; ++blue)
                    palette.push_back(Quad(red * 51, green * 51, blue * 51));
        // Then 40 greys at 6, 12, ..., 240 fill the palette to 256.
        for (int grey = 1; palette.size() < 256; ++grey)
            palette.push_back(Quad(grey * 6, grey * 6, grey * 6));
    }
    return palette;
}

uint8_t NearestPaletteIndex(const RgbQuad *palette, uint32_t count, uint32_t colour)
{
    int best = 0;
    int bestDistance = INT32_MAX;
    // Squared RGB distance. On a tie the first index is kept. At most 256 entries are looked at,
    // so the index fits a byte. A count of 0 yields index 0.
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        const int dr = int(palette[i].red) - RedOf(colour);
        const int dg = int(palette[i].green) - GreenOf(colour);
        const int db = int(palette[i].blue) - BlueOf(colour);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return uint8_t(best);
}

void WriteLittleEndian16(uint8_t *target, uint16_t value)
{
    target[0] = uint8_t(value);
    target[1] = uint8_t(value >> 8);
}

} // namespace

bool DrawSurface::Create(int32_t width, int32_t height, int bitCount)
{
    // A bit count other than 1, 4, 8, 16, 24 or 32, or an image over INT32_MAX bytes, is refused
    // before anything is allocated.
    if (width <= 0 || height <= 0 || !IsDibBitCount(bitCount))
        return false;
    const auto imageSize = DibImageSize(width, height, bitCount);
    if (!imageSize)
        return false;
    // The drawn pixels are always 32-bit RGB; bitCount only shapes the DIB description.
    CairoSurfacePtr bitmap = NewRgbImageSurface(width, height);
    if (cairo_surface_status(bitmap.get()) != CAIRO_STATUS_SUCCESS)
        return false;

    std::vector<uint8_t> description(sizeof(BitmapInfoHeader));
    BitmapInfoHeader &header = HeaderIn(description);
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bitCount);
    // 16 and 32 bits are described with bit-field masks, which DescribeAs writes behind the
    // header.
    header.biCompression = (bitCount == 16 || bitCount == 32) ? kCompressionBitFields : kCompressionNone;
    header.biSizeImage = *imageSize;
    const DisplayFormat display;
    header.biXPelsPerMeter = display.pelsPerMeterX;
    header.biYPelsPerMeter = display.pelsPerMeterY;

    // With the context gone, the next PaintContext call makes one on the new bitmap and applies
    // the clip again.
    paintContext_.reset(); // it draws on the bitmap that goes
    bitmap_ = std::move(bitmap);
    width_ = width;
    height_ = height;
    header_ = std::move(description);
    // header_ must hold the basic header first, because DescribeAs copies width, height and
    // resolution from it.
    header_ = DescribeAs(bitCount); // adds the colour table
    valid_ = true;
    return true;
}

bool DrawSurface::CreateCompatible(int32_t width, int32_t height, const DisplayFormat &device)
{
    // A display of 1 bit per pixel over several planes gets its plane count as bit count; e.g. 1
    // bit and 4 planes make a 4-bit DIB.
    const int bitCount = (device.bitsPerPixel == 1 && device.planes > 1) ? device.planes : device.bitsPerPixel;
    return Create(width, height, bitCount);
}

void DrawSurface::Release()
{
    if (!valid_)
        return;
    paintContext_.reset();
    bitmap_.reset();
    width_ = 0;
    height_ = 0;
    header_.clear();
    valid_ = false;
}

RegionRect DrawSurface::GetRect() const { return {0, 0, GetWidth(), GetHeight()}; }

const BitmapInfoHeader *DrawSurface::Header() const { return valid_ ? &HeaderIn(header_) : nullptr; }

cairo_t *DrawSurface::PaintContext()
{
    if (!valid_)
        return nullptr;
    // A context that failed once (a font that could not be made, a matrix
    // that cannot be inverted) refuses everything after: that one primitive
    // is lost, not the rest of the page.
    if (paintContext_ && cairo_status(paintContext_.get()) != CAIRO_STATUS_SUCCESS)
        paintContext_.reset();
    if (!paintContext_) {
        CairoContextPtr context(cairo_create(bitmap_.get()));
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        paintContext_ = std::move(context);
        paintContextClipStale_ = true;
    }
    // A new context starts unclipped, so the stale flag makes clipRegion_ apply to it once rather
    // than on every call.
    if (paintContextClipStale_) {
        cairo_reset_clip(paintContext_.get());
        if (clipRegion_)
            ClipContextToRegion(paintContext_.get(), *clipRegion_);
        paintContextClipStale_ = false;
    }
    return paintContext_.get();
}

bool DrawSurface::FillRect(uint32_t colour, const RegionRect *rect)
{
    if (!valid_)
        return false;
    // A short-lived context of its own, so the paint context's clip does not limit the fill. With
    // no rect, the whole bitmap is filled. The flush lets direct pixel reads see the result.
    CairoContextPtr context(cairo_create(bitmap_.get()));
    cairo_set_source_rgb(context.get(), RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0);
    const RegionRect area = rect ? *rect : GetRect();
    cairo_rectangle(context.get(), area.left, area.top, double(area.right) - area.left, double(area.bottom) - area.top);
    cairo_fill(context.get());
    cairo_surface_flush(bitmap_.get());
    return true;
}

uint32_t DrawSurface::PixelAt(int32_t x, int32_t y) const
{
    // Coordinates off the bitmap, or no bitmap, read as 0, the same value as black.
    if (!valid_ || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    cairo_surface_flush(bitmap_.get());
    const uint8_t *row =
        cairo_image_surface_get_data(bitmap_.get()) + size_t(y) * cairo_image_surface_get_stride(bitmap_.get());
    return ColourFromCairo(reinterpret_cast<const uint32_t *>(row)[x]);
}

// The current header with another bit count, and the colour table that the
// bitmap gets in that form.
std::vector<uint8_t> DrawSurface::DescribeAs(int bitCount) const
{
    // Starts from header_, so width, height, resolution and biClrUsed carry over. biSizeImage
    // becomes 0 when the image would not fit 32 bits.
    std::vector<uint8_t> description(header_.begin(), header_.begin() + sizeof(BitmapInfoHeader));
    BitmapInfoHeader &header = HeaderIn(description);
    header.biBitCount = uint16_t(bitCount);
    header.biCompression = (bitCount == 16 || bitCount == 32) ? kCompressionBitFields : kCompressionNone;
    header.biSizeImage = DibImageSize(header.biWidth, header.biHeight, bitCount).value_or(0);
    const uint32_t tableSize = DibColourTableSize(bitCount, header.biClrUsed);
    description.resize(sizeof(BitmapInfoHeader) + tableSize);
    uint8_t *table = description.data() + sizeof(BitmapInfoHeader);
    if (bitCount == 16 || bitCount == 32) {
        // Masks for 5-6-5 at 16 bits and for 8 bits each of red, green and blue at 32 bits.
        const std::array<uint32_t, 3> masks = bitCount == 16 ? std::array<uint32_t, 3>{0xF800, 0x07E0, 0x001F}
                                                             : std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
        std::memcpy(table, masks.data(), sizeof masks);
    } else if (tableSize) {
        const auto palette = StandardPalette(bitCount);
        // Copies at most the smaller of the two sizes. With biClrUsed under the palette's length,
        // only the first entries are taken. Any remainder stays zero from the resize.
        std::memcpy(table, palette.data(), std::min<size_t>(tableSize, palette.size() * sizeof(RgbQuad)));
    }
    return description;
}

// The bitmap's pixels in the described DIB form, rows bottom-up.
bool DrawSurface::ConvertPixels(const std::vector<uint8_t> &description, uint8_t *target) const
{
    const BitmapInfoHeader &header = HeaderIn(description);
    const int bitCount = header.biBitCount;
    const auto stride = DibStride(header.biWidth, bitCount);
    if (!valid_ || !stride)
        return false;
    const auto *palette = reinterpret_cast<const RgbQuad *>(description.data() + sizeof(BitmapInfoHeader));
    // The entries counted behind the header are only used as a palette for 1, 4 and 8 bits.
    const uint32_t paletteSize = uint32_t((description.size() - sizeof(BitmapInfoHeader)) / sizeof(RgbQuad));
    cairo_surface_flush(bitmap_.get());
    const uint8_t *source = cairo_image_surface_get_data(bitmap_.get());
    const int sourceStride = cairo_image_surface_get_stride(bitmap_.get());
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    for (int32_t row = 0; row < height; ++row) {
        const auto *pixels = reinterpret_cast<const uint32_t *>(source + size_t(row) * sourceStride);
        // DIB rows run bottom-up: the top source row goes to the last target row. The row is
        // zeroed so that padding is clean and the sub-byte OR packing starts from zero.
        uint8_t *out = target + size_t(height - 1 - row) * *stride;
        std::memset(out, 0, *stride);
        for (int32_t x = 0; x < width; ++x) {
            // Cairo's 0x00RRGGBB word already matches the 32-bit masks, so the 32-bit case copies
            // it unchanged and the 24-bit case takes its low three bytes, blue first.
            const uint32_t pixel = pixels[x] & 0x00FFFFFF;
            switch (bitCount) {
            case 32: std::memcpy(out + 4 * x, &pixel, 4); break;
            case 24:
                out[3 * x] = uint8_t(pixel);
                out[3 * x + 1] = uint8_t(pixel >> 8);
                out[3 * x + 2] = uint8_t(pixel >> 16);
                break;
            case 16: {
                // 5-6-5 packing; e.g. 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
                const uint16_t value =
                    uint16_t(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07E0) | ((pixel >> 3) & 0x1F));
                WriteLittleEndian16(out + 2 * x, value);
                break;
            }
            default: {
                const uint8_t index = NearestPaletteIndex(palette, paletteSize, ColourFromCairo(pixel));
                // The leftmost pixel takes the high bits. At 4 bits, x = 0 shifts by 4 and x = 1
                // by 0, both into byte 0.
                const int perByte = 8 / bitCount;
                const int shift = 8 - bitCount * (x % perByte + 1);
                out[x / perByte] |= uint8_t(index << shift);
            }
            }
        }
    }
    return true;
}

void *DrawSurface::CopyPackedDib() const
{
    if (!valid_)
        return nullptr;
    const BitmapInfoHeader &header = HeaderIn(header_);
    // Header, colour table and image in header_'s bit count. The caller gets a block from malloc
    // and must release it with free.
    const size_t size = header_.size() + header.biSizeImage;
    std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t *>(std::malloc(size)), &std::free);
    if (!block)
        return nullptr;
    std::memcpy(block.get(), header_.data(), header_.size());
    // On failure the unique_ptr frees the block.
    if (!ConvertPixels(header_, block.get() + header_.size()))
        return nullptr;
    return block.release();
}

bool DrawSurface::Save(const std::string &fileName, int bitCount)
{
    if (!valid_ || !IsDibBitCount(bitCount))
        return false;
    std::vector<uint8_t> description = DescribeAs(bitCount);
    const BitmapInfoHeader &header = HeaderIn(description);
    std::vector<uint8_t> pixels(header.biSizeImage);
    if (!ConvertPixels(description, pixels.data()))
        return false;

    BitmapFileHeader fileHeader{};
    fileHeader.bfType = kBmpSignature;
    fileHeader.bfOffBits = uint32_t(sizeof(BitmapFileHeader) + description.size());
    // bfSize counts both headers, the colour table and the pixels.
    fileHeader.bfSize = fileHeader.bfOffBits + header.biSizeImage;

    FilePtr file = OpenOutputStream(fileName, OutputMode::Replace);
    if (!file)
        return false;
    bool written = WriteAll(file.get(), &fileHeader, sizeof fileHeader) &&
                   WriteAll(file.get(), description.data(), description.size());
    constexpr size_t kPiece = 32768;
    // Pixels go out in 32 KiB pieces, stopping at the first failed write.
    for (size_t offset = 0; written && offset < pixels.size(); offset += kPiece)
        written = WriteAll(file.get(), pixels.data() + offset, std::min(kPiece, pixels.size() - offset));
    // The result of fclose counts, since buffered bytes can still fail to reach the file there.
    // The pointer is released first so the stream is closed once.
    written = (std::fclose(file.release()) == 0) && written;
    // Only a fully written file changes header_, so Header and CopyPackedDib then report the saved
    // bit count.
    if (written)
        header_ = std::move(description);
    return written;
}

void DrawSurface::DrawTransparent(DrawSurface &target, uint32_t transparentColour, const RegionRect &destination) const
{
    if (!valid_)
        return;
    cairo_surface_flush(bitmap_.get());
    const uint8_t *data = cairo_image_surface_get_data(bitmap_.get());
    const int stride = cairo_image_surface_get_stride(bitmap_.get());
    // Reads source pixels as engine colours (0x00BBGGRR), the form transparentColour is given in.
    const auto sample = [data, stride](int32_t x, int32_t y) {
        return ColourFromCairo(reinterpret_cast<const uint32_t *>(data + size_t(y) * stride)[x]);
    };
    StretchOnto(target, destination, GetWidth(), GetHeight(), sample, transparentColour);
}

} // namespace lumora
