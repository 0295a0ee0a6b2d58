#pragma once
// A text run as DrawSurface::TextOut takes it, and the arithmetic that
// decides where and how its font is made: vertical writing, the escapement.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The working buffer the font name is mapped in holds this many bytes with
// its terminator.
inline constexpr std::size_t kFontNameBufferSize = 260;

// True for the units that vertical writing draws with the sideways glyph:
// ideographic comma, full stop, brackets and marks (U+3001 to U+300F), the
// prolonged sound mark (U+30FC) and the full- and half-width forms
// (U+FF00 to U+FFFF).
bool NeedsVerticalGlyph(uint16_t unit);

// Moves the origin of a vertical run that is drawn with the sideways face
// so that the turned glyph lands in the character's cell; angle in whole
// degrees counter-clockwise.
void AdjustVerticalOrigin(int32_t advance, int32_t height, int32_t angle, int32_t &x, int32_t &y);

// The baseline angle as whole degrees: the integer part of angle + 0.5; a
// NaN angle counts as 0 and angles beyond the 32-bit range are clamped.
int32_t RunAngle(double angle);

// The escapement in tenths of a degree, 0 to 3599, for a run at the whole
// angle in the face: a sideways face ("@" and a name) starts at 2700.
int32_t RunEscapement(int32_t angle, std::string_view face);
int32_t RunEscapement(int32_t angle, bool sidewaysFace);

// One text run as DrawSurface::TextOut takes it: count UTF-16 units at
// (x, y) in the face the font name maps to. The angle is in degrees
// counter-clockwise; the stroke colour counts only in the rendering modes
// that stroke (RenderModeStrokes). Handed over as one record: a captured
// page has a run per character, and passing fourteen arguments cost more
// than much of what is done with them.
struct TextRun {
    int32_t x = 0;
    int32_t y = 0;
    const uint16_t *text = nullptr;
    int32_t count = 0;
    const char *fontName = nullptr;
    int32_t advance = 0;
    int32_t height = 0;
    int32_t bold = 0;
    int32_t italic = 0;
    uint32_t fillColour = 0;
    uint32_t strokeColour = 0;
    int32_t renderMode = 0;
    double angle = 0;
    int32_t vertical = 0;
};

// Whether a run in the PDF text rendering mode outlines its glyphs in the
// stroke colour: modes 1, 2, 5 and 6. The others never look at it.
inline bool RenderModeStrokes(int32_t renderMode)
{
    return renderMode == 1 || renderMode == 2 || renderMode == 5 || renderMode == 6;
}

// What a font name came to for the last horizontal run a surface recorded.
// Working it out takes the name mapping, a font match and several copies of
// the names, while a page's characters come one at a time and mostly in the
// font of the one before; so the answer is kept for as long as the mapping's
// generation is the same.
struct RecordedRunFace {
    // What the answer depends on.
    std::string fontName;
    bool bold = false;
    bool italic = false;
    uint8_t charSet = 0;
    uint64_t mappingGeneration = 0;
    // The answer: the style the table adds to the mapped face, whether that
    // face is a sideways one, and the face the run is recorded in (none:
    // no font could be made, the run is dropped).
    bool tableBold = false;
    bool tableItalic = false;
    bool sideways = false;
    std::optional<std::string> face;

    // Whether the answer stands for a run of that font name, style and
    // character set under the mapping's generation; the name, the longest
    // to compare, last.
    bool IsFor(const char *name, bool runBold, bool runItalic, uint8_t runCharSet, uint64_t generation) const
    {
        return mappingGeneration == generation && bold == runBold && italic == runItalic && charSet == runCharSet &&
               fontName == name;
    }
};

} // namespace lumora
