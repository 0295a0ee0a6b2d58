/*
 * Builds and frees a page's blocks, C records allocated with malloc: each PageBlock carries a type
 * that says which payload pointer it owns, and the page's pointer array grows in powers of two up
 * to PAGE_BLOCK_LIMIT. AppendBlock hands a RecordPtr payload to a new block. AppendTextRecord
 * instead puts the block, the text record, the text and the face into one allocation. The release
 * functions tell these two layouts apart by where the record's pointers point, so one pass over
 * the page frees either kind.
 */
#include "surface/PageBlocks.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace lumora {

namespace {

// Where AppendTextRecord lays a packed record's text: the first byte past the TextBlock. A record
// whose text pointer equals it has no text or face allocated apart.
const uint8_t *StorageBehind(const TextBlock &text) { return reinterpret_cast<const uint8_t *>(&text + 1); }

// A text block as AppendTextRecord makes it: the block, its record, then
// the text and the face.
struct PackedTextBlock {
    PageBlock block;
    TextBlock record;
};

// True only for a block made by AppendTextRecord, whose text pointer points into the block's own
// allocation. A text block from AppendBlock points to a record allocated apart.
bool HoldsItsRecord(const PageBlock &block)
{
    return block.blockType == PAGE_BLOCK_TEXT &&
           reinterpret_cast<const uint8_t *>(block.text) ==
               reinterpret_cast<const uint8_t *>(&block) + offsetof(PackedTextBlock, record);
}

} // namespace

void ReleaseTextBlockContents(TextBlock &text)
{
    // Text and face that live behind the record go with the record.
    if (text.text != StorageBehind(text)) {
        // Text and face were allocated apart, as CopyTextBlock makes them. Freeing a null pointer
        // does nothing, so a record without them passes as well.
        std::free(text.text);
        std::free(text.face);
    }
    // Nulled so that a second release frees nothing twice.
    text.text = nullptr;
    text.face = nullptr;
}

void RecordDeleter::operator()(TextBlock *text) const
{
    if (!text)
        return;
    ReleaseTextBlockContents(*text);
    std::free(text);
}

void RecordDeleter::operator()(ImageBlock *image) const
{
    if (!image)
        return;
    std::free(image->pixels);
    ReleaseTextBlockContents(image->attachedText);
    std::free(image);
}

void RecordDeleter::operator()(LineBlock *line) const { std::free(line); }

void RecordDeleter::operator()(PolygonBlock *polygon) const
{
    if (!polygon)
        return;
    std::free(polygon->points);
    std::free(polygon);
}

void RecordDeleter::operator()(ClipBlock *clip) const { std::free(clip); }

void RecordDeleter::operator()(PageObject *page) const
{
    if (!page)
        return;
    for (int32_t i = 0; i < page->blockCount; ++i) {
        if (PageBlock *block = page->blocks[i]) {
            ReleaseBlockPayload(*block);
            // For a packed text block, the block is the first member of its allocation, so this
            // one free also takes the record, the text and the face.
            std::free(block);
        }
    }
    std::free(page->blocks);
    std::free(page);
}

void RecordDeleter::operator()(HtmLink *links) const
{
    if (!links)
        return;
    for (int32_t i = 0; i < links->count; ++i)
        std::free(links->entries[i].actionText);
    std::free(links->entries);
    std::free(links);
}

void ReleaseBlockPayload(PageBlock &block)
{
    const RecordDeleter release;
    switch (block.blockType) {
    case PAGE_BLOCK_TEXT:
        if (HoldsItsRecord(block))
            ReleaseTextBlockContents(*block.text); // the rest goes with the block
        else
            release(block.text);
        break;
    case PAGE_BLOCK_IMAGE: release(block.image); break;
    case PAGE_BLOCK_LINE: release(block.line); break;
    case PAGE_BLOCK_POLYGON: release(block.polygon); break;
    case PAGE_BLOCK_CLIP: release(block.clip); break;
    default: break;
    }
    // Cleared so that the pointers it held are not freed again.
    block = PageBlock{};
}

bool BlockLimitReached(const PageObject &page) { return page.blockCount >= PAGE_BLOCK_LIMIT; }

