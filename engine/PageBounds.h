#pragma once
// Bounds that keep one hostile page or file from taking the machine: a page
// whose bitmap would exceed a pixel budget is not rendered at all, a page
// whose recorded images would exceed a byte budget is stopped, a page that
// renders longer than its time budget is given up, and so is every page once
// the pages of the document have taken the time budget of the file. Either
// way the page functions return null and say why here, so that the converter
// can tell the user which bound the page ran into.
#include "lumora_engine.h"

#include <chrono>
#include <cstdint>

namespace lumora {

// 100 million pixels: the page surface, the page picture and the bitmap
// copies around them take about 14 bytes a pixel, so a page at the budget
// peaks near 1.4 GB. That leaves a machine of 24 GB room for other work,
// and is far above any real page: an A0 poster at zoom 200 is 62 million.
inline constexpr int64_t kPagePixelBudget = 100'000'000;

// The time budget of one page in seconds, as a decimal number ("0.5" works);
// unset, empty or not a positive number gives the default. An ordinary page
// renders in well under a second, heavy maps in a few.
inline constexpr const char *kPageSecondsVariable = "LUMORA_PAGE_SECONDS";
inline constexpr double kDefaultPageSeconds = 120;

// The pixels of the images a captured page records (each kept at the size it
// is drawn at) may take this many bytes. With the page surface, the decoded
// images of the page (DecodedImageCache) and the picture painted from the
// records, a page at this budget stays below 1 GiB.
inline constexpr int64_t kPageRecordBudget = int64_t{384} << 20;

double PageTimeBudgetSeconds();

// The time all pages of one document may take together, in seconds, read
// like the page's: pages sharing a costly form each use their own budget,
// and together they stop here.
inline constexpr const char *kFileSecondsVariable = "LUMORA_FILE_SECONDS";
inline constexpr double kDefaultFileSeconds = 150;

double FileTimeBudgetSeconds();

enum class PageRefusal {
    None,
    TooManyPixels, // not rendered: the bitmap would exceed kPagePixelBudget
    OutOfTime,     // rendering stopped at the time budget
    OutOfMemory,   // rendering stopped at kPageRecordBudget
    FileOutOfTime, // the document's pages used up the file's time budget
};

// Why a page call (PDF_GetPageObject or PDF_GetPageBmp) gave no page; each
// handle keeps the report of its last call.
struct PageRefusalReport {
    PageRefusal reason = PageRefusal::None;
    int32_t page = 0;
    int64_t width = 0; // the bitmap the page would need, in pixels
    int64_t height = 0;
    double seconds = 0; // the time budget that ran out
    int64_t bytes = 0;  // the memory budget that ran out
};

// The page's bitmap size at the handle's zoom, as the device will make it.
struct PageBitmapSize {
    int64_t width = 0;
    int64_t height = 0;
    int64_t Pixels() const { return width * height; }
};
PageBitmapSize BitmapSizeOf(EngineHandleRecord &handle, int32_t page);

// Renders the page within both budgets; false (with the reason recorded in
// the handle) when a budget stopped it.
bool RenderWithinBounds(EngineHandleRecord &handle, int32_t page);

} // namespace lumora
