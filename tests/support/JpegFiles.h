#pragma once
// JPEG files for the tests, encoded and decoded in-process with libjpeg.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lumora::test {

// JPEG bytes from pixels (components 1 gray or 3 RGB) at quality 90; empty on
// failure.
std::string EncodeJpeg(int width, int height, const std::string &pixels, int components = 3);

// A decoded JPEG: its size, how it was coded and the samples, top row first.
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    bool baseline = false;   // a baseline sequential frame (SOF0)
    int lumaSampling = 0;    // horizontal sampling factor of the first component (2 for 4:2:0)
    int firstQuantValue = 0; // the DC step of the first quantisation table
    std::string samples;

    // Red, green and blue (or grey thrice) of a pixel.
    std::array<int, 3> At(int x, int y) const;
};

// Nothing when the bytes are not a complete JPEG.
std::optional<DecodedJpeg> DecodeJpeg(const std::string &bytes);

} // namespace lumora::test
