/*
 * Turns image and stencil-mask stream data into 32-bit pictures and 1-bit masks, and reduces sides
 * above kMaxDecodedSide by averaging blocks of source pixels. ReductionFor picks the block factor
 * for each side, and BlockSpan turns that factor into block ranges. ColourBlocks sums colour bytes
 * and MaskBlocks counts painted bits over one row of blocks; their Store then writes one reduced
 * row. Further helpers mirror, turn, crop and shrink the results, or skip unused stream data, and
 * DecodedImageCache keeps decoded pictures within a byte budget. Allocated turns a failed
 * allocation into an empty optional instead of an exception.
 */
#include "device/ImageDecoding.h"

#include "surface/PixelStretch.h"

#include <GfxState.h>
#include <Stream.h>

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <stdexcept>

namespace lumora {

// The surface reads a 32-bit picture as the bytes blue, green, red, 0.
static_assert(std::endian::native == std::endian::little);

namespace {

// Decoding fails cleanly when memory runs out: the image is then skipped.
template <class Make>
auto Allocated(Make make) -> decltype(make())
{
    // Both failures of vector growth are caught: bad_alloc when memory runs out, and length_error
    // when a requested size exceeds the vector's maximum.
    try {
        return make();
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    } catch (const std::length_error &) {
        return std::nullopt;
    }
}

std::optional<Picture> FilledPicture(int width, int height, uint32_t value)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Allocated([&]() -> std::optional<Picture> {
        Picture picture;
        picture.width = width;
        picture.height = height;
        // The element count is formed in size_t rather than int.
        picture.pixels.assign(static_cast<size_t>(width) * height, value);
        return picture;
    });
}

std::optional<MaskPicture> BlankMask(int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Allocated([&]() -> std::optional<MaskPicture> {
        MaskPicture mask;
        mask.width = width;
        mask.height = height;
        // Each mask row is padded to whole 32-bit words and stored as bytes: width 33 gives (33 +
        // 31) / 32 * 4 = 8 bytes per row.
        mask.stride = static_cast<uint32_t>((int64_t{width} + 31) / 32 * 4);
        mask.bits.assign(size_t{mask.stride} * height, 0);
        return mask;
    });
}

uint32_t *RowOf(Picture &picture, int y) { return picture.pixels.data() + static_cast<size_t>(y) * picture.width; }

// The element row that decoded row `index` (counted in data order) goes to.
int TargetRow(int index, int height, bool firstRowAtBottom) { return firstRowAtBottom ? index : height - 1 - index; }

// Where each decoded block begins and how many source pixels it holds.
class BlockSpan {
public:
    BlockSpan(Reduction reduction, int sourceSize) : reduction_(reduction), sourceSize_(sourceSize) {}
    // Block b covers source pixels from b * factor up to min((b + 1) * factor, sourceSize), so
    // only the last block can be short. A source of 10 with factor 4 gives blocks 0-3, 4-7 and
    // 8-9, so Count(2) is 2.
    int64_t First(int block) const { return int64_t{block} * reduction_.factor; }
    int64_t End(int block) const { return std::min<int64_t>(First(block) + reduction_.factor, sourceSize_); }
    int64_t Count(int block) const { return End(block) - First(block); }
    int Blocks() const { return reduction_.size; }
    int Factor() const { return reduction_.factor; }

private:
    Reduction reduction_;
    int sourceSize_;
};

// Sums the rounded colour bytes of one row of blocks.
class ColourBlocks {
public:
    // The span is held by reference, so the BlockSpan must outlive this object. Three 64-bit sums
    // are kept for each block.
    ColourBlocks(const BlockSpan &columns, int components)
        : columns_(columns), components_(components), sums_(size_t{3} * columns.Blocks())
    {}

    void Clear() { std::fill(sums_.begin(), sums_.end(), 0); }

