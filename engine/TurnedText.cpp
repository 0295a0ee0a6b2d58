// Turned text in the page file: which characters form one turned run, and
// how long the painted run is along its baseline.
#include "engine/TurnedText.h"

#include "engine/HtmlPageWriter.h"
#include "surface/FontNameMapping.h"
#include "surface/PlatformFont.h"
#include "surface/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace lumora {

namespace {

// Within 60 degrees of the horizontal the recorded advance, the horizontal
// part of the character's advance, still tells its length along the
// baseline well; on a steeper baseline the character is measured instead.
constexpr double kShallowCosine = 0.5;
// A stretch beyond these says that the browser's face is not the painted one
// (or that the run was measured wrongly), not how to widen it.
constexpr double kLeastStretch = 0.25;
constexpr double kMostStretch = 4.0;

bool IsSideways(const TextBlock &text)
{
    const std::string_view face = FaceOf(text);
    return face.size() >= 2 && face.front() == '@';
}

// The direction of a run's baseline on the page (y down), counter-clockwise
// by its escapement.
struct Baseline {
    double cosine = 1;
    double sine = 0;

    static Baseline Of(const TextBlock &text)
    {
        const double radians = text.orientation * std::numbers::pi / 1800;
        return Baseline{std::cos(radians), std::sin(radians)};
    }
    // Where `to` lies from `from`: how far along the baseline and across it.
    double Along(const TextBlock &from, const TextBlock &to) const
    {
        return (double(to.x) - from.x) * cosine - (double(to.y) - from.y) * sine;
    }
    double Across(const TextBlock &from, const TextBlock &to) const
    {
        return (double(to.x) - from.x) * sine + (double(to.y) - from.y) * cosine;
    }
};

// A font of the run's style in the face given, unturned, for measuring.
std::optional<PlatformFont> MeasuringFont(const TextBlock &text, std::string_view face)
{
    FontDescription description = RecordedFont(text);
    description.advance = 0;
    description.escapement = 0;
    description.faceName = CutText(face, kFaceNameLength);
    return PlatformFont::Create(description, SharedFontFaces());
}

double Measured(const std::optional<PlatformFont> &font, const std::string &utf8)
{
    return font ? font->Advance(utf8) : 0;
}

// Whether the run's characters are measured in the painted face rather than
// taken from their recorded advances (see AlongAdvance).
bool MeasuresCharacters(const TextBlock &text, const Baseline &baseline)
{
    return IsSideways(text) || std::abs(baseline.cosine) < kShallowCosine;
}

// How far a turned character reaches along its baseline. The device records
// only the horizontal part of its advance, which says little on a steep
// baseline and nothing for a sideways face (whose glyphs follow one another
// down the baseline); those characters are measured in the painted face, as
// half the font size when no font file is found for it. A run's characters
// share its style, so one font, the run's, measures them all.
double AlongAdvance(const TextBlock &text, const Baseline &baseline, const std::optional<PlatformFont> &runFont)
{
    if (!MeasuresCharacters(text, baseline))
        return std::max(0.0, text.advance / baseline.cosine);
    const double measured = Measured(runFont, Utf16ToSystemCodePage(text.text, text.count));
    return measured > 0 ? measured : text.size / 2.0;
}

bool Continues(const PageObject &page, const TextBlock &current, int32_t nextIndex, const Baseline &baseline,
               const PageWriterSettings &settings)
{
    if (settings.charSpaces == 0 || nextIndex >= page.blockCount || !IsTurnedText(page.blocks[nextIndex]))
        return false;
    const TextBlock &next = *page.blocks[nextIndex]->text;
    if (next.orientation != current.orientation || !SameFontStyle(next, current))
        return false;
    if (SameSpotAndText(next, current))
        return true;
    const double step = baseline.Along(current, next);
    return step > 0 && step <= settings.charSpaces && std::abs(baseline.Across(current, next)) < current.size;
}

} // namespace

bool IsTurnedText(const PageBlock *block)
{
    return block && block->blockType == PAGE_BLOCK_TEXT && block->text && block->text->orientation != 0 &&
           block->text->text && block->text->count > 0;
}

bool HasTurnedText(const PageObject &page)
{
    return std::any_of(page.blocks, page.blocks + page.blockCount, IsTurnedText);
}

std::string_view BrowserFace(const TextBlock &text)
{
    std::string_view face = FaceOf(text);
    if (IsSideways(text))
        face.remove_prefix(1);
    return face;
}

double BrowserWidth(const TextBlock &text, const std::string &utf8)
{
    const std::optional<PlatformFont> font = MeasuringFont(text, BrowserFace(text));
    return font ? font->LayoutAdvance(utf8) : 0;
}

FontDescription RecordedFont(const TextBlock &text)
{
    FontDescription description;
    description.height = text.size;
    description.advance = text.advance;
    description.escapement = text.orientation;
    description.bold = text.bold != 0;
    description.italic = text.italic != 0;
    description.charSet = kDefaultCharSet;
    description.faceName = CutText(FaceOf(text), kFaceNameLength);
    return description;
}

std::optional<double> TurnedRun::Stretch() const
{
    if (naturalWidth <= 0 || length <= 0)
        return std::nullopt;
    const double stretch = length / naturalWidth;
    if (stretch < kLeastStretch || stretch > kMostStretch)
        return std::nullopt;
    return stretch;
}

TurnedRun TurnedRunAt(const PageObject &page, int32_t firstIndex, const PageWriterSettings &settings)
{
    TurnedRun run;
    run.first = page.blocks[firstIndex]->text;
    run.lastIndex = firstIndex;
    const Baseline baseline = Baseline::Of(*run.first);
    std::string plain = Utf16ToSystemCodePage(run.first->text, run.first->count);
    AppendHtmlText(run.first->text, run.first->count, run.html);
    const TextBlock *current = run.first;
    const std::optional<PlatformFont> runFont =
        MeasuresCharacters(*run.first, baseline) ? MeasuringFont(*run.first, FaceOf(*run.first)) : std::nullopt;
    double currentAdvance = AlongAdvance(*current, baseline, runFont);
    while (Continues(page, *current, run.lastIndex + 1, baseline, settings)) {
        const TextBlock &next = *page.blocks[++run.lastIndex]->text;
        if (SameSpotAndText(next, *current))
            continue;
        const double gap = baseline.Along(*current, next) - currentAdvance;
        if (settings.checkSpaces && gap > kWordGapShare * current->size) {
            plain.push_back(' ');
            run.html.push_back(' ');
        }
        plain += Utf16ToSystemCodePage(next.text, next.count);
        AppendHtmlText(next.text, next.count, run.html);
        current = &next;
        currentAdvance = AlongAdvance(*current, baseline, runFont);
    }
    run.length = baseline.Along(*run.first, *current) + currentAdvance;
    run.naturalWidth = BrowserWidth(*run.first, plain);
    return run;
}

} // namespace lumora
