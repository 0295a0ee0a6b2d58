// Text: font selection and one text run per character.
#include "device/TextOutput.h"

#include "device/DeviceMath.h"
#include "device/PageOutputDev.h"

#include <Error.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <XRef.h>

#include <cmath>

namespace lumora {

// ---- Marked content

namespace {

// All three must hold: an inline properties dictionary, the tag exactly PointText, and /Vertical
// the integer 1.
bool IsVerticalPointText(const MarkedContentEntry &entry)
{
    return entry.hasProperties && entry.tag == "PointText" && entry.verticalIsOne;
}

} // namespace

void MarkedContentStack::Begin(const char *tag, Dict *properties)
{
    MarkedContentEntry entry;
    // A null tag becomes empty, so it never counts as PointText.
    entry.tag = tag ? tag : "";
    entry.hasProperties = properties != nullptr;
    if (properties) {
        const Object vertical = properties->lookup("Vertical");
        // Only an integer counts; a real 1.0 leaves verticalIsOne false.
        entry.verticalIsOne = vertical.isInt() && vertical.getInt() == 1;
    }
    // The count is kept as sections open, so InVerticalPointText needs no scan of the stack.
    if (IsVerticalPointText(entry))
        ++verticalPointTexts_;
    entries_.push_back(std::move(entry));
}

void MarkedContentStack::End()
{
    // An End with no open section is ignored, so the count cannot drop below zero.
    if (entries_.empty())
        return;
    // The same test runs on the flags stored at Begin, so each decrement matches the increment
    // made for that entry.
    if (IsVerticalPointText(entries_.back()))
        --verticalPointTexts_;
    entries_.pop_back();
}

// ---- Fonts

bool IsMatchedFont(const GfxFont *font) { return font && !font->isCIDFont(); }

namespace {

// Cuts the name at the first of the markers found (tried in order).
bool CutAtFirstOf(std::string &name, std::initializer_list<std::string_view> markers)
{
    // The first marker found wins, and the name is cut from it to the end. Example:
    // "Arial,BoldItalic" finds no ",Italic" or "-Italic" but finds "Italic", which leaves
    // "Arial,Bold".
    for (std::string_view marker : markers) {
        const std::size_t at = name.find(marker);
        if (at != std::string::npos) {
            name.erase(at);
            return true;
        }
    }
    return false;
}

void DropSubsetPrefix(std::string &name)
{
    // Everything up to and including the first '+' goes: "XYZABC+Times" becomes "Times".
    const std::size_t plus = name.find('+');
    if (plus != std::string::npos)
        name.erase(0, plus + 1);
}

// Mac Chinese families that Windows has under other names.
void SubstituteChineseFamily(std::string &name)
{
    // The whole name is replaced, not only the part that matched.
    if (name.find("STHeiti") != std::string::npos)
        name = "SimHei";
    if (name.find("STSong") != std::string::npos)
        name = "SimSun";
}

} // namespace

FaceStyle FaceFromFontName(std::string_view name, FaceStyle style)
{
    // The name is cut to kFaceNameLimit characters first, so a marker beyond that point is never
    // found.
    std::string face(name.substr(0, kFaceNameLimit));
    // PostScript names say Oblique where others say Italic
    // (Helvetica-BoldOblique, Courier-Oblique).
    if (CutAtFirstOf(face, {",Italic", "-Italic", "Italic", "-Oblique", "Oblique"}))
        style.italic = true;
    // Example: "Helvetica-BoldOblique" loses "Oblique" in the italic pass, which leaves
    // "Helvetica-Bold", and then loses "-Bold" here. "-Black" also counts as bold.
    if (CutAtFirstOf(face, {",Bold", "-Bold", "Bold", "-Black"}))
        style.bold = true;
    DropSubsetPrefix(face);
    SubstituteChineseFamily(face);
    style.face = std::move(face);
    return style;
}

FaceStyle FaceOfFont(const GfxFont *font)
{
    FaceStyle style;
    if (!font)
        return style;
    // Flags come from the font first, and the name can only add to them.
    style.italic = (font->getFlags() & fontItalic) != 0;
    style.bold = (font->getFlags() & fontBold) != 0;
    // A font without a name keeps the fallback face along with its flags.
    if (!font->getName())
        return style;
    return FaceFromFontName(*font->getName(), style);
}

namespace {

// Generations above this are the library's made-up references for fonts
// written directly in a resource dictionary; they name no object.
inline constexpr int kLargestGeneration = 65535;

Object FetchFontDictionary(const GfxFont &font, XRef &xref)
{
    const Ref id = *font.getID();
    // A negative number or a generation out of range is not fetched, and the caller falls back to
    // the default set.
    if (id.num < 0 || id.gen < 0 || id.gen > kLargestGeneration)
        return Object(objNull);
    return xref.fetch(id);
}

} // namespace

int32_t FontCharSet(const GfxFont *font, XRef *xref)
{
    // Only composite fonts are looked up, and a missing xref gives the default.
    if (!font || !font->isCIDFont() || !xref)
        return kDefaultCharSet;
    const Object fontDict = FetchFontDictionary(*font, *xref);
    // Only a Type0 dictionary has the descendant to read.
    if (!fontDict.isDict() || !fontDict.dictLookup("Subtype").isName("Type0"))
        return kDefaultCharSet;
    const Object descendants = fontDict.dictLookup("DescendantFonts");
    // Only the first descendant font is consulted.
    if (!descendants.isArray() || descendants.arrayGetLength() < 1)
        return kDefaultCharSet;
    const Object cidFont = descendants.arrayGet(0);
    if (!cidFont.isDict())
        return kDefaultCharSet;
    const Object charSet = cidFont.dictLookup("WinCharSet");
    return charSet.isInt() ? charSet.getInt() : kDefaultCharSet;
}

// ---- Font matrix

namespace {

inline constexpr double kDegreesPerRadian = 57.295779;
// Components below this are taken as zero in the angle and height tests.
inline constexpr double kNegligible = 0.000001;

bool IsFinite(const FontMatrix &m)
{
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22);
}

// atan2 that calls a vector of two negligible components direction 0.
double Direction(double y, double x)
{
    if (std::fabs(y) < kNegligible && std::fabs(x) < kNegligible)
        return 0;
    return std::atan2(y, x);
}

} // namespace

