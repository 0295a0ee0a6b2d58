// The page picture as a JPEG file, encoded in-process with libjpeg straight
// from the picture's pixels. The choices are those of the IJG reference
// encoder's defaults, so that pictures look the same whichever encoder made
// them: baseline, 4:2:0 chroma subsampling, the slow exact DCT, quality 75
// unless one from 1 to 100 is asked for.
#include "engine/JpegEncoder.h"

#include "common/FileIo.h"
#include "common/OutputFile.h"

#include <unistd.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumora {

namespace {

constexpr int kDefaultQuality = 75;
// Rows handed to the library per call: enough to cover one 4:2:0 band.
constexpr int kRowsPerCall = 16;
// The file is written in pieces of this size rather than the library's 4 KiB.
constexpr size_t kWriteBuffer = 64 * 1024;

// The library reports a fatal error through error_exit, which must not
// return: it jumps back to the one place that started the work.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

[[noreturn]] void JumpBack(j_common_ptr codec) { std::longjmp(reinterpret_cast<ErrorJump *>(codec->err)->resume, 1); }

// Warnings (corrupt data does not arise when compressing) are not shown.
void Silent(j_common_ptr, int) {}

// The picture's rows as cairo keeps them, top row first.
struct PixelRows {
    const uint8_t *pixels;
    size_t stride;
    JDIMENSION width;
    JDIMENSION height;
    UINT16 dotsPerCentimetre; // 0 when the bitmap does not say
};

bool ValidQuality(int quality) { return quality >= 1 && quality <= 100; }

// Creates the codec, points it at the file and compresses. Only plain data
// lives in this frame, so leaving it by the error jump is sound; the caller
// destroys the codec whatever happened.
bool Compress(jpeg_compress_struct &codec, ErrorJump &error, std::FILE *file, const PixelRows &picture, bool grayscale,
              int quality)
{
    if (setjmp(error.resume))
        return false;
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, file);
    codec.image_width = picture.width;
    codec.image_height = picture.height;
    codec.input_components = 4;
    // Cairo's RGB24 word 0x00RRGGBB lies in memory as blue, green, red, pad.
    codec.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&codec);
    if (grayscale)
        jpeg_set_colorspace(&codec, JCS_GRAYSCALE);
    if (picture.dotsPerCentimetre) {
        // The bitmap's resolution, as the reference encoder carries it over
        // from a bitmap file.
        codec.density_unit = 2;
        codec.X_density = codec.Y_density = picture.dotsPerCentimetre;
    }
    // Quantisation tables stay within 8 bits, so that the file stays baseline.
    jpeg_set_quality(&codec, ValidQuality(quality) ? quality : kDefaultQuality, TRUE);
    jpeg_start_compress(&codec, TRUE);
    JSAMPROW rows[kRowsPerCall];
    while (codec.next_scanline < codec.image_height) {
        const JDIMENSION first = codec.next_scanline;
        JDIMENSION count = 0;
        for (; count < kRowsPerCall && first + count < codec.image_height; ++count)
            rows[count] = const_cast<JSAMPROW>(picture.pixels + size_t(first + count) * picture.stride);
        jpeg_write_scanlines(&codec, rows, count);
    }
    jpeg_finish_compress(&codec);
    return true;
}

} // namespace

bool EncodePictureTo(const DrawSurface &picture, std::FILE *file, const PageWriterSettings &settings)
{
    cairo_surface_t *surface = picture.CairoSurface();
    if (!surface || !file)
        return false;
    cairo_surface_flush(surface);
    const uint8_t *pixels = cairo_image_surface_get_data(surface);
    if (!pixels)
        return false;

    ErrorJump error{};
    jpeg_compress_struct codec{};
    codec.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = Silent;
    const BitmapInfoHeader *header = picture.Header();
    const int32_t pelsPerMeter = header ? header->biXPelsPerMeter : 0;
    const PixelRows rows{pixels, size_t(cairo_image_surface_get_stride(surface)), JDIMENSION(picture.GetWidth()),
                         JDIMENSION(picture.GetHeight()),
                         UINT16(pelsPerMeter > 0 && pelsPerMeter / 100 <= 0xFFFF ? pelsPerMeter / 100 : 0)};
    const bool compressed = Compress(codec, error, file, rows, settings.grayscale, settings.jpegQuality);
    jpeg_destroy_compress(&codec);
    return compressed && std::fflush(file) == 0 && !std::ferror(file);
}

namespace {

// Writes a picture file through `write`, never through a link planted at
// the picture's name; a file not written whole is removed, so that no half
// picture is left behind.
template <class Write>
bool WritePictureFile(const std::string &jpegPath, const Write &write)
{
    FilePtr file = OpenOutputStream(jpegPath, OutputMode::Replace);
    if (!file)
        return false;
    const bool written = write(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed)
        return true;
    ::unlink(jpegPath.c_str());
    return false;
}

} // namespace

bool EncodePicture(const DrawSurface &picture, const std::string &jpegPath, const PageWriterSettings &settings)
{
    return WritePictureFile(jpegPath, [&](FILE *file) {
        std::setvbuf(file, nullptr, _IOFBF, kWriteBuffer);
        return EncodePictureTo(picture, file, settings);
    });
}

std::vector<uint8_t> EncodePictureBytes(const DrawSurface &picture, const PageWriterSettings &settings)
{
    char *buffer = nullptr;
    size_t size = 0;
    FilePtr stream(open_memstream(&buffer, &size));
    if (!stream)
        return {};
    const bool encoded = EncodePictureTo(picture, stream.get(), settings);
    const bool closed = std::fclose(stream.release()) == 0; // sets buffer and size
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!encoded || !closed || !buffer)
        return {};
    return std::vector<uint8_t>(buffer, buffer + size);
}

bool WritePictureBytes(std::span<const uint8_t> bytes, const std::string &jpegPath)
{
    return WritePictureFile(jpegPath, [&](FILE *file) { return WriteAll(file, bytes.data(), bytes.size()); });
}

} // namespace lumora