    void AddRow(const unsigned char *line, GfxImageColorMap &colorMap)
    {
        // Pixels are walked left to right, and the walk moves to the next block every Factor
        // pixels. The width is End of the last block, which equals the source width.
        size_t column = 0;
        int left = columns_.Factor();
        const int64_t width = columns_.End(columns_.Blocks() - 1);
        for (int64_t x = 0; x < width; ++x) {
            GfxRGB rgb;
            colorMap.getRGB(line + x * components_, &rgb);
            uint64_t *sum = &sums_[3 * column];
            sum[0] += RoundedComponentByte(colToDbl(rgb.r));
            sum[1] += RoundedComponentByte(colToDbl(rgb.g));
            sum[2] += RoundedComponentByte(colToDbl(rgb.b));
            if (--left == 0) {
                ++column;
                left = columns_.Factor();
            }
        }
    }

    // Each sum is divided by the block's pixel count times the rows added, rounding half up. For 3
    // pixels over 2 rows with a red sum of 1000, n is 6 and red is (1000 + 3) / 6 = 167. Red goes
    // in bits 16-23 and blue in bits 0-7.
    void Store(uint32_t *row, int rowsAdded) const
    {
        for (int c = 0; c < columns_.Blocks(); ++c) {
            const uint64_t n = uint64_t(columns_.Count(c)) * rowsAdded;
            const uint64_t *sum = &sums_[3 * size_t(c)];
            const uint32_t red = uint32_t((sum[0] + n / 2) / n);
            const uint32_t green = uint32_t((sum[1] + n / 2) / n);
            const uint32_t blue = uint32_t((sum[2] + n / 2) / n);
            row[c] = OffWhite(blue | green << 8 | red << 16);
        }
    }

private:
    const BlockSpan &columns_;
    int components_;
    std::vector<uint64_t> sums_; // red, green, blue per block
};

// Counts the painted bits of one row of blocks.
class MaskBlocks {
public:
    explicit MaskBlocks(const BlockSpan &columns) : columns_(columns), counts_(columns.Blocks()) {}

    void Clear() { std::fill(counts_.begin(), counts_.end(), 0); }

    // Adds the painted bits of one data row; returns how many bytes of it
    // the stream still had.
    int64_t AddRow(Stream &str, bool invert)
    {
        // A mask row is read in whole bytes, (width + 7) / 8 of them, highest bit first. Bits past
        // width in the last byte are padding and are not counted.
        const int64_t width = columns_.End(columns_.Blocks() - 1);
        const int64_t rowBytes = (width + 7) / 8;
        int64_t x = 0;
        int64_t got = 0;
        size_t column = 0;
        int left = columns_.Factor();
        while (got < rowBytes) {
            const int wanted = int(std::min<int64_t>(rowBytes - got, chunk_.size()));
            const int read = str.doGetChars(wanted, chunk_.data());
            for (int i = 0; i < std::max(read, 0); ++i) {
                // Without invert, a clear data bit is the painted one, so the byte is
                // complemented.
                const uint8_t painted = invert ? chunk_[i] : uint8_t(~chunk_[i]);
                for (int bit = 0; bit < 8 && x < width; ++bit, ++x) {
                    if (painted & (0x80 >> bit))
                        ++counts_[column];
                    if (--left == 0) {
                        ++column;
                        left = columns_.Factor();
                    }
                }
            }
            got += std::max(read, 0);
            // A short read ends the row early. The caller compares the returned count with the row
            // size to see that the data has ended.
            if (read < wanted)
                break;
        }
        return got;
    }

    // A block is painted when at least half of the pixels read are.
    void Store(MaskPicture &mask, int y, int rowsAdded) const
    {
        // With 6 pixels in a block, 3 painted bits are enough, since 2 * 3 >= 6.
        for (int c = 0; c < columns_.Blocks(); ++c)
            if (2 * counts_[c] >= uint64_t(columns_.Count(c)) * rowsAdded)
                mask.set(c, y);
    }

private:
    const BlockSpan &columns_;
    std::vector<uint64_t> counts_;
    // One buffer is reused for every stream read, so reading a row needs no allocation.
    std::array<uint8_t, 4096> chunk_{};
};

// Bytes per packed source row, rounded up: 3 pixels of 3 components at 4 bits each are 36 bits, so
// 5 bytes.
int64_t SourceRowBytes(int width, int components, int bits) { return (int64_t{width} * components * bits + 7) / 8; }

} // namespace

