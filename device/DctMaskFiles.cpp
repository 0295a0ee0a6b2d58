/*
 * Writes the DCT-encoded bytes beneath a stencil mask's stream to a JPEG file. WriteJpegFile takes
 * the raw stream under the DCT filter, opens the output file and picks one of two copy loops.
 * CopyToEnd copies everything the stream yields. CopyToEndMarker instead passes each byte to a
 * JpegEndFinder and stops at the byte that completes the image, because inline data runs on into
 * the page content. JpegEndFinder is a byte-at-a-time state machine over markers, segment lengths
 * and entropy-coded data, and MarkerCode picks the state that follows a marker byte.
 */
#include "device/DctMaskFiles.h"

#include "common/OutputFile.h"

#include <Stream.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumora {

namespace {

constexpr uint8_t kMarkerStart = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

// Markers that stand alone, without a length and a segment.
bool IsStandalone(uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

bool CopyToEnd(Stream &raw, int fd)
{
    std::array<unsigned char, 4096> chunk;
    for (;;) {
        const int read = raw.doGetChars(int(chunk.size()), chunk.data());
        if (read > 0 && !WriteAll(fd, chunk.data(), size_t(read)))
            return false;
        // A read shorter than the chunk marks the end of the stream, and so does a zero or
        // negative result. A read of exactly the chunk size loops again, so a stream that ends on
        // a chunk boundary takes one more call that returns nothing.
        if (read < int(chunk.size()))
            return true;
    }
}

bool CopyToEndMarker(Stream &raw, int fd)
{
    JpegEndFinder finder;
    std::vector<uint8_t> pending;
    pending.reserve(4096);
    for (int c = raw.getChar(); c != EOF; c = raw.getChar()) {
        pending.push_back(uint8_t(c));
        const bool complete = finder.Feed(uint8_t(c));
        // Bytes are gathered and written in blocks of the reserved capacity, and clear keeps that
        // capacity. They are also written at once when the image completes, so nothing after the
        // end marker reaches the file.
        if (complete || pending.size() == pending.capacity()) {
            if (!WriteAll(fd, pending.data(), pending.size()))
                return false;
            pending.clear();
        }
        if (complete)
            return true;
    }
    // The stream ended before any end marker. What was gathered is still written, so truncated
    // data gives a truncated file rather than none.
    return WriteAll(fd, pending.data(), pending.size());
}

} // namespace

std::string JpegFileName(const std::string &root, int32_t counter)
{
    char number[16];
    // %03d pads to three digits but never cuts digits off: 7 gives root-007.jpg, and 1234 gives
    // root-1234.jpg.
    std::snprintf(number, sizeof number, "%03d", int(counter));
    return root + "-" + number + ".jpg";
}

bool JpegEndFinder::Feed(uint8_t byte)
{
    switch (state_) {
    case State::Start: state_ = byte == kMarkerStart ? State::StartMarker : State::Done; break;
    case State::StartMarker: state_ = byte == kStartOfImage ? State::Between : State::Done; break;
    case State::Between: state_ = byte == kMarkerStart ? State::Marker : State::Done; break;
    case State::Marker:
        if (byte != kMarkerStart) // more 0xFF bytes are fill
            return MarkerCode(byte);
        break;
    case State::LengthHigh:
        segmentLeft_ = byte << 8;
        state_ = State::LengthLow;
        break;
    case State::LengthLow:
        // The two length bytes count themselves, so 2 is taken off: a length of 0x0010 leaves 14
        // segment bytes. A length below 2 ends the walk as malformed.
        segmentLeft_ = (segmentLeft_ | byte) - 2;
        if (segmentLeft_ < 0)
            state_ = State::Done;
        else if (segmentLeft_ == 0)
            state_ = marker_ == kStartOfScan ? State::Entropy : State::Between;
        else
            state_ = State::Segment;
        break;
    case State::Segment:
        if (--segmentLeft_ == 0)
            state_ = marker_ == kStartOfScan ? State::Entropy : State::Between;
        break;
    case State::Entropy:
        if (byte == kMarkerStart)
            state_ = State::EntropyMarker;
        break;
    case State::EntropyMarker:
        // 0x00 is a stuffed 0xFF data byte, restart markers belong to the scan.
        if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7))
            state_ = State::Entropy;
        else if (byte != kMarkerStart)
            return MarkerCode(byte);
        break;
    case State::Done: break;
    }
    return state_ == State::Done;
}

bool JpegEndFinder::MarkerCode(uint8_t code)
{
    marker_ = code;
    if (code == kEndOfImage || code == kStartOfImage)
        state_ = State::Done; // a second start of image is no part of this one
    else if (IsStandalone(code))
        state_ = State::Between;
    else
        state_ = State::LengthHigh;
    return state_ == State::Done;
}

bool WriteJpegFile(const std::string &name, Stream &dctStream, bool inlineData)
{
    Stream *raw = dctStream.getNextStream();
    if (!raw)
        return false;
    UniqueFd file = OpenOutputFile(name, OutputMode::Replace);
    if (file.get() < 0)
        return false;
    // The raw stream is reset before reading and closed afterwards, whatever the copy's outcome.
    raw->reset();
    const bool copied = inlineData ? CopyToEndMarker(*raw, file.get()) : CopyToEnd(*raw, file.get());
    raw->close();
    // The file is closed even when the copy failed. The result is true only when both the copy and
    // the close succeeded.
    return file.Close() && copied;
}

} // namespace lumora