double BaselineAngle(const FontMatrix &m)
{
    if (!IsFinite(m))
        return 0;
    // When the baseline vector is all but zero there is no direction, so the angle is 0.
    if (std::fabs(m.m11) < kNegligible && std::fabs(m.m12) < kNegligible)
        return 0;
    // Example: m11 = 0, m12 = -10 gives atan2(10, 0), which is 90 degrees.
    return std::atan2(-m.m12, m.m11) * kDegreesPerRadian;
}

int32_t FontHeight(const FontMatrix &m)
{
    // The length of the image of (0, 1000), taken in single precision.
    const float x = static_cast<float>(1000 * m.m21);
    // Example: m21 = 0, m22 = 12 gives y = 12000 and a length of 12000, so the height is 12000 /
    // 1000 = 12.
    const float y = static_cast<float>(1000 * m.m22);
    double length = 1;
    if (std::fabs(x) >= kNegligible || std::fabs(y) >= kNegligible) {
        const float squared = x * x + y * y;
        length = std::sqrt(static_cast<double>(squared));
        // A length under 1, such as 0.5 from m22 = 0.0005, is raised to 1, which gives 0.001
        // before truncation.
        if (!(length >= 1)) // also for NaN
            length = 1;
    }
    return Truncate(length / 1000);
}