// The factor is the smallest that brings the side within kMaxDecodedSide, and the reduced size is
// the source side divided by it, rounded up. A side within the limit keeps factor 1 and its own
// size. A non-positive side gives factor 1 and no blocks.
Reduction ReductionFor(int sourceSize)
{
    if (sourceSize <= 0)
        return {1, 0};
    const int factor = int((int64_t{sourceSize} + kMaxDecodedSide - 1) / kMaxDecodedSide);
    return {factor, int((int64_t{sourceSize} + factor - 1) / factor)};
}

uint8_t RoundedComponentByte(double component)
{
    if (!(component > 0))
        component = 0;
    if (component > 1)
        component = 1;
    // The component is scaled to 16 bits, rounded, and its high byte kept: 0.5 gives 32768 and so
    // 128, where ComponentByte's truncation gives 127.
    return uint8_t(uint32_t(component * 65535 + 0.5) >> 8);
}

std::optional<Picture> DecodeImage(Stream &str, int width, int height, GfxImageColorMap &colorMap,
                                   bool firstRowAtBottom)
{
    // Decoding fails before anything is allocated for a non-positive size, a colour map that is
    // not ok, an unsupported component count or depth, or a source row above kMaxSourceRowBytes.
    if (width <= 0 || height <= 0 || !colorMap.isOk())
        return std::nullopt;
    const int components = colorMap.getNumPixelComps();
    const int bits = colorMap.getBits();
    if (components <= 0 || components > gfxColorMaxComps || bits <= 0 || bits > 16 ||
        SourceRowBytes(width, components, bits) > kMaxSourceRowBytes)
        return std::nullopt;

    const BlockSpan columns(ReductionFor(width), width);
    const BlockSpan rows(ReductionFor(height), height);
    // The picture starts white, so block rows that the data never reaches stay white.
    auto picture = FilledPicture(columns.Blocks(), rows.Blocks(), kWhitePixel);
    if (!picture)
        return std::nullopt;
    auto blocks = Allocated([&] { return std::optional<ColourBlocks>(std::in_place, columns, components); });
    if (!blocks)
        return std::nullopt;

    ImageStream data(&str, width, components, bits);
    data.reset();
    bool ended = false;
    // Each pass reads the source rows of one block row, sums them, and writes one picture row.
    // TargetRow reverses the order unless the first data row is the bottom one.
    for (int block = 0; block < rows.Blocks() && !ended; ++block) {
        blocks->Clear();
        int rowsAdded = 0;
        for (int64_t row = rows.First(block); row < rows.End(block); ++row) {
            const unsigned char *line = data.getLine();
            if (!line) {
                ended = true;
                break;
            }
            blocks->AddRow(line, colorMap);
            ++rowsAdded;
            // The stream pads a short last row; rows past the data are left
            // white instead of being made up.
            if (str.lookChar() == EOF) {
                ended = true;
                break;
            }
        }
        // A block row cut short is averaged over the rows actually read, so missing rows do not
        // dilute its colour.
        if (rowsAdded > 0)
            blocks->Store(RowOf(*picture, TargetRow(block, rows.Blocks(), firstRowAtBottom)), rowsAdded);
    }
    data.close();
    return picture;
}

std::optional<MaskPicture> ReadMask(Stream &str, int width, int height, bool invert, bool firstRowAtBottom)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const BlockSpan columns(ReductionFor(width), width);
    const BlockSpan rows(ReductionFor(height), height);
    auto mask = BlankMask(columns.Blocks(), rows.Blocks());
    if (!mask)
        return std::nullopt;
    auto blocks = Allocated([&] { return std::optional<MaskBlocks>(std::in_place, columns); });
    if (!blocks)
        return std::nullopt;

    // This is the same row size MaskBlocks reads, and it tells a complete row from a short read.
    const int64_t rowBytes = (int64_t{width} + 7) / 8;
    str.reset();
    bool ended = false;
    for (int block = 0; block < rows.Blocks() && !ended; ++block) {
        blocks->Clear();
        int rowsAdded = 0;
        for (int64_t row = rows.First(block); row < rows.End(block); ++row) {
            const int64_t got = blocks->AddRow(str, invert);
            // A partly read row still counts as a whole row in Store, so its missing bits act as
            // unpainted ones.
            if (got > 0)
                ++rowsAdded;
            if (got < rowBytes) {
                ended = true;
                break;
            }
        }
        if (rowsAdded > 0)
            blocks->Store(*mask, TargetRow(block, rows.Blocks(), firstRowAtBottom), rowsAdded);
    }
    str.close();
    return mask;
}

