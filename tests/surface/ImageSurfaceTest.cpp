#include "surface/ImageSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace lumora {
namespace {

// The VmFlags line of the mapping that holds `address` in /proc/self/smaps.
std::string MappingFlags(const void *address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' '))
            inside = start <= wanted && wanted < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

// Large bitmaps lie in memory of their own that is aligned to a huge page
// and advised to be backed with huge pages; small ones are cairo's own.
// Either way the surface is blank, of the size asked for, and can be painted
// to its last byte.
TEST(ImageSurfaceTest, BlankSurfacesOfEverySizeLargeOnesAdvisedForHugePages)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool huge;
    };
    for (const Case c : {Case{10, 10, false}, Case{512, 1023, false}, Case{512, 1024, true}, Case{827, 1170, true},
                         Case{1275, 1650, true}, Case{20, 32767, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CairoSurfacePtr surface = NewRgbImageSurface(c.width, c.height);
        ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_format(surface.get()), CAIRO_FORMAT_RGB24);
        EXPECT_EQ(cairo_image_surface_get_width(surface.get()), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(surface.get()), c.height);
        const int stride = cairo_image_surface_get_stride(surface.get());
        EXPECT_EQ(stride, cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, c.width));
        unsigned char *pixels = cairo_image_surface_get_data(surface.get());
        const std::size_t bytes = std::size_t(stride) * std::size_t(c.height);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            nonZero += pixels[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        pixels[bytes - 1] = 0xFF;
        if (c.huge) { // where a small one lies is cairo's allocator's business
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % kHugePageSize, 0u);
            EXPECT_NE(MappingFlags(pixels).find(" hg"), std::string::npos) << MappingFlags(pixels);
        }
    }
}

TEST(ImageSurfaceTest, ImpossibleSizesGiveCairosErrorSurface)
{
    for (const auto &[width, height] : {std::pair{-5, 10}, std::pair{10, 40000}, std::pair{40000, 40000}}) {
        CairoSurfacePtr surface = NewRgbImageSurface(width, height);
        EXPECT_NE(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << width << "x" << height;
    }
}

} // namespace
} // namespace lumora