bool IsSheared(const FontMatrix &m)
{
    if (!IsFinite(m))
        return false;
    // When both cross terms are tiny the axes are taken as unslanted without any atan2 call; this
    // threshold is looser than kNegligible.
    if (std::fabs(m.m12) < 0.0001 && std::fabs(m.m21) < 0.0001)
        return false;
    // The directions the matrix gives to the x and y axes of text space.
    double xAxis = Direction(m.m12, m.m11);
    const double yAxis = Direction(m.m22, m.m21);
    // Both lie within [-pi, pi], so one turn is enough.
    if (xAxis < yAxis)
        xAxis += 6.28318530718;
    // Example: m11 = 10, m12 = 0, m21 = 3, m22 = -10 puts the y axis at about -1.28 and the x axis
    // at 0. The gap of about 1.28 is not a quarter turn, so the text counts as sheared.
    return std::fabs(xAxis - yAxis - 1.5707963268) >= kNegligible;
}

RunGeometry RunGeometry::Of(const FontMatrix &m)
{
    RunGeometry geometry;
    geometry.matrix = m;
    geometry.angle = BaselineAngle(m);
    geometry.height = FontHeight(m);
    geometry.sheared = IsSheared(m);
    // Only a finite matrix may be reused, so a NaN matrix is worked out again for each character.
    geometry.reusable = IsFinite(m);
    return geometry;
}

// ---- Characters

void Utf16FromUnicode(const Unicode *values, int count, std::vector<uint16_t> &units)
{
    units.clear();
    if (!values || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        const Unicode value = values[i];
        // Values up to 0xFFFF pass as a single unit, unchanged.
        if (value <= 0xFFFF) {
            units.push_back(static_cast<uint16_t>(value));
        } else if (value <= 0x10FFFF) {
            const Unicode offset = value - 0x10000;
            // Example: U+1F600 has offset 0xF600, which gives the units 0xD83D and 0xDE00.
            units.push_back(static_cast<uint16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            // Values above U+10FFFF become U+FFFD.
            units.push_back(0xFFFD);
        }
    }
}

// The code stands in only for an unmatched font, or none, without a ToUnicode map.
bool CodeStandsInForText(const GfxFont *font, bool matched) { return !matched && !(font && font->hasToUnicodeCMap()); }

// ---- The device's text callbacks

namespace {

FontMatrix StateFontMatrix(const GfxState &state)
{
    FontMatrix m;
    state.getFontTransMat(&m.m11, &m.m12, &m.m21, &m.m22);
    return m;
}

void ReportUnmatchedFont(const GfxCIDFont &font)
{
    const GooString *collection = font.getCollection();
    if (collection)
        error(errSyntaxWarning, -1, "Couldn't find a font for the '{0:t}' character collection", collection);
}

} // namespace

const PageOutputDev::FontRunStyle &PageOutputDev::NewRunStyle(const std::shared_ptr<GfxFont> &font)
{
    // runStyle_ is a single member, so a reference returned earlier sees the next call's values.
    runStyle_.font = font;
    runStyle_.style = FaceOfFont(font.get());
    // The character set lookup needs xref_, and without it the default is used.
    runStyle_.charSet = FontCharSet(font.get(), xref_);
    runStyle_.verticalMode = font && font->getWMode() == 1;
    return runStyle_;
}

void PageOutputDev::updateFont(GfxState *state)
{
    currentFont_ = state ? state->getFont().get() : nullptr;
    fontMatched_ = IsMatchedFont(currentFont_);
    // Both flags are worked out once per font change and then read for every character.
    codeStandsIn_ = CodeStandsInForText(currentFont_, fontMatched_);
    if (!currentFont_)
        return;
    // The Type 3 warning is given only once, as long as type3Reported_ stays set.
    if (currentFont_->getType() == fontType3 && !type3Reported_) {
        type3Reported_ = true;
        error(errSyntaxWarning, -1, "This document uses Type 3 fonts - some text may not be correctly displayed");
    }
    // Composite fonts are reported on every font update that has a collection name.
    if (currentFont_->isCIDFont())
        ReportUnmatchedFont(static_cast<const GfxCIDFont &>(*currentFont_));
}

void PageOutputDev::drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                             CharCode code, int nBytes, const Unicode *u, int uLen)
{
    // Invisible modes return before any placement work is done.
    if (!state || IsInvisibleRenderMode(state->getRender()))
        return;
    // fontMatched_ decides whether the position and advance are rounded or truncated.
    const CharacterPlacement placement = PlaceCharacter(state->getCTM(), x, y, dx, dy, originX, originY, fontMatched_);
    // The off-page check comes before text conversion, so a dropped character costs no conversion.
    if (DroppedFromCapture(*state, placement))
        return;
    // characterText_ is a member buffer reused from character to character.
    CharacterText(codeStandsIn_, code, u, uLen, characterText_);
    EmitText(*state, placement, characterText_);
}

