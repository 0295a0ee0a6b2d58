#pragma once
// The page picture: everything of a captured page that the HTML text cannot
// show, taken out of the page and painted back with the surface's own
// primitives onto a bitmap of its own, so that any thread may paint it.
#include "engine/HtmlWriterState.h"
#include "surface/DrawSurface.h"
#include "surface/PageBlocks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// Paints every block of the page that is not upright text onto the picture,
// in list order, replaying the clip blocks.
void PaintPageBlocks(DrawSurface &picture, const PageObject &page);

// What a page's picture is painted from, taken out of the captured page
// before the page is written.
struct PagePicture {
    RecordPtr<PageObject> blocks; // the page's size and its picture blocks in drawing order
    std::string jpegPath;
    PageWriterSettings settings;
};

// Moves the payloads that only the picture needs (images, lines, polygons,
// clips) out of the page into the picture and copies the turned text runs,
// which stay in the page as well. The page is left as writing it needs it.
// The picture's blocks are null when memory ran out.
PagePicture TakePagePicture(PageObject &page, const std::string &jpegPath, const PageWriterSettings &settings);

// The encoded picture of a page that shows nothing but the background, and
// what its bytes depend on: most pages of a manual have no picture of their
// own, and their blank pictures differ in nothing but their names.
struct BlankPicture {
    int32_t width = 0;
    int32_t height = 0;
    PageWriterSettings settings;
    std::vector<uint8_t> bytes; // empty until one was encoded

    bool Fits(int32_t pageWidth, int32_t pageHeight, const PageWriterSettings &other) const;
};

// Where the pictures of one thread are painted: a bitmap reused while the
// pages keep their size, and the last blank picture, encoded once and
// written again for every page like it.
struct PictureCanvas {
    DrawSurface bitmap;
    BlankPicture blank;
};

// Paints the picture onto a bitmap of the page's size in the background
// colour and encodes it; true when the JPEG file was written.
bool PaintAndEncode(const PagePicture &picture, PictureCanvas &canvas);

} // namespace lumora
