#pragma once
// Turned text in the page file. Text that is not upright is painted into the
// picture, where a browser can neither find, select nor copy it; the page
// therefore lays a transparent copy of it over the picture, one element per
// turned run, turned onto the painted text. A turned run is what one such
// element holds: turned characters that follow one another along one
// baseline in one style.
#include "engine/HtmlWriterState.h"
#include "surface/PageBlocks.h"
#include "surface/PlatformFont.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// Whether the block is text the picture paints: turned, with characters.
bool IsTurnedText(const PageBlock *block);
bool HasTurnedText(const PageObject &page);

struct TurnedRun {
    const TextBlock *first = nullptr;
    int32_t lastIndex = 0;   // the page's block that ends the run
    std::string html;        // the characters as UTF-8 with every markup character escaped
    double length = 0;       // along the baseline, from the first origin to the end of the last character
    double naturalWidth = 0; // of the characters in the browser's face; 0 when no font file was found

    // How much the browser's text must be widened along the baseline to
    // cover the painted text; nothing when its width is unknown or too far
    // off to be trusted.
    std::optional<double> Stretch() const;
};

// The run that starts at the turned text block `firstIndex` of the page. It
// goes on as the page's upright spans do: the next block in the same style
// and escapement, a step of at most settings.charSpaces pixels further along
// the baseline and less than a font size across it; a copy drawn on the very
// spot (simulated bold) is passed over, and characters that stand apart get
// a space between them when settings.checkSpaces asks for it.
TurnedRun TurnedRunAt(const PageObject &page, int32_t firstIndex, const PageWriterSettings &settings);

// The face a browser is asked for: the recorded face without the mark that
// asks for its sideways variant.
std::string_view BrowserFace(const TextBlock &text);

// How wide a browser sets the UTF-8 text in the run's style and face (see
// BrowserFace), unturned; 0 when no font file of the face was found.
double BrowserWidth(const TextBlock &text, const std::string &utf8);

// The font a turned run was recorded in, as the picture paints it: its face
// (a leading "@" still asks for the sideways variant), size and style,
// turned by its escapement and spanning its advance.
FontDescription RecordedFont(const TextBlock &text);

} // namespace lumora