std::optional<Picture> ExpandMask(const MaskPicture &mask, uint32_t colour)
{
    auto picture = FilledPicture(mask.width, mask.height, kWhitePixel);
    if (!picture)
        return std::nullopt;
    // Clear mask bits stay white, and set bits take the colour.
    const uint32_t painted = PixelFromColour(colour);
    for (int y = 0; y < mask.height; ++y) {
        uint32_t *row = RowOf(*picture, y);
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y))
                row[x] = painted;
    }
    return picture;
}

void MirrorRows(Picture &picture)
{
    for (int y = 0; y < picture.height; ++y) {
        uint32_t *row = RowOf(picture, y);
        std::reverse(row, row + picture.width);
    }
}

void MirrorRows(MaskPicture &mask)
{
    // The row is built in a scratch buffer of the same stride and then copied back, because
    // mirroring in place would overwrite bits not yet read. Bit x moves to width - 1 - x: with
    // width 10, x = 0 goes to byte 1, bit 0x40.
    std::vector<uint8_t> mirrored(mask.stride);
    for (int y = 0; y < mask.height; ++y) {
        std::fill(mirrored.begin(), mirrored.end(), 0);
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y))
                mirrored[(mask.width - 1 - x) / 8] |= uint8_t(0x80 >> ((mask.width - 1 - x) % 8));
        std::copy(mirrored.begin(), mirrored.end(), mask.bits.begin() + size_t(y) * mask.stride);
    }
}

std::optional<MaskPicture> TurnMask(const MaskPicture &mask, bool byPlus90)
{
    // The turned mask swaps width and height. With +90, pixel (x, y) goes to (y, width - 1 - x),
    // so in a 3x2 mask (0, 1) lands at (1, 2). Otherwise it goes to (height - 1 - y, x).
    auto turned = BlankMask(mask.height, mask.width);
    if (!turned)
        return std::nullopt;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y)) {
                if (byPlus90)
                    turned->set(y, mask.width - 1 - x);
                else
                    turned->set(mask.height - 1 - y, x);
            }
    return turned;
}

namespace {

// Empty or out-of-range rectangles are rejected. The size tests subtract from the picture side
// rather than adding left + width, which keeps them within int.
bool FitsIn(int pictureWidth, int pictureHeight, int left, int bottom, int width, int height)
{
    return left >= 0 && bottom >= 0 && width > 0 && height > 0 && width <= pictureWidth - left &&
           height <= pictureHeight - bottom;
}

} // namespace

std::optional<Picture> CropPicture(const Picture &picture, int left, int bottom, int width, int height)
{
    if (!FitsIn(picture.width, picture.height, left, bottom, width, height))
        return std::nullopt;
    auto part = FilledPicture(width, height, kWhitePixel);
    if (!part)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        // bottom counts element rows, in the same order as the picture's storage.
        const uint32_t *from = picture.pixels.data() + size_t(bottom + y) * picture.width + left;
        std::copy(from, from + width, RowOf(*part, y));
    }
    return part;
}

std::optional<MaskPicture> CropMask(const MaskPicture &mask, int left, int bottom, int width, int height)
{
    if (!FitsIn(mask.width, mask.height, left, bottom, width, height))
        return std::nullopt;
    auto part = BlankMask(width, height);
    if (!part)
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask.at(left + x, bottom + y))
                part->set(x, y);
    return part;
}

void SkipImageData(Stream &str, int64_t byteCount)
{
    // Up to byteCount bytes are read and discarded in chunks, stopping early when the stream runs
    // short. The stream is reset first and closed afterwards.
    str.reset();
    std::array<unsigned char, 4096> chunk;
    while (byteCount > 0) {
        const int wanted = int(std::min<int64_t>(byteCount, chunk.size()));
        const int read = str.doGetChars(wanted, chunk.data());
        if (read < wanted)
            break;
        byteCount -= read;
    }
    str.close();
}

