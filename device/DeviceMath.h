#pragma once
// The conversions from the library's doubles to device integers and colour
// values that the whole device shares.
#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

// Device coordinates are kept within this bound, so that a hostile page with
// huge, infinite or NaN values never overflows an integer conversion or the
// arithmetic on the results (differences and sums stay within 32 bits).
inline constexpr double kCoordinateLimit = 1 << 28;

inline double ClampCoordinate(double value)
{
    if (std::isnan(value))
        return 0;
    // Plain comparisons, which the compiler inlines: fmin and fmax are calls
    // into the maths library for the NaN their comparison would get wrong,
    // and there is none left here.
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Drops the fraction toward zero.
inline int32_t Truncate(double value) { return static_cast<int32_t>(ClampCoordinate(value)); }

// Adds 0.5, then drops the fraction toward zero: 2.5 -> 3, -0.2 -> 0, -0.7 -> 0.
inline int32_t Round(double value) { return Truncate(ClampCoordinate(value) + 0.5); }

// One colour component 0..1 (the library's fixed point) as a byte:
// 1.0 -> 255, 0.5 -> 127.
inline uint32_t ComponentByte(GfxColorComp component)
{
    double value = colToDbl(component);
    if (!(value > 0))
        value = 0;
    if (value > 1)
        value = 1;
    return (static_cast<uint32_t>(value * 65535.0) >> 8) & 0xFF;
}

// The colour value 0x00BBGGRR of an RGB colour.
inline uint32_t ColourFromRgb(const GfxRGB &rgb)
{
    return ComponentByte(rgb.r) | ComponentByte(rgb.g) << 8 | ComponentByte(rgb.b) << 16;
}

// A colour laid on at an opacity below 1 shows mixed with what is beneath.
// A page's blocks hold no opacity, so it is mixed with the paper's white,
// which is what a page mostly has beneath: a half transparent bar came out
// in its full colour. Opacity 0 keeps the colour (what is drawn at all at
// that opacity is decided where it is drawn).
inline uint32_t OverPaper(uint32_t colour, double opacity)
{
    if (!(opacity > 0 && opacity < 1))
        return colour;
    const auto mix = [opacity](uint32_t component) {
        return uint32_t(255.0 - (255.0 - double(component)) * opacity + 0.5);
    };
    return mix(colour & 0xFF) | mix((colour >> 8) & 0xFF) << 8 | mix((colour >> 16) & 0xFF) << 16;
}

// OverPaper(ColourFromRgb(rgb), opacity) for the colour asked for last,
// kept: a page's characters come one at a time, mostly in the colour of the
// one before.
class KeptColour {
public:
    uint32_t Of(const GfxRGB &rgb, double opacity)
    {
        if (!known_ || rgb.r != rgb_.r || rgb.g != rgb_.g || rgb.b != rgb_.b || opacity != opacity_) {
            rgb_ = rgb;
            opacity_ = opacity;
            colour_ = OverPaper(ColourFromRgb(rgb), opacity);
            known_ = true;
        }
        return colour_;
    }

private:
    GfxRGB rgb_{};
    double opacity_ = 0;
    uint32_t colour_ = 0;
    bool known_ = false;
};

// The state's current fill and stroke colours as colour values, at the
// state's opacity.
inline uint32_t FillColour(GfxState &state)
{
    GfxRGB rgb;
    state.getFillRGB(&rgb);
    return OverPaper(ColourFromRgb(rgb), state.getFillOpacity());
}

inline uint32_t StrokeColour(GfxState &state)
{
    GfxRGB rgb;
    state.getStrokeRGB(&rgb);
    return OverPaper(ColourFromRgb(rgb), state.getStrokeOpacity());
}

inline uint32_t FillColour(GfxState &state, KeptColour &kept)
{
    GfxRGB rgb;
    state.getFillRGB(&rgb);
    return kept.Of(rgb, state.getFillOpacity());
}

} // namespace lumora