// A captured page drops a horizontal run whose origin lies off the page
// (vertical writing moves the origin first), and a page may hold thousands
// of such characters (lines running off its edge): that is told before the
// run is made. A traced surface still lists each run it is given.
bool PageOutputDev::DroppedFromCapture(GfxState &state, const CharacterPlacement &placement)
{
    const DrawSurface &surface = surface_;
    // A character is dropped only for a captured, untraced surface whose area does not contain the
    // point.
    if (!surface.CapturedPage() || surface.Traced() || surface.Contains(placement.x, placement.y))
        return false;
    // Vertical runs are kept, because their origin is moved before the surface decides.
    return !WritesVertically(RunStyleOf(state.getFont()));
}

// Vertical writing: the font's writing mode, or a marked-content section
// that turns its text.
bool PageOutputDev::WritesVertically(const FontRunStyle &font) const
{
    // The font's vertical mode counts only when a font is present.
    return (font.font && font.verticalMode) || markedContent_.InVerticalPointText();
}

void PageOutputDev::EmitText(GfxState &state, const CharacterPlacement &placement, const std::vector<uint16_t> &text)
{
    const int renderMode = state.getRender();
    // EmitText repeats the render-mode test so that the rule holds on its own, not only after
    // drawChar.
    if (IsInvisibleRenderMode(renderMode))
        return;

    DrawSurface &surface = surface_;
    const FontRunStyle &font = RunStyleOf(state.getFont());
    if (font.font)
        surface.SetCharSet(font.charSet);
    const bool vertical = WritesVertically(font);

    const FontMatrix matrix = StateFontMatrix(state);
    // The geometry is worked out again only when the matrix differs bit for bit.
    if (!runGeometry_.IsFor(matrix))
        runGeometry_ = RunGeometry::Of(matrix);
    const double angle = runGeometry_.angle;
    // Shear makes a run italic only when its angle is exactly 0; a rotated, slanted run is not
    // marked italic.
    const bool italic = font.style.italic || (angle == 0 && runGeometry_.sheared);

    TextRun run;
    run.x = placement.x;
    run.y = placement.y;
    // run.text points into text's buffer, which must stay unchanged until TextOut returns.
    run.text = text.data();
    run.count = static_cast<int32_t>(text.size());
    run.fontName = font.style.face.c_str();
    run.advance = placement.advance;
    run.height = runGeometry_.height;
    run.bold = font.style.bold;
    run.italic = italic;
    run.fillColour = FillColour(state, textFill_);
    // Only stroking render modes give a stroke colour; all others get 0.
    run.strokeColour = RenderModeStrokes(renderMode) ? StrokeColour(state) : 0;
    run.renderMode = renderMode;
    run.angle = angle;
    run.vertical = vertical;
    // The current clip applies only for the duration of the TextOut call.
    SurfaceClipScope scope(surface, currentClip_.get());
    surface.TextOut(run);
}

void PageOutputDev::beginMarkedContent(const char *name, Dict *properties) { markedContent_.Begin(name, properties); }

// The state is not used, and an end with nothing open changes nothing.
void PageOutputDev::endMarkedContent(GfxState *state) { markedContent_.End(); }

} // namespace lumora