namespace {

// The source pixel at the centre of pixel `index` of `size` when `sourceSize`
// pixels are stretched over them.
int CentreSample(int index, int size, int sourceSize)
{
    // This is the centre rounded down: with 2 pixels over 5 source pixels, index 0 gives 5 / 4 = 1
    // and index 1 gives 15 / 4 = 3.
    return int(((2 * int64_t{index} + 1) * sourceSize) / (2 * int64_t{size}));
}

int64_t PictureBytes(const Picture &picture) { return int64_t(picture.pixels.size()) * int64_t(sizeof(uint32_t)); }

} // namespace

std::optional<Picture> ShrinkPicture(const Picture &picture, int maxWidth, int maxHeight, Shrinking shrinking)
{
    // The target size is clamped to between 1 and the picture's side, so a shrink never enlarges.
    // An empty picture, or a size that stays the same, returns none.
    const int width = std::clamp(maxWidth, 1, std::max(picture.width, 1));
    const int height = std::clamp(maxHeight, 1, std::max(picture.height, 1));
    if (picture.width <= 0 || picture.height <= 0 || (width == picture.width && height == picture.height))
        return std::nullopt;
    auto shrunk = FilledPicture(width, height, kWhitePixel);
    if (!shrunk)
        return std::nullopt;
    if (shrinking == Shrinking::CentrePixel) {
        // The surface samples rows counted from the top; element rows count
        // from the bottom.
        for (int top = 0; top < height; ++top) {
            const int sourceTop = CentreSample(top, height, picture.height);
            // sourceTop counts from the top, so it maps to element row picture.height - 1 -
            // sourceTop.
            const uint32_t *from = picture.pixels.data() + size_t(picture.height - 1 - sourceTop) * picture.width;
            uint32_t *to = RowOf(*shrunk, height - 1 - top);
            for (int x = 0; x < width; ++x)
                to[x] = from[CentreSample(x, width, picture.width)];
        }
        return shrunk;
    }
    // Rows top-down as the surface takes them (see StretchOnto).
    const stretch::SideSamples columns(0, width, width, picture.width);
    const stretch::SideSamples rows(0, height, height, picture.height);
    for (int top = 0; top < height; ++top) {
        uint32_t *to = RowOf(*shrunk, height - 1 - top);
        for (int x = 0; x < width; ++x) {
            uint32_t sums[3] = {0, 0, 0};
            uint32_t taken = 0;
            for (size_t r = rows.Begin(top); r < rows.End(top); ++r) {
                const uint32_t *from =
                    picture.pixels.data() + size_t(picture.height - 1 - rows.samples[r]) * picture.width;
                for (size_t c = columns.Begin(x); c < columns.End(x); ++c, ++taken)
                    for (int channel = 0; channel < 3; ++channel)
                        sums[channel] += (from[columns.samples[c]] >> (8 * channel)) & 0xFF;
            }
            uint32_t mean = 0;
            for (int channel = 0; channel < 3; ++channel)
                mean |= ((sums[channel] + taken / 2) / taken) << (8 * channel);
            to[x] = mean;
        }
    }
    return shrunk;
}

const Picture *DecodedImageCache::Find(const Key &key) const
{
    // Entries are searched one by one for an equal key. Each picture sits in its own unique_ptr,
    // so a pointer returned here stays valid while the vector grows, until Clear.
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.key == key; });
    return entry == entries_.end() ? nullptr : entry->picture.get();
}

const Picture &DecodedImageCache::Keep(const Key &key, Picture picture)
{
    const int64_t bytes = PictureBytes(picture);
    // When the new picture would exceed the budget, every entry is dropped first, not only the
    // oldest, and pointers and references from earlier calls then refer to nothing. A picture
    // larger than kBytes on its own is still kept.
    if (bytes_ + bytes > kBytes)
        Clear();
    entries_.push_back({key, std::make_unique<const Picture>(std::move(picture))});
    bytes_ += bytes;
    return *entries_.back().picture;
}

void DecodedImageCache::Clear()
{
    entries_.clear();
    bytes_ = 0;
}

} // namespace lumora
