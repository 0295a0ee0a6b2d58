// Page capture: a page rendered as page blocks (a page object) or as a
// packed bitmap.
#include "engine/EngineHandle.h"
#include "engine/PageBounds.h"
#include "surface/PageBlocks.h"

#include <cstdlib>

namespace lumora {

namespace {

bool IsPageOf(const EngineHandleRecord *handle, int32_t page)
{
    return IsValidHandle(handle) && page >= 1 && page <= handle->document->getNumPages();
}

float PdfVersion(PDFDoc &document)
{
    return float(document.getPDFMajorVersion() + document.getPDFMinorVersion() / 10.0);
}

// The handle's surface records into the page object while the page is
// rendered, and paints again afterwards: a page object handed out belongs to
// the caller, and the surface must never write into it again.
class CaptureScope {
public:
    CaptureScope(DrawSurface &surface, PageObject *page) : surface_(surface) { surface_.CaptureInto(page); }
    ~CaptureScope() { surface_.CaptureInto(nullptr); }
    CaptureScope(const CaptureScope &) = delete;
    CaptureScope &operator=(const CaptureScope &) = delete;

private:
    DrawSurface &surface_;
};

} // namespace
} // namespace lumora

using namespace lumora;

extern "C" PDF_EXPORT PageObject *PDF_GetPageObject(EngineHandle handle, int32_t page)
{
    return Guarded<PageObject *>(nullptr, [&]() -> PageObject * {
        if (!IsPageOf(handle, page))
            return nullptr;
        auto pageObject = NewRecord<PageObject>();
        if (!pageObject)
            return nullptr;
        pageObject->zoom = handle->zoom;
        {
            const CaptureScope capture(handle->surface, pageObject.get());
            if (!RenderWithinBounds(*handle, page))
                return nullptr;
        }
        pageObject->width = handle->device->getPageWidth();
        pageObject->height = handle->device->getPageHeight();
        pageObject->page = page;
        pageObject->pageCount = handle->document->getNumPages();
        pageObject->pdfVersion = PdfVersion(*handle->document);
        return pageObject.release();
    });
}

extern "C" PDF_EXPORT void PDF_DestroyPageObject(PageObject *pageObject)
{
    if (!pageObject)
        return;
    RecordDeleter()(pageObject);
}

extern "C" PDF_EXPORT PageBmp PDF_GetPageBmp(EngineHandle handle, int32_t page)
{
    return Guarded<PageBmp>(nullptr, [&]() -> PageBmp {
        if (!IsPageOf(handle, page))
            return nullptr;
        if (!RenderWithinBounds(*handle, page))
            return nullptr;
        return handle->surface.CopyPackedDib();
    });
}

extern "C" PDF_EXPORT void PDF_DestroyPageBmp(PageBmp bitmap) { std::free(bitmap); }
