/*
 * Helpers that encode a byte buffer of gray or RGB samples to JPEG in memory and decode JPEG bytes
 * back into samples, plus a few header facts, using libjpeg. Errors from the library jump back via
 * longjmp to a setjmp inside Compress or Decompress, so that each one returns false instead of
 * exiting. The public functions own the codec structs and destroy them whether the work succeeded
 * or not. Decoding also walks the raw segments to find the frame marker and decide whether the
 * file is baseline.
 */
#include "support/JpegFiles.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace lumora::test {

namespace {

struct ErrorJump {
    // manager must stay the first member: JumpBack casts codec->err, which points at manager, back
    // to the whole ErrorJump.
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

[[noreturn]] void JumpBack(j_common_ptr codec) { std::longjmp(reinterpret_cast<ErrorJump *>(codec->err)->resume, 1); }
void Silent(j_common_ptr, int) {}

void UseErrorJump(jpeg_error_mgr *&err, ErrorJump &error)
{
    err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = Silent;
}

bool Compress(jpeg_compress_struct &codec, ErrorJump &error, int width, int height, const std::string &pixels,
              int components, unsigned char **out, unsigned long *size)
{
    // A non-zero return means error_exit jumped here, and the partly built codec is left for the
    // caller to destroy.
    if (setjmp(error.resume))
        return false;
    jpeg_create_compress(&codec);
    jpeg_mem_dest(&codec, out, size);
    codec.image_width = JDIMENSION(width);
    codec.image_height = JDIMENSION(height);
    codec.input_components = components;
    codec.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 90, TRUE);
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        // Each row starts width * components bytes after the last. For example, a width of 4 with
        // RGB gives rows 12 bytes apart.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(pixels.data())) +
                       size_t(codec.next_scanline) * size_t(width) * size_t(components);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    return true;
}

bool Decompress(jpeg_decompress_struct &codec, ErrorJump &error, const std::string &bytes, DecodedJpeg &decoded)
{
    if (setjmp(error.resume))
        return false;
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    // A header that is not OK ends decoding. DecodeJpeg still destroys the codec.
    if (jpeg_read_header(&codec, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_start_decompress(&codec);
    decoded.width = int(codec.output_width);
    decoded.height = int(codec.output_height);
    decoded.components = codec.output_components;
    decoded.lumaSampling = codec.comp_info[0].h_samp_factor;
    decoded.firstQuantValue = codec.quant_tbl_ptrs[0] ? codec.quant_tbl_ptrs[0]->quantval[0] : 0;
    const size_t rowSize = size_t(decoded.width) * size_t(decoded.components);
    decoded.samples.assign(rowSize * size_t(decoded.height), '\0');
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(decoded.samples.data()) + size_t(codec.output_scanline) * rowSize;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    return true;
}

// The frame marker, walking the segments from the start of the image: 0xC0
// for baseline, 0xC1 for extended sequential, 0xC2 for progressive.
int FrameMarker(const std::string &bytes)
{
    // Starting at 2 skips the two-byte start-of-image marker.
    size_t at = 2;
    while (at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF) {
        const int marker = uint8_t(bytes[at + 1]);
        // C4, C8 and CC lie in this range but are not frame markers, so they are skipped.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        // The length is a big-endian 16-bit value that counts its own two bytes. For example, FF
        // E0 00 10 moves the position on by 2 + 16 = 18.
        at += 2 + (size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]));
    }
    return 0;
}

} // namespace

std::string EncodeJpeg(int width, int height, const std::string &pixels, int components)
{
    // A pixel buffer whose size is not exactly width * height * components gives the empty string.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * size_t(components))
        return {};
    ErrorJump error{};
    jpeg_compress_struct codec{};
    UseErrorJump(codec.err, error);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const bool compressed = Compress(codec, error, width, height, pixels, components, &out, &size);
    jpeg_destroy_compress(&codec);
    std::string bytes = compressed && out ? std::string(reinterpret_cast<const char *>(out), size) : std::string();
    // The output buffer is allocated by the library and freed here after copying, whether or not
    // compression succeeded.
    std::free(out);
    return bytes;
}

std::optional<DecodedJpeg> DecodeJpeg(const std::string &bytes)
{
    ErrorJump error{};
    jpeg_decompress_struct codec{};
    UseErrorJump(codec.err, error);
    DecodedJpeg decoded;
    const bool decompressed = Decompress(codec, error, bytes, decoded);
    jpeg_destroy_decompress(&codec);
    if (!decompressed)
        return std::nullopt;
    decoded.baseline = FrameMarker(bytes) == 0xC0;
    return decoded;
}

std::array<int, 3> DecodedJpeg::At(int x, int y) const
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * size_t(components);
    // Callers must keep x and y within width and height. A grayscale sample is repeated into all
    // three channels.
    if (components == 1)
        return {uint8_t(samples[at]), uint8_t(samples[at]), uint8_t(samples[at])};
    return {uint8_t(samples[at]), uint8_t(samples[at + 1]), uint8_t(samples[at + 2])};
}

} // namespace lumora::test
