// Text runs: one run of characters painted or recorded in a mapped face.
#include "surface/TextRun.h"
#include "common/AsciiText.h"

#include "surface/DrawSurface.h"
#include "surface/FontNameMapping.h"
#include "surface/PageBlocks.h"
#include "surface/PlatformFont.h"
#include "surface/TextEncoding.h"
#include "surface/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace lumora {

namespace {

constexpr uint16_t kLigatureFi = 0xFB01;
constexpr uint32_t kWhiteColour = 0x00FFFFFF;
// The approximation of pi the vertical placement has always used.
constexpr double kPi = 3.1415926535;

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

bool IsSidewaysFace(std::string_view face) { return face.size() >= 2 && face.front() == '@'; }

// The run's UTF-16 units; a lone "fi" ligature becomes the two letters,
// which every face has.
std::span<const uint16_t> RunUnits(const uint16_t *text, int32_t count)
{
    static constexpr uint16_t kFi[] = {u'f', u'i'};
    if (count == 1 && text[0] == kLigatureFi)
        return kFi;
    return {text, size_t(count)};
}

// The units as UTF-16 little-endian followed by one zero byte, the form a
// text block holds, into 2 * count + 1 bytes.
void WriteLittleEndianText(std::span<const uint16_t> units, uint8_t *bytes)
{
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = uint8_t(units[i]);
        bytes[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    bytes[units.size() * 2] = 0;
}

std::vector<uint8_t> LittleEndianText(std::span<const uint16_t> units)
{
    std::vector<uint8_t> bytes(units.size() * 2 + 1);
    WriteLittleEndianText(units, bytes.data());
    return bytes;
}

// The face the font name maps to, with the style the table gives it.
StyledFace MappedFace(FontNameMapping &mapping, const char *fontName)
{
    const std::string &mapped = mapping.Lookup(CutTextView(fontName, kFontNameBufferSize - 1));
    return StyledFace::Of(CutTextView(mapped, kFontNameBufferSize - 1));
}

// The face the run is drawn in: the mapped face with the style the table
// gives it, or for vertical writing the sideways variant when the first unit
// needs it (moving the origin).
StyledFace RunFace(FontNameMapping &mapping, const char *fontName, std::span<const uint16_t> units, int32_t vertical,
                   int32_t advance, int32_t height, int32_t angle, int32_t &x, int32_t &y)
{
    StyledFace styled = MappedFace(mapping, fontName);
    if (!vertical)
        return styled;
    std::string &face = styled.face;
    if (!face.empty() && face.front() == '@')
        face.erase(0, 1);
    if (NeedsVerticalGlyph(units.front())) {
        AdjustVerticalOrigin(advance, height, angle, x, y);
        face = CutText("@" + face, kFontNameBufferSize - 1);
    }
    return styled;
}

// The mapped face, else the default face; none when neither can be made.
std::optional<PlatformFont> MakeRunFont(FontNameMapping &mapping, FontDescription description)
{
    if (auto font = PlatformFont::Create(description, mapping.Faces()))
        return font;
    description.faceName = CutText(mapping.DefaultFace(), kFaceNameLength);
    return PlatformFont::Create(description, mapping.Faces());
}

// The face a run's font is made with; only the name, the style and the
// character set choose it, the size and angle do not.
FontDescription FaceDescription(std::string_view face, bool bold, bool italic, uint8_t charSet)
{
    FontDescription description;
    description.bold = bold;
    description.italic = italic;
    description.charSet = charSet;
    description.faceName = CutText(face, kFaceNameLength);
    return description;
}

struct RunRecord {
    int32_t x, y;
    std::span<const uint16_t> units;
    std::string_view face;
    int32_t advance, height, bold, italic, escapement;
    uint32_t colour;
};

void RecordRun(PageObject &page, const RunRecord &run)
{
    TextBlock *block = AppendTextRecord(page, run.units.size() * 2 + 1, run.face);
    if (!block)
        return;
    WriteLittleEndianText(run.units, block->text);
    block->x = run.x;
    block->y = run.y;
    block->count = int32_t(run.units.size());
    block->advance = run.advance;
    block->size = run.height;
    block->bold = run.bold;
    block->italic = run.italic;
    block->orientation = run.escapement;
    block->colour = run.colour;
    block->reserved = 0;
}

// Brush and pen of each PDF text rendering mode; none for the modes that
// paint nothing (invisible, clip only, unknown).
std::optional<TextPaint> PaintForRenderMode(int32_t renderMode, uint32_t fill, uint32_t stroke)
{
    using Brush = TextPaint::Brush;
    switch (renderMode) {
    case 0: return TextPaint::Filled(fill);
    case 1: return TextPaint{true, Brush::Solid, kWhiteColour, 1, stroke};
    case 2: return TextPaint{true, Brush::Solid, fill, 2, stroke};
    case 4: return TextPaint{true, Brush::HorizontalHatch, fill, 1, fill};
    case 5: return TextPaint{true, Brush::HorizontalHatch, kWhiteColour, 1, stroke};
    case 6: return TextPaint{true, Brush::HorizontalHatch, fill, 1, stroke};
    default: return std::nullopt;
    }
}

} // namespace

bool NeedsVerticalGlyph(uint16_t unit)
{
    return (unit >= 0x3001 && unit <= 0x300F) || unit == 0x30FC || unit >= 0xFF00;
}

void AdjustVerticalOrigin(int32_t advance, int32_t height, int32_t angle, int32_t &x, int32_t &y)
{
    const double r = angle * kPi / 180;
    x = TruncateToInt32(x - advance * std::sin(r));
    y = TruncateToInt32(y - height * std::cos(r));
    int32_t a = angle % 360;
    if (a < 0)
        a += 360;
    const int32_t h8 = height / 8;
    const int32_t w8 = advance / 8;
    int32_t dx = h8;
    int32_t dy = w8;
    if (a > 45 && a <= 135) {
        dy = -w8;
    } else if (a > 135 && a <= 315) {
        dx = -h8;
    }
    x = ClampToInt32(int64_t(x) + dx);
    y = ClampToInt32(int64_t(y) + dy);
}

int32_t RunAngle(double angle) { return TruncateToInt32(angle + 0.5); }

int32_t RunEscapement(int32_t angle, std::string_view face) { return RunEscapement(angle, IsSidewaysFace(face)); }

int32_t RunEscapement(int32_t angle, bool sidewaysFace)
{
    const int64_t base = sidewaysFace ? 2700 : 0;
    // The integer part toward zero, so a negative angle comes out one tenth
    // short of its exact value (-89 degrees gives 2711).
    auto escapement = int64_t(std::trunc(double(int64_t(angle) * 10 + base) + 0.5));
    // Reduced fully, so that even an absurd angle yields 0 to 3599.
    escapement %= 3600;
    if (escapement < 0)
        escapement += 3600;
    return int32_t(escapement);
}

void DrawSurface::TextOut(const TextRun &run)
{
    // Checked before the call: a captured page records a run per character,
    // and handing the arguments over costs even when nothing is traced.
    if (traceHook_) [[unlikely]]
        Trace(traceHook_, "TextOut(x=%d,y=%d,count=%d,font=%s,size=%d,mode=%d)\n", run.x, run.y, run.count,
              run.fontName ? run.fontName : "(null)", run.height, run.renderMode);
    if (!run.fontName || !run.text || run.count <= 0)
        return;
    if (capturedPage_ && !run.vertical) {
        RecordHorizontalRun(*capturedPage_, run);
        return;
    }
    TextOutInRunFont(run, RunUnits(run.text, run.count), RunAngle(run.angle));
}

// As TextOut paints a run, or records a vertical one, in a font made for it.
void DrawSurface::TextOutInRunFont(const TextRun &run, std::span<const uint16_t> units, int32_t wholeAngle)
{
    PageObject *page = capturedPage_;
    int32_t x = run.x;
    int32_t y = run.y;
    StyledFace styled =
        RunFace(FontNames(), run.fontName, units, run.vertical, run.advance, run.height, wholeAngle, x, y);
    std::string &face = styled.face;
    const int32_t bold = styled.bold ? 1 : run.bold;
    const int32_t italic = styled.italic && (run.italic & 0xFF) == 0 ? 1 : run.italic;

    FontDescription description = FaceDescription(face, bold != 0, (italic & 0xFF) != 0, uint8_t(charSet_ & 0xFF));
    description.height = run.height;
    description.advance = run.advance;
    description.escapement = RunEscapement(wholeAngle, face);
    const std::optional<PlatformFont> font = MakeRunFont(FontNames(), description);
    if (!font)
        return;

    if (page) {
        if (!Contains(x, y))
            return;
        RecordRun(*page, RunRecord{x, y, units, font->Description().faceName, run.advance, run.height, bold, italic,
                                   description.escapement, run.fillColour});
        return;
    }
    if (const auto paint = PaintForRenderMode(run.renderMode, run.fillColour, run.strokeColour)) {
        const std::vector<uint8_t> utf16 = LittleEndianText(units);
        font->Paint(*this, x, y, Utf16ToSystemCodePage(utf16.data(), int32_t(units.size())), *paint);
    }
}

// As TextOut records a run that is not vertical, with the face worked out
// for the font name kept from run to run.
void DrawSurface::RecordHorizontalRun(PageObject &page, const TextRun &run)
{
    if (!Contains(run.x, run.y))
        return;
    const RecordedRunFace &recorded = RecordedFaceFor(run.fontName, run.bold != 0, (run.italic & 0xFF) != 0);
    if (!recorded.face)
        return;
    const int32_t bold = recorded.tableBold ? 1 : run.bold;
    const int32_t italic = recorded.tableItalic && (run.italic & 0xFF) == 0 ? 1 : run.italic;
    RecordRun(page, RunRecord{run.x, run.y, RunUnits(run.text, run.count), *recorded.face, run.advance, run.height,
                              bold, italic, RunEscapement(RunAngle(run.angle), recorded.sideways), run.fillColour});
}

RecordedRunFace DrawSurface::WorkOutRecordedFace(FontNameMapping &mapping, const char *fontName, bool bold, bool italic,
                                                 uint8_t charSet)
{
    RecordedRunFace answer;
    answer.fontName = fontName;
    answer.bold = bold;
    answer.italic = italic;
    answer.charSet = charSet;
    const StyledFace styled = MappedFace(mapping, fontName);
    answer.tableBold = styled.bold;
    answer.tableItalic = styled.italic;
    answer.sideways = IsSidewaysFace(styled.face);
    if (const auto font =
            MakeRunFont(mapping, FaceDescription(styled.face, bold || styled.bold, italic || styled.italic, charSet)))
        answer.face = font->Description().faceName;
    // An answer the mapping does not keep is worked out afresh next time;
    // generation 0 is never a mapping's.
    const bool kept = mapping.Keeps(CutTextView(fontName, kFontNameBufferSize - 1));
    answer.mappingGeneration = kept ? mapping.Generation() : 0;
    return answer;
}

} // namespace lumora
