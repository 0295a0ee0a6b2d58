#pragma once
// Stored colours are 0x00BBGGRR, red in the low byte.
#include <QColor>

#include <cstdint>

namespace lumora::gui {

inline QColor FromColorRef(std::uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline std::uint32_t ToColorRef(const QColor &colour)
{
    return std::uint32_t(colour.red()) | std::uint32_t(colour.green()) << 8 | std::uint32_t(colour.blue()) << 16;
}

} // namespace lumora::gui
