#include "engine/PageBounds.h"

#include "engine/EngineHandle.h"

#include "device/DeviceMath.h"

#include <Annot.h>

#include <cmath>
#include <cstdlib>

namespace lumora {

namespace {

// The device outlines links itself from their Border arrays when it is told
// of them; drawn by the library too, every link would get a second, black
// outline (the library's default border width applies even without one).
bool DisplayAnnotation(Annot *annotation, void *) { return annotation->getType() != Annot::typeLink; }

int64_t PixelsAlong(double points, int32_t zoom) { return std::max<int64_t>(Round(points * zoom / 72.0), 0); }

PageOutputDev::Clock::time_point DeadlineFromNow(double seconds)
{
    const auto budget =
        std::chrono::duration_cast<PageOutputDev::Clock::duration>(std::chrono::duration<double>(seconds));
    return PageOutputDev::Clock::now() + budget;
}

void Refuse(EngineHandleRecord &handle, PageRefusal reason, int32_t page, const PageBitmapSize &size,
            double seconds = 0, int64_t bytes = 0)
{
    handle.lastRefusal = {reason, page, size.width, size.height, seconds, bytes};
}

// A decimal number of seconds from the environment; unset, empty or not a
// positive number gives the default.
double SecondsFromEnvironment(const char *variable, double defaultSeconds)
{
    const char *text = std::getenv(variable);
    if (!text || !*text)
        return defaultSeconds;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    return (*end == '\0' && std::isfinite(seconds) && seconds > 0) ? seconds : defaultSeconds;
}

double SecondsSince(PageOutputDev::Clock::time_point start)
{
    return std::chrono::duration<double>(PageOutputDev::Clock::now() - start).count();
}

} // namespace

double PageTimeBudgetSeconds() { return SecondsFromEnvironment(kPageSecondsVariable, kDefaultPageSeconds); }

double FileTimeBudgetSeconds() { return SecondsFromEnvironment(kFileSecondsVariable, kDefaultFileSeconds); }

PageBitmapSize BitmapSizeOf(EngineHandleRecord &handle, int32_t page)
{
    PDFDoc &document = *handle.document;
    const bool turned = document.getPageRotate(page) % 180 != 0;
    const double width = document.getPageCropWidth(page), height = document.getPageCropHeight(page);
    return {PixelsAlong(turned ? height : width, handle.zoom), PixelsAlong(turned ? width : height, handle.zoom)};
}

bool RenderWithinBounds(EngineHandleRecord &handle, int32_t page)
{
    handle.lastRefusal = {};
    const PageBitmapSize size = BitmapSizeOf(handle, page);
    if (size.Pixels() > kPagePixelBudget) {
        Refuse(handle, PageRefusal::TooManyPixels, page, size);
        return false;
    }
    const double fileSeconds = FileTimeBudgetSeconds();
    const double fileSecondsLeft = fileSeconds - handle.renderSeconds;
    if (fileSecondsLeft <= 0) {
        Refuse(handle, PageRefusal::FileOutOfTime, page, size, fileSeconds);
        return false;
    }
    // The link list holds the links of the page rendered last, whichever
    // form it was rendered in; kept across renders it would mix pages.
    PageOutputDev &device = *handle.device;
    device.links().clear();
    const double pageSeconds = PageTimeBudgetSeconds();
    const bool fileBudgetFirst = fileSecondsLeft < pageSeconds;
    device.setDeadline(DeadlineFromNow(fileBudgetFirst ? fileSecondsLeft : pageSeconds));
    device.setRecordBudget(kPageRecordBudget);
    const double dpi = handle.zoom;
    const auto start = PageOutputDev::Clock::now();
    handle.document->displayPage(&device, page, dpi, dpi, 0, false, false, false, &PageOutputDev::AbortCheck, &device,
                                 DisplayAnnotation, nullptr);
    handle.renderSeconds += SecondsSince(start);
    handle.lastRenderedPage = page;
    if (device.StoppedForMemory()) {
        Refuse(handle, PageRefusal::OutOfMemory, page, size, 0, kPageRecordBudget);
        return false;
    }
    if (device.StoppedForTime()) {
        if (fileBudgetFirst)
            Refuse(handle, PageRefusal::FileOutOfTime, page, size, fileSeconds);
        else
            Refuse(handle, PageRefusal::OutOfTime, page, size, pageSeconds);
        return false;
    }
    handle.document->processLinks(&device, page);
    return true;
}

} // namespace lumora
