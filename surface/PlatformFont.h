#pragma once
// The platform font behind a text run: what a logical font description asks
// for, found through fontconfig and drawn through cairo and FreeType.
//
// The height is painted as the em size, and the glyphs are widened or
// narrowed so that the run spans the advance the PDF gives it. A face name
// with a leading '@' asks for the face's sideways variant, as for vertical
// writing: its glyphs are turned a quarter turn counter-clockwise against
// the baseline, so that a run with escapement 2700 shows them upright.
// A character the face lacks is drawn in the first of fontconfig's
// fallback fonts for the face that has it.
#include "surface/FontPtr.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace lumora {

class DrawSurface;
class FontAnswers;

inline constexpr uint8_t kDefaultCharSet = 1;

struct FontDescription {
    int32_t height = 0; // em size in pixels; a negative height counts by its magnitude
    // The run's advance across the page in whole pixels, as the device gives
    // it; 0 keeps the face's own widths.
    int32_t advance = 0;
    int32_t escapement = 0; // baseline angle, tenths of a degree counter-clockwise
    bool bold = false;
    bool italic = false;
    uint8_t charSet = kDefaultCharSet; // Windows character set; picks a language
    std::string faceName;
};

// A face that fontconfig matched and FreeType could open.
struct MatchedFace {
    CairoFontFacePtr face;
    cairo_matrix_t glyphTransform; // slant fontconfig synthesises, in em units, y down
    // How far the face reaches above and below its baseline, as line boxes
    // measure it (the face's ascender and descender, both positive here).
    double ascentPerEm = 0;
    double descentPerEm = 0;
    // The advances of the ASCII characters in ems, read when the face is
    // opened: measuring a page's lines asks for little else.
    std::array<float, 128> asciiAdvancePerEm{};
};

// Fontconfig matches by family, weight, slant and language, and the fonts
// that stand in for a match's missing characters. They hold as long as the
// fontconfig configuration they were made with is current.
//
// One cache serves every thread that draws or measures text (SharedFontFaces):
// matching a face costs far more than drawing a character with it. It guards
// itself; a face found is shared with its finder, who may keep it as long as
// it likes, also after the cache has let go of it. Cairo and FreeType guard
// the faces themselves.
class FontFaceCache {
public:
    // With answers, faces are matched from what they hold before fontconfig
    // is asked (FontAnswers.h); they must outlive the cache.
    explicit FontFaceCache(FontAnswers *answers = nullptr) : answers_(answers) {}

    // The face, or null when fontconfig yields no usable font file for it.
    std::shared_ptr<const MatchedFace> Find(const std::string &family, bool bold, bool italic, uint8_t charSet);
    // A face that has the character, for the face Find gives, which lacks
    // it: the first font of fontconfig's fallback list for the same request
    // whose character map holds it. Null when no font has it.
    std::shared_ptr<const MatchedFace> FindFallback(const std::string &family, bool bold, bool italic, uint8_t charSet,
                                                    uint32_t character);
    void Clear();

private:
    using Key = std::tuple<std::string, bool, bool, uint8_t>;
    using Entry = std::pair<const Key, std::shared_ptr<const MatchedFace>>;
    // Fontconfig's fonts for one request, best first, and the faces they
    // gave for the characters asked about so far (null: no font has it).
    struct FallbackList {
        FcPatternPtr request;
        FcFontSetPtr fonts;
        std::map<uint32_t, std::shared_ptr<const MatchedFace>> byCharacter;
    };
    void StartOverWhenStale();
    void ClearLocked();
    FallbackList &FallbackListFor(const Key &key);
    std::shared_ptr<const MatchedFace> CoveringFace(const Key &key, const FallbackList &list, uint32_t character);

    std::mutex lock_;
    std::map<Key, std::shared_ptr<const MatchedFace>> faces_; // null: refused
    const Entry *last_ = nullptr;                             // the entry found last
    std::map<Key, FallbackList> fallbacks_;
    // The fallback faces by font file, face index and the style asked for
    // (which decides the slant and weight fontconfig synthesises), shared by
    // the requests and characters that lead to the same font.
    using FallbackKey = std::tuple<std::string, int, bool, bool>;
    std::map<FallbackKey, std::shared_ptr<const MatchedFace>> fallbackFaces_;
    size_t fallbackCharacters_ = 0;
    FcConfigPtr config_;
    FontAnswers *answers_;
};

// The process's face cache.
FontFaceCache &SharedFontFaces();

// How glyphs are drawn: filled in one colour, or as outlines that a brush
// fills and a pen strokes.
struct TextPaint {
    enum class Brush { None, Solid, HorizontalHatch };
    bool outlines = false;
    Brush brush = Brush::Solid;
    uint32_t brushColour = 0; // 0x00BBGGRR
    int penWidth = 0;         // 0: no pen
    uint32_t penColour = 0;

    static TextPaint Filled(uint32_t colour) { return TextPaint{false, Brush::Solid, colour, 0, 0}; }
};

class PlatformFont {
public:
    // The font for the description, or none when the platform cannot make
    // one: fontconfig yields no usable font file for the face.
    static std::optional<PlatformFont> Create(const FontDescription &description, FontFaceCache &faces);

    const FontDescription &Description() const { return description_; }
    bool IsSideways() const;

    // Draws UTF-8 text with its baseline starting at (x, y), within the
    // surface's clip region. A character that neither the face nor any
    // fallback font has is left out rather than drawn as a missing glyph.
    void Paint(DrawSurface &surface, int32_t x, int32_t y, const std::string &utf8, const TextPaint &paint) const;
    // How far Paint would move along the baseline to draw the UTF-8 text, in
    // pixels; 0 when the text shows nothing.
    double Advance(const std::string &utf8) const;
    // How far a browser moves to set the UTF-8 text in this face (upright),
    // in pixels: the face's own advances, not rounded to whole pixels as
    // Paint's hinting rounds them (39 characters rounded came out 8 pixels
    // short of a browser's line).
    double LayoutAdvance(const std::string &utf8) const;

private:
    enum class GlyphUse { Show, Outline };
    struct LaidGlyph;
    struct RunGlyphs;

    PlatformFont(const FontDescription &description, std::shared_ptr<const MatchedFace> face, FontFaceCache &faces,
                 std::string family);
    RunGlyphs GlyphsOf(cairo_t *cr, const std::string &utf8, double em) const;
    // The face at the font's size, upright, to measure the text with; null
    // when there is nothing to measure.
    CairoScaledFontPtr FontToMeasure(const std::string &utf8) const;
    void LayGlyphs(cairo_t *cr, const RunGlyphs &run, double stretch, GlyphUse use) const;

    FontDescription description_;
    std::shared_ptr<const MatchedFace> face_;
    FontFaceCache *faces_; // where fallback faces come from
    std::string family_;
};

// How many times its natural width a run's glyphs are drawn so that the run
// spans its advance: the advance along a baseline at the escapement, over
// the width the face gives the run.
// 1 when the advance says nothing: none, a baseline steeper than 60 degrees
// (whose advance across the page is mostly rounding), or no natural width.
// Kept within 1/2 to 2, as character spacing would otherwise stretch glyphs.
double GlyphStretch(double naturalWidth, int32_t advance, int32_t escapement);

} // namespace lumora
