#include "surface/ImageSurface.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>

namespace lumora {

namespace {

// Whole huge pages of zeroed memory, aligned to a huge page so that the
// system can back each of them with one.
class HugePageMemory {
public:
    // Mapped with a huge page to spare, then cut to the aligned part; no
    // memory when the mapping fails.
    explicit HugePageMemory(std::size_t bytes) : size_((bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize)
    {
        void *mapped =
            ::mmap(nullptr, size_ + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (const std::size_t after = start + kHugePageSize - aligned)
            ::munmap(reinterpret_cast<void *>(aligned + size_), after);
        start_ = reinterpret_cast<void *>(aligned);
        // Advice only: without huge pages the memory serves as it is.
        ::madvise(start_, size_, MADV_HUGEPAGE);
    }
    ~HugePageMemory()
    {
        if (start_)
            ::munmap(start_, size_);
    }
    HugePageMemory(const HugePageMemory &) = delete;
    HugePageMemory &operator=(const HugePageMemory &) = delete;

    unsigned char *Bytes() const { return static_cast<unsigned char *>(start_); }

private:
    std::size_t size_;
    void *start_ = nullptr;
};

const cairo_user_data_key_t kSurfaceMemory{};

// Cairo refuses image surfaces with a longer side; it says so itself.
constexpr int32_t kLargestImageSide = 32767;

// Called by cairo as the surface goes.
void ReleaseMemory(void *memory) { std::unique_ptr<HugePageMemory>(static_cast<HugePageMemory *>(memory)).reset(); }

} // namespace

CairoSurfacePtr NewRgbImageSurface(int32_t width, int32_t height)
{
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const bool possible = stride > 0 && height > 0 && width <= kLargestImageSide && height <= kLargestImageSide;
    const std::size_t bytes = possible ? std::size_t(stride) * std::size_t(height) : 0;
    if (bytes < kHugePageSize)
        return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    auto memory = std::make_unique<HugePageMemory>(bytes);
    if (!memory->Bytes())
        return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    CairoSurfacePtr surface(
        cairo_image_surface_create_for_data(memory->Bytes(), CAIRO_FORMAT_RGB24, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return surface; // cairo's error surface, which owns nothing
    if (cairo_surface_set_user_data(surface.get(), &kSurfaceMemory, memory.get(), ReleaseMemory) !=
        CAIRO_STATUS_SUCCESS)
        return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    memory.release(); // the surface's now
    return surface;
}

} // namespace lumora
