#pragma once
// The page picture: everything of a captured page that the HTML text cannot
// show, taken out of the page and painted back with the surface's own
// primitives onto a bitmap of its own, so that any thread may paint it.
#include "engine/HtmlWriterState.h"
#include "surface/DrawSurface.h"
#include "surface/PageBlocks.h"

#include <cstdint>
#include <optional>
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

// The last picture drawn with a few lines, polygons, clips and small
// images, encoded, and what it was drawn from: the pictures of a manual's
// pages are mostly one and the same (its rules and logo, or nothing at
// all), and a page drawn like the one before is written with the same
// bytes instead of being painted and encoded again.
struct RepeatedPicture {
    RecordPtr<PageObject> blocks;
    PageWriterSettings settings;
    std::vector<uint8_t> bytes;

    // Whether the picture would come out as these bytes.
    bool Repeats(const PagePicture &picture) const;
};

// Where the pictures of one thread are painted: a bitmap reused while the
// pages keep their size, and the last picture that may come again.
struct PictureCanvas {
    DrawSurface bitmap;
    RepeatedPicture repeated;
    // The colour all of the bitmap holds while nothing has been painted on
    // it since it was filled: the next picture in that background need not
    // fill megabytes again.
    std::optional<uint32_t> filledWith;
};

// Gives the canvas a bitmap of the size and touches all of it, so that the
// first picture of that size finds its memory mapped: a fresh bitmap costs
// its first painting a page fault every few rows, more time than painting
// a text page's picture takes. False when no bitmap of that size can be made.
bool PrepareCanvas(PictureCanvas &canvas, int32_t width, int32_t height);

// Paints the picture onto a bitmap of the page's size in the background
// colour and encodes it; true when the JPEG file was written. Every page
// gets a file of its own, a repeated picture as a copy of the bytes.
bool PaintAndEncode(PagePicture picture, PictureCanvas &canvas);

} // namespace lumora
