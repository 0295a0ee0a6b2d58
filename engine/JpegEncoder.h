#pragma once
// The picture encoder: a page picture becomes a baseline JPEG file.
#include "engine/HtmlWriterState.h"
#include "surface/DrawSurface.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace lumora {

// Encodes the picture as a baseline JPEG file written anew at the path:
// grayscale on request, the quality when it is 1 to 100 and 75 otherwise.
// False, and no file at the path, when encoding or writing failed.
bool EncodePicture(const DrawSurface &picture, const std::string &jpegPath, const PageWriterSettings &settings);
// The same into an open file; false when encoding or writing failed.
bool EncodePictureTo(const DrawSurface &picture, std::FILE *file, const PageWriterSettings &settings);
// The same into memory; empty when encoding failed.
std::vector<uint8_t> EncodePictureBytes(const DrawSurface &picture, const PageWriterSettings &settings);
// Writes a picture encoded before as the file at the path, anew; false, and
// no file at the path, when writing failed.
bool WritePictureBytes(std::span<const uint8_t> bytes, const std::string &jpegPath);

} // namespace lumora
