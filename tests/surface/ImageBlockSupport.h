#pragma once
// Image blocks for the tests that build page objects by hand.
#include "surface/Dib.h"
#include "surface/PageBlocks.h"

#include <cstdlib>

namespace lumora::test {

// A 2 x 2 image of 32 bits per pixel in one colour 0x00BBGGRR, stretched over
// width x height pixels from (x, y); null when memory runs out.
inline RecordPtr<ImageBlock> OneColourImage(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    auto image = NewRecord<ImageBlock>();
    if (!image)
        return nullptr;
    image->imageHeader.biSize = sizeof(BitmapInfoHeader);
    image->imageHeader.biWidth = 2;
    image->imageHeader.biHeight = 2;
    image->imageHeader.biPlanes = 1;
    image->imageHeader.biBitCount = 32;
    image->colourTable[0] = RgbQuad{255, 255, 255, 0};
    image->x = x;
    image->y = y;
    image->destWidth = width;
    image->destHeight = height;
    image->pixels = static_cast<uint8_t *>(std::calloc(16, 1));
    if (!image->pixels)
        return nullptr;
    for (int pixel = 0; pixel < 4; ++pixel) {
        image->pixels[4 * pixel] = BlueOf(colour);
        image->pixels[4 * pixel + 1] = GreenOf(colour);
        image->pixels[4 * pixel + 2] = RedOf(colour);
    }
    return image;
}

} // namespace lumora::test
