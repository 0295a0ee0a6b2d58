#pragma once
// The pieces of text output that decide what a character becomes, kept apart
// from the device so that each rule can be checked on its own: whether a font
// is matched, the face name and style taken from a PDF font name, the
// character set, the baseline angle and height from the font matrix, the
// UTF-16 text and the marked-content stack that can turn text vertical.
#include "device/DeviceMath.h"

#include <CharTypes.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Dict;
class GfxFont;
class XRef;

namespace lumora {

// ---- Marked content

// What the vertical-writing rule needs of one begin-marked-content operator.
struct MarkedContentEntry {
    std::string tag;
    bool hasProperties = false; // the operator came with an inline properties dictionary
    bool verticalIsOne = false; // ... whose /Vertical is the integer 1
};

// The open marked-content sections, outermost first. Sections left open by
// one page stay open for the pages after it: the library reports the begin
// and end operators, not the content stream they belong to (and it drops an
// end operator that closes nothing of its own page, so such a section stays
// open until the stack is cleared).
class MarkedContentStack {
public:
    void Begin(const char *tag, Dict *properties);
    // Closes the innermost section; nothing happens when none is open.
    void End();
    // True when an open section is tagged PointText with /Vertical 1.
    bool InVerticalPointText() const { return verticalPointTexts_ > 0; }
    std::size_t Depth() const { return entries_.size(); }
    void Clear()
    {
        entries_.clear();
        verticalPointTexts_ = 0;
    }

private:
    std::vector<MarkedContentEntry> entries_;
    // How many of the entries are vertical point text: every character
    // asks, and sections open and close far less often.
    std::size_t verticalPointTexts_ = 0;
};

// ---- Fonts

// A font is matched unless it is missing or composite (CID-keyed): this
// system has no table of display fonts for character collections.
bool IsMatchedFont(const GfxFont *font);

// The face name used when there is no font, and the longest font name kept.
inline constexpr const char *kFallbackFace = "Courier";
inline constexpr std::size_t kFaceNameLimit = 199;

struct FaceStyle {
    std::string face = kFallbackFace;
    bool bold = false;
    bool italic = false;
};

// Cuts the style suffixes (italic first, then bold), then the subset prefix,
// from a PDF font name, and replaces two Mac Chinese families by their
// Windows counterparts. The suffixes go first so that "ABCDEF+Arial,Bold"
// loses ",Bold" even though the prefix is part of what is searched.
// A suffix found sets the flag; flags already set stay set.
FaceStyle FaceFromFontName(std::string_view name, FaceStyle style = {});

// The face and style of a font: its name through FaceFromFontName, with
// italic and bold first taken from the descriptor's Italic and ForceBold
// flags. Without a font: Courier, regular.
FaceStyle FaceOfFont(const GfxFont *font);

// The Windows character set a writer stored as /WinCharSet in the
// descendant CIDFont of a composite font; 1 (the default set) for simple
// fonts, without the entry, or when the font dictionary cannot be read.
int32_t FontCharSet(const GfxFont *font, XRef *xref);

// ---- Font matrix

// The font transformation into device space: text matrix times CTM times the
// font size. A vector (a, b) maps to (a·m11 + b·m21, a·m12 + b·m22).
struct FontMatrix {
    double m11 = 0;
    double m12 = 0;
    double m21 = 0;
    double m22 = 0;
};

// Baseline angle in degrees, counter-clockwise on the page; 0 for a
// degenerate or non-finite matrix.
double BaselineAngle(const FontMatrix &m);
// Font height in device pixels: the length the matrix gives to the text
// space's vertical unit, at least 1 before the division by 1000.
int32_t FontHeight(const FontMatrix &m);
// True when the transformed axes are not at a right angle: slanted text.
bool IsSheared(const FontMatrix &m);

// What a run takes from its font matrix. The characters of a line share
// one matrix, so the device keeps the last one's (RunGeometry::For).
struct RunGeometry {
    FontMatrix matrix;
    double angle = 0;
    int32_t height = 0;
    bool sheared = false;
    // Made by Of from a finite matrix; no other may stand in for a later one.
    bool reusable = false;

    static RunGeometry Of(const FontMatrix &m);
    // The same finite matrix, bit for bit (so that -0 and 0, which give
    // different angles, are told apart and a NaN never matches).
    bool IsFor(const FontMatrix &m) const
    {
        return reusable && SameBits(matrix.m11, m.m11) && SameBits(matrix.m12, m.m12) && SameBits(matrix.m21, m.m21) &&
               SameBits(matrix.m22, m.m22);
    }

private:
    static bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
};

// ---- Characters

// One device position per character.
struct CharacterPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t advance = 0;
};

// The character's device position and advance from the user-space origin
// (x, y), the vertical origin offset and the displacement, through the CTM.
// A matched font rounds the position and the advance, an unmatched one
// truncates them.
// Inline, as there is one per character drawn.
inline CharacterPlacement PlaceCharacter(const double ctm[6], double x, double y, double dx, double dy, double originX,
                                         double originY, bool matched)
{
    const double ux = x - originX;
    const double uy = y - originY;
    const double deviceX = ctm[0] * ux + ctm[2] * uy + ctm[4];
    const double deviceY = ctm[1] * ux + ctm[3] * uy + ctm[5];
    const double deviceDx = ctm[0] * dx + ctm[2] * dy;

    CharacterPlacement placement;
    placement.x = matched ? Round(deviceX) : Truncate(deviceX);
    placement.y = matched ? Round(deviceY) : Truncate(deviceY);
    // The advance rounds as the position does: truncated, the gap it leaves
    // to the next character grew by up to a pixel, and a kerned pair within
    // a word ("memb" "er") passed for two words.
    placement.advance = matched ? Round(deviceDx) : Truncate(deviceDx);
    return placement;
}

// UTF-16 units of Unicode values: one unit each, a surrogate pair above
// U+FFFF, U+FFFD for values that are no Unicode scalar. They replace what
// units held, so that a buffer kept from character to character is not
// allocated anew for each.
void Utf16FromUnicode(const Unicode *values, int count, std::vector<uint16_t> &units);

// Whether a character of the font that has no Unicode value is written as
// its code, so that no text is lost: in an unmatched font (or none) without a
// ToUnicode map of its own. A ToUnicode map that gives a code no text says the
// glyph carries none (shaped scripts and ligatures put the text of several
// glyphs on one of them), and the code is a glyph number, not a character.
bool CodeStandsInForText(const GfxFont *font, bool matched);

// The text a character is drawn with: its Unicode values (possibly none), or,
// when there are none and codeStandsIn, the character code's low 16 bits.
// Into units, as Utf16FromUnicode.
inline void CharacterText(bool codeStandsIn, CharCode code, const Unicode *values, int count,
                          std::vector<uint16_t> &units)
{
    // The character a page mostly has, one value of the basic plane, goes
    // without a call: there is one per character drawn.
    if (count == 1 && values && values[0] <= 0xFFFF) {
        units.clear();
        units.push_back(static_cast<uint16_t>(values[0]));
    } else if (codeStandsIn && (!values || count <= 0)) {
        units.assign(1, static_cast<uint16_t>(code & 0xFFFF));
    } else {
        Utf16FromUnicode(values, count, units);
    }
}

// Rendering modes 3 (invisible) and 7 (clip only) draw nothing.
inline bool IsInvisibleRenderMode(int mode) { return mode == 3 || mode == 7; }

} // namespace lumora