namespace {

// The block array grows in powers of two, so its capacity follows from the
// count and need not be stored in the C record.
size_t CapacityFor(int32_t count) { return count <= 16 ? 16 : std::bit_ceil(static_cast<size_t>(count)); }

// Makes room for one more block pointer.
bool GrowBlockArray(PageObject &page)
{
    if (BlockLimitReached(page))
        return false;
    const int32_t count = page.blockCount;
    // The array is full only when there is none yet, or when a count of 16 or more is a power of
    // two. For example, a count of 16 grows the array to 32, a count of 20 fits in 32 as it is,
    // and 32 grows it to 64.
    if (!page.blocks || (count >= 16 && CapacityFor(count) == size_t(count))) {
        const size_t capacity = page.blocks ? CapacityFor(count + 1) : CapacityFor(0);
        auto *grown = static_cast<PageBlock **>(std::realloc(page.blocks, capacity * sizeof(PageBlock *)));
        if (!grown)
            return false;
        page.blocks = grown;
    }
    return true;
}

PageBlock *NewBlockSlot(PageObject &page, int32_t blockType)
{
    if (!GrowBlockArray(page))
        return nullptr;
    // Zeroed, so every payload pointer but the one AppendWith sets stays null.
    auto *block = static_cast<PageBlock *>(std::calloc(1, sizeof(PageBlock)));
    if (!block)
        return nullptr;
    block->blockType = blockType;
    page.blocks[page.blockCount++] = block;
    return block;
}

template <class Record>
bool AppendWith(PageObject &page, int32_t type, RecordPtr<Record> payload, Record *PageBlock::*slot,
                bool payloadRequired = true)
{
    if (payloadRequired && !payload)
        return false;
    PageBlock *block = NewBlockSlot(page, type);
    if (!block)
        return false;
    // Released only once the block exists. On any failure above, the RecordPtr still owns the
    // payload and frees it as it goes.
    block->*slot = payload.release();
    return true;
}

} // namespace

TextBlock *AppendTextRecord(PageObject &page, std::size_t textBytes, std::string_view face)
{
    if (!GrowBlockArray(page))
        return nullptr;
    // One allocation holds the block, the record, textBytes of text for the caller to fill, and
    // the face with its terminator. For the face "Arial" and 10 text bytes, that is
    // sizeof(PackedTextBlock) + 16.
    auto *packed = static_cast<PackedTextBlock *>(std::malloc(sizeof(PackedTextBlock) + textBytes + face.size() + 1));
    if (!packed)
        return nullptr;
    packed->block = PageBlock{};
    packed->block.blockType = PAGE_BLOCK_TEXT;
    packed->block.text = &packed->record;
    TextBlock &record = packed->record;
    record = TextBlock{};
    record.text = reinterpret_cast<uint8_t *>(packed + 1);
    record.face = reinterpret_cast<char *>(record.text + textBytes);
    if (!face.empty())
        std::memcpy(record.face, face.data(), face.size());
    record.face[face.size()] = '\0';
    // GrowBlockArray made room above; through this block the page now owns the whole allocation.
    page.blocks[page.blockCount++] = &packed->block;
    return &record;
}

bool AppendBlock(PageObject &page, RecordPtr<TextBlock> text)
{
    return AppendWith(page, PAGE_BLOCK_TEXT, std::move(text), &PageBlock::text);
}
bool AppendBlock(PageObject &page, RecordPtr<ImageBlock> image)
{
    return AppendWith(page, PAGE_BLOCK_IMAGE, std::move(image), &PageBlock::image);
}
bool AppendBlock(PageObject &page, RecordPtr<LineBlock> line)
{
    return AppendWith(page, PAGE_BLOCK_LINE, std::move(line), &PageBlock::line);
}
bool AppendBlock(PageObject &page, RecordPtr<PolygonBlock> polygon)
{
    return AppendWith(page, PAGE_BLOCK_POLYGON, std::move(polygon), &PageBlock::polygon);
}
bool AppendBlock(PageObject &page, RecordPtr<ClipBlock> clip)
{
    // Only a clip block may be appended with a null record.
    return AppendWith(page, PAGE_BLOCK_CLIP, std::move(clip), &PageBlock::clip, false);
}

bool CopyTextBlock(const TextBlock &source, TextBlock &target)
{
    // Built apart and assigned only on success, so a failed copy leaves target unchanged and leaks
    // nothing.
    TextBlock copy = source;
    copy.text = nullptr;
    copy.face = nullptr;
    if (source.text && source.count > 0) {
        // Copies count two-byte units plus one byte: a count of 5 copies 11 bytes.
        const size_t bytes = size_t(source.count) * 2 + 1;
        copy.text = static_cast<uint8_t *>(std::malloc(bytes));
        if (!copy.text)
            return false;
        std::memcpy(copy.text, source.text, bytes);
    }
    // The copy owns allocations of its own, so ReleaseTextBlockContents frees them rather than
    // treating them as packed.
    if (source.face && !(copy.face = strdup(source.face))) {
        std::free(copy.text);
        return false;
    }
    target = copy;
    return true;
}

} // namespace lumora
