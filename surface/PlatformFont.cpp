#include "surface/PlatformFont.h"

#include "surface/Dib.h"
#include "surface/DrawSurface.h"
#include "surface/FontAnswers.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace lumora {

namespace {

// Far more faces than a run of documents uses; past it the cache starts
// over rather than growing without end.
constexpr size_t kMaxCachedFaces = 512;
// Likewise for the characters whose fallback face is kept: a few scripts'
// worth.
constexpr size_t kMaxFallbackCharacters = 65536;

const FcChar8 *FcText(const char *text) { return reinterpret_cast<const FcChar8 *>(text); }

// The language whose fonts a Windows character set stands for, so that a
// face that is not installed is replaced by one that has the script.
const char *LanguageOfCharSet(uint8_t charSet)
{
    switch (charSet) {
    case 128: return "ja";    // SHIFTJIS_CHARSET
    case 129:                 // HANGUL_CHARSET
    case 130: return "ko";    // JOHAB_CHARSET
    case 134: return "zh-cn"; // GB2312_CHARSET
    case 136: return "zh-tw"; // CHINESEBIG5_CHARSET
    case 161: return "el";    // GREEK_CHARSET
    case 162: return "tr";    // TURKISH_CHARSET
    case 163: return "vi";    // VIETNAMESE_CHARSET
    case 177: return "he";    // HEBREW_CHARSET
    case 178: return "ar";    // ARABIC_CHARSET
    case 186: return "lt";    // BALTIC_CHARSET
    case 204: return "ru";    // RUSSIAN_CHARSET
    case 222: return "th";    // THAI_CHARSET
    case 238: return "pl";    // EASTEUROPE_CHARSET
    default: return nullptr;
    }
}

FcPatternPtr RequestPattern(const std::string &family, bool bold, bool italic, uint8_t charSet)
{
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY, FcText(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (const char *language = LanguageOfCharSet(charSet))
        FcPatternAddString(pattern.get(), FC_LANG, FcText(language));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The slant fontconfig asks for when a face has no italic of its own;
// cairo leaves that to its caller.
cairo_matrix_t SyntheticSlant(const FcPattern &match)
{
    cairo_matrix_t transform;
    cairo_matrix_init_identity(&transform);
    FcMatrix *slant = nullptr;
    if (FcPatternGetMatrix(&match, FC_MATRIX, 0, &slant) == FcResultMatch && slant) {
        // fontconfig's matrix works with y up, cairo's glyph space with y down.
        cairo_matrix_init(&transform, slant->xx, -slant->yx, -slant->xy, slant->yy, 0, 0);
    }
    return transform;
}

// The pattern cairo builds the face from: the matched file with grey
// antialiasing, since the bitmap's subpixel order is unknown, and without
// the slant, which the font matrix carries instead.
void PrepareForCairo(FcPattern &match)
{
    FcPatternDel(&match, FC_MATRIX);
    FcPatternDel(&match, FC_RGBA);
    FcPatternAddInteger(&match, FC_RGBA, FC_RGBA_NONE);
    FcPatternDel(&match, FC_ANTIALIAS);
    FcPatternAddBool(&match, FC_ANTIALIAS, FcTrue);
}

// Holds FreeType's face of a cairo font while it is read.
class LockedFtFace {
public:
    explicit LockedFtFace(cairo_scaled_font_t *font) : font_(font), face_(cairo_ft_scaled_font_lock_face(font)) {}
    ~LockedFtFace()
    {
        if (face_)
            cairo_ft_scaled_font_unlock_face(font_);
    }
    LockedFtFace(const LockedFtFace &) = delete;
    LockedFtFace &operator=(const LockedFtFace &) = delete;
    FT_Face get() const { return face_; }

private:
    cairo_scaled_font_t *font_;
    FT_Face face_;
};

struct FaceMetrics {
    double ascentPerEm = 0;
    double descentPerEm = 0;
    std::array<float, 128> asciiAdvancePerEm{};
};

// A character's advance in the face's units, from its metrics tables
// without loading the glyph; a character the face lacks counts with its
// missing glyph, as a measure of the face would.
FT_Fixed UnitsAdvance(FT_Face face, uint32_t character)
{
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, character), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    return advance;
}

// Opens the face's file through FreeType, which is what tells a usable font
// from a broken or missing file, and reads its vertical extent.
std::optional<FaceMetrics> OpenAndReadMetrics(cairo_font_face_t *face)
{
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, 64, 64);
    cairo_matrix_init_identity(&identity);
    CairoFontOptionsPtr options(cairo_font_options_create());
    CairoScaledFontPtr scaled(cairo_scaled_font_create(face, &size, &identity, options.get()));
    if (cairo_scaled_font_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    LockedFtFace locked(scaled.get());
    if (!locked.get())
        return std::nullopt;
    const FT_Face ftFace = locked.get();
    FaceMetrics metrics;
    if (ftFace->units_per_EM == 0)
        return metrics;
    const double em = ftFace->units_per_EM;
    metrics.ascentPerEm = ftFace->ascender / em;
    metrics.descentPerEm = -ftFace->descender / em;
    for (uint32_t character = 0; character < metrics.asciiAdvancePerEm.size(); ++character)
        metrics.asciiAdvancePerEm[character] = float(double(UnitsAdvance(ftFace, character)) / em);
    return metrics;
}

// Cairo puts a face into an error state for good when a font of it cannot
// be made at some size (absurdly large text does that); such a face draws
// nothing any more and is matched anew.
bool InError(const MatchedFace &face) { return cairo_font_face_status(face.face.get()) != CAIRO_STATUS_SUCCESS; }

// The face of a font pattern fontconfig prepared for a request.
std::unique_ptr<MatchedFace> FaceOfMatch(FcPatternPtr match)
{
    FcChar8 *file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    auto matched = std::make_unique<MatchedFace>();
    matched->glyphTransform = SyntheticSlant(*match);
    PrepareForCairo(*match);
    matched->face.reset(cairo_ft_font_face_create_for_pattern(match.get()));
    if (cairo_font_face_status(matched->face.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    const auto metrics = OpenAndReadMetrics(matched->face.get());
    if (!metrics)
        return nullptr;
    matched->ascentPerEm = metrics->ascentPerEm;
    matched->descentPerEm = metrics->descentPerEm;
    matched->asciiAdvancePerEm = metrics->asciiAdvancePerEm;
    return matched;
}

FcPatternPtr FontconfigMatch(const FaceRequest &request)
{
    FcPatternPtr pattern = RequestPattern(request.family, request.bold, request.italic, request.charSet);
    if (!pattern)
        return nullptr;
    FcResult result = FcResultNoMatch;
    return FcPatternPtr(FcFontMatch(nullptr, pattern.get(), &result));
}

// Fontconfig's match for the request, as kept by an earlier run where the
// answers hold it; else asked for now, and kept from now on.
std::unique_ptr<MatchedFace> MatchFace(const FaceRequest &request, FontAnswers *answers)
{
    if (!answers)
        return FaceOfMatch(FontconfigMatch(request));
    if (std::optional<FcPatternPtr> known = answers->Match(request))
        return FaceOfMatch(std::move(*known));
    answers->LoadConfiguration();
    FcPatternPtr match = FontconfigMatch(request);
    answers->KeepMatch(request, match.get());
    return FaceOfMatch(std::move(match));
}

bool HasCharacter(const FcPattern &font, uint32_t character)
{
    FcCharSet *characters = nullptr;
    return FcPatternGetCharSet(&font, FC_CHARSET, 0, &characters) == FcResultMatch &&
           FcCharSetHasChar(characters, character);
}

// Where a font of a fallback list lives: its file and the face's index in it.
std::optional<std::pair<std::string, int>> FontFileOf(const FcPattern &font)
{
    FcChar8 *file = nullptr;
    if (FcPatternGetString(&font, FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    int index = 0;
    FcPatternGetInteger(&font, FC_INDEX, 0, &index);
    return std::make_pair(std::string(reinterpret_cast<const char *>(file)), index);
}

// One device row in eight, in the brush colour; the rows between stay
// untouched as with a transparent background.
CairoPatternPtr HorizontalHatch(uint32_t colour)
{
    constexpr int kCell = 8;
    constexpr int kLineRow = 3;
    CairoSurfacePtr cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCell, kCell));
    CairoContextPtr context(cairo_create(cell.get()));
    SetSourceColour(context.get(), colour);
    cairo_rectangle(context.get(), 0, kLineRow, kCell, 1);
    cairo_fill(context.get());
    CairoPatternPtr pattern(cairo_pattern_create_for_surface(cell.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    return pattern;
}

// Sets the brush as the source; the context's matrix must be the identity
// at this point so that hatch lines fall on device rows.
void SetBrush(cairo_t *context, const TextPaint &paint)
{
    if (paint.brush == TextPaint::Brush::HorizontalHatch)
        cairo_set_source(context, HorizontalHatch(paint.brushColour).get());
    else
        SetSourceColour(context, paint.brushColour);
}

// Fills the glyph outlines in the current path with the brush, then strokes
// them with the pen, both in device pixels.
void FillAndStrokeOutlines(cairo_t *context, const TextPaint &paint)
{
    cairo_identity_matrix(context);
    if (paint.brush != TextPaint::Brush::None) {
        SetBrush(context, paint);
        cairo_fill_preserve(context);
    }
    if (paint.penWidth > 0) {
        SetSourceColour(context, paint.penColour);
        cairo_set_line_width(context, paint.penWidth);
        cairo_stroke_preserve(context);
    }
    cairo_new_path(context);
}

double Radians(double tenthsOfDegree) { return tenthsOfDegree / 1800.0 * std::numbers::pi; }

// The surface's context goes on to paint lines and polygons after the text:
// the text starts from cairo's defaults for what it does not set itself,
// whatever the primitive before left, and takes its font, transformation,
// brush and path away with it.
class TextPaintState {
public:
    explicit TextPaintState(cairo_t *context) : context_(context)
    {
        cairo_save(context_);
        cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
        cairo_set_line_cap(context_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(context_, CAIRO_LINE_JOIN_MITER);
        cairo_set_dash(context_, nullptr, 0, 0);
    }
    ~TextPaintState()
    {
        cairo_new_path(context_); // not part of the saved state
        cairo_restore(context_);
    }
    TextPaintState(const TextPaintState &) = delete;
    TextPaintState &operator=(const TextPaintState &) = delete;

private:
    cairo_t *context_;
};

} // namespace

// A fontconfig configuration made current since (fonts installed, or a
// test's own font set) invalidates every match.
void FontFaceCache::StartOverWhenStale()
{
    FcConfig *current = answers_ ? answers_->Configuration() : FcConfigGetCurrent();
    if (config_.get() != current || faces_.size() >= kMaxCachedFaces || fallbacks_.size() >= kMaxCachedFaces ||
        fallbackCharacters_ >= kMaxFallbackCharacters) {
        ClearLocked();
        config_ = ReferenceTo(current);
    }
}

std::shared_ptr<const MatchedFace> FontFaceCache::Find(const std::string &family, bool bold, bool italic,
                                                       uint8_t charSet)
{
    const std::lock_guard guard(lock_);
    StartOverWhenStale();
    // Most runs are drawn in the face of the run before.
    if (last_ && last_->second && InError(*last_->second))
        last_ = nullptr;
    if (last_ && std::get<0>(last_->first) == family && std::get<1>(last_->first) == bold &&
        std::get<2>(last_->first) == italic && std::get<3>(last_->first) == charSet)
        return last_->second;
    Key key{family, bold, italic, charSet};
    auto found = faces_.find(key);
    if (found == faces_.end())
        found = faces_.emplace(std::move(key), MatchFace(FaceRequest{family, bold, italic, charSet}, answers_)).first;
    else if (found->second && InError(*found->second))
        found->second = MatchFace(FaceRequest{family, bold, italic, charSet}, answers_);
    last_ = &*found;
    return found->second;
}

std::shared_ptr<const MatchedFace> FontFaceCache::FindFallback(const std::string &family, bool bold, bool italic,
                                                               uint8_t charSet, uint32_t character)
{
    const std::lock_guard guard(lock_);
    // Fallback lists are not kept from run to run: fontconfig makes them.
    if (answers_)
        answers_->LoadConfiguration();
    StartOverWhenStale();
    const Key key{family, bold, italic, charSet};
    FallbackList &list = FallbackListFor(key);
    auto found = list.byCharacter.find(character);
    if (found != list.byCharacter.end() && !(found->second && InError(*found->second)))
        return found->second;
    std::shared_ptr<const MatchedFace> face = CoveringFace(key, list, character);
    if (found == list.byCharacter.end()) {
        ++fallbackCharacters_;
        list.byCharacter.emplace(character, face);
    } else {
        found->second = face;
    }
    return face;
}

FontFaceCache::FallbackList &FontFaceCache::FallbackListFor(const Key &key)
{
    auto found = fallbacks_.find(key);
    if (found != fallbacks_.end())
        return found->second;
    FallbackList list;
    list.request = RequestPattern(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
    if (list.request) {
        FcResult result = FcResultNoMatch;
        list.fonts.reset(FcFontSort(nullptr, list.request.get(), FcTrue, nullptr, &result));
    }
    return fallbacks_.emplace(key, std::move(list)).first->second;
}

std::shared_ptr<const MatchedFace> FontFaceCache::CoveringFace(const Key &key, const FallbackList &list,
                                                               uint32_t character)
{
    if (!list.request || !list.fonts)
        return nullptr;
    for (int i = 0; i < list.fonts->nfont; ++i) {
        const FcPattern &font = *list.fonts->fonts[i];
        const auto file = HasCharacter(font, character) ? FontFileOf(font) : std::nullopt;
        if (!file)
            continue;
        std::shared_ptr<const MatchedFace> &face =
            fallbackFaces_[FallbackKey{file->first, file->second, std::get<1>(key), std::get<2>(key)}];
        if (!face || InError(*face))
            face = FaceOfMatch(FcPatternPtr(FcFontRenderPrepare(nullptr, list.request.get(), list.fonts->fonts[i])));
        if (face)
            return face;
    }
    return nullptr;
}

void FontFaceCache::Clear()
{
    const std::lock_guard guard(lock_);
    ClearLocked();
}

void FontFaceCache::ClearLocked()
{
    last_ = nullptr;
    faces_.clear();
    fallbacks_.clear();
    fallbackFaces_.clear();
    fallbackCharacters_ = 0;
    config_.reset();
}

FontFaceCache &SharedFontFaces()
{
    static FontFaceCache faces(&ProcessFontAnswers());
    return faces;
}

double GlyphStretch(double naturalWidth, int32_t advance, int32_t escapement)
{
    // Beyond 60 degrees the advance across the page is less than half the
    // advance along the baseline, and its truncation would decide the width.
    constexpr double kSteepestCosine = 0.5;
    constexpr double kNarrowest = 0.5;
    constexpr double kWidest = 2;
    const double cosine = std::abs(std::cos(Radians(escapement)));
    if (advance == 0 || cosine < kSteepestCosine || !(naturalWidth > 0))
        return 1;
    const double alongBaseline = std::abs(double(advance)) / cosine;
    return std::clamp(alongBaseline / naturalWidth, kNarrowest, kWidest);
}

PlatformFont::PlatformFont(const FontDescription &description, std::shared_ptr<const MatchedFace> face,
                           FontFaceCache &faces, std::string family)
    : description_(description), face_(std::move(face)), faces_(&faces), family_(std::move(family))
{}

std::optional<PlatformFont> PlatformFont::Create(const FontDescription &description, FontFaceCache &faces)
{
    std::string family =
        description.faceName.substr(description.faceName.size() >= 2 && description.faceName.front() == '@');
    auto face = faces.Find(family, description.bold, description.italic, description.charSet);
    if (!face)
        return std::nullopt;
    return PlatformFont(description, std::move(face), faces, std::move(family));
}

bool PlatformFont::IsSideways() const
{
    return description_.faceName.size() >= 2 && description_.faceName.front() == '@';
}

// One glyph of a run, in the face that has its character, with its advance
// at the em size before any stretching.
struct PlatformFont::LaidGlyph {
    const MatchedFace *face;
    unsigned long index;
    double advance;
};

// A run's glyphs with the faces they use (the font's own first) and the
// extent of the font's own face, which turned glyphs step by.
struct PlatformFont::RunGlyphs {
    std::vector<std::shared_ptr<const MatchedFace>> faces;
    std::vector<LaidGlyph> glyphs;
    cairo_font_extents_t extents{};
    double NaturalWidth() const
    {
        double width = 0;
        for (const LaidGlyph &glyph : glyphs)
            width += glyph.advance;
        return width;
    }
};

namespace {

// The em square scaled to the height, stretched across by the factor, with
// the slant fontconfig synthesises for the face.
cairo_matrix_t FontMatrix(const MatchedFace &face, double em, double stretch)
{
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, stretch * em, em);
    cairo_matrix_t matrix;
    cairo_matrix_multiply(&matrix, &face.glyphTransform, &scale);
    return matrix;
}

// Makes the face at the em size, not stretched, the context's font, which
// the context owns: measured as the context will draw it (with the
// surface's hinting, in the turned user space).
cairo_scaled_font_t *UseFace(cairo_t *cr, const MatchedFace &face, double em, double stretch = 1)
{
    cairo_set_font_face(cr, face.face.get());
    const cairo_matrix_t matrix = FontMatrix(face, em, stretch);
    cairo_set_font_matrix(cr, &matrix);
    return cairo_get_scaled_font(cr);
}

// The face's glyph for one character and its advance; none when the face
// has no glyph for it (or no usable font at this size).
std::optional<std::pair<unsigned long, double>> GlyphFor(cairo_scaled_font_t *font, std::string_view character)
{
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, character.data(), int(character.size()), &glyphs, &count, nullptr,
                                         nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<cairo_glyph_t, decltype(&cairo_glyph_free)> owned(glyphs, &cairo_glyph_free);
    if (count != 1 || glyphs[0].index == 0)
        return std::nullopt;
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(font, glyphs, 1, &extents);
    return std::make_pair(glyphs[0].index, extents.x_advance);
}

// The length of the UTF-8 sequence that starts with the byte; a stray
// continuation byte counts as one.
size_t SequenceLength(uint8_t lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

uint32_t CodePointOf(std::string_view sequence)
{
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(sequence[i])); };
    switch (sequence.size()) {
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    default: return byte(0);
    }
}

// The face at the em size, not turned, for measuring; null when cairo cannot
// make a font of it at that size.
CairoScaledFontPtr UnturnedFont(const MatchedFace &face, double em)
{
    const cairo_matrix_t fontMatrix = FontMatrix(face, em, 1);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    CairoFontOptionsPtr options(cairo_font_options_create());
    CairoScaledFontPtr font(cairo_scaled_font_create(face.face.get(), &fontMatrix, &identity, options.get()));
    if (cairo_scaled_font_status(font.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return font;
}

// The sum of the characters' advances in ems (see UnitsAdvance): a page
// measures every line it writes.
double AdvancePerEm(const MatchedFace &matched, cairo_scaled_font_t *font, std::string_view utf8)
{
    double ems = 0;
    std::optional<LockedFtFace> locked; // only for characters beyond ASCII
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = std::min(SequenceLength(uint8_t(utf8[at])), utf8.size() - at);
        const uint32_t character = CodePointOf(utf8.substr(at, length));
        at += length;
        if (character < matched.asciiAdvancePerEm.size()) {
            ems += matched.asciiAdvancePerEm[character];
            continue;
        }
        if (!locked)
            locked.emplace(font);
        const FT_Face face = locked->get();
        if (face && face->units_per_EM != 0)
            ems += double(UnitsAdvance(face, character)) / face->units_per_EM;
    }
    return ems;
}

} // namespace

PlatformFont::RunGlyphs PlatformFont::GlyphsOf(cairo_t *cr, const std::string &utf8, double em) const
{
    RunGlyphs run;
    run.faces.push_back(face_);
    cairo_scaled_font_extents(UseFace(cr, *face_, em), &run.extents);
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = std::min(SequenceLength(uint8_t(utf8[at])), utf8.size() - at);
        const std::string_view character(utf8.data() + at, length);
        at += length;
        const MatchedFace *face = face_.get();
        auto glyph = GlyphFor(UseFace(cr, *face, em), character);
        if (!glyph) {
            auto fallback = faces_->FindFallback(family_, description_.bold, description_.italic, description_.charSet,
                                                 CodePointOf(character));
            if (!fallback)
                continue;
            face = fallback.get();
            glyph = GlyphFor(UseFace(cr, *face, em), character);
            run.faces.push_back(std::move(fallback));
        }
        if (glyph)
            run.glyphs.push_back(LaidGlyph{face, glyph->first, glyph->second});
    }
    return run;
}

void PlatformFont::Paint(DrawSurface &surface, int32_t x, int32_t y, const std::string &utf8,
                         const TextPaint &paint) const
{
    // Text less than a pixel tall shows nothing; the platform's fallback to
    // a default size would paint it far too large.
    const double em = std::abs(double(description_.height));
    if (em == 0 || utf8.empty())
        return;
    cairo_t *cr = surface.PaintContext();
    if (!cr)
        return;
    const TextPaintState state(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -Radians(description_.escapement));

    const RunGlyphs run = GlyphsOf(cr, utf8, em);
    // Turned glyphs follow one another by their em boxes, not their widths.
    const double stretch =
        IsSideways() ? 1 : GlyphStretch(run.NaturalWidth(), description_.advance, description_.escapement);
    if (paint.outlines) {
        LayGlyphs(cr, run, stretch, GlyphUse::Outline);
        FillAndStrokeOutlines(cr, paint);
    } else {
        SetSourceColour(cr, paint.brushColour);
        LayGlyphs(cr, run, stretch, GlyphUse::Show);
    }
}

CairoScaledFontPtr PlatformFont::FontToMeasure(const std::string &utf8) const
{
    const double em = std::abs(double(description_.height));
    if (em == 0 || utf8.empty())
        return nullptr;
    return UnturnedFont(*face_, em);
}

double PlatformFont::Advance(const std::string &utf8) const
{
    const CairoScaledFontPtr font = FontToMeasure(utf8);
    if (!font)
        return 0;
    if (!IsSideways()) {
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(font.get(), utf8.c_str(), &extents);
        return extents.x_advance;
    }
    // As LayGlyphs lays turned glyphs: each takes its em box's height.
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font.get(), 0, 0, utf8.c_str(), int(utf8.size()), &glyphs, &count, nullptr,
                                         nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return 0;
    const std::unique_ptr<cairo_glyph_t, decltype(&cairo_glyph_free)> owned(glyphs, &cairo_glyph_free);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(font.get(), &extents);
    return count * (extents.ascent + extents.descent);
}

double PlatformFont::LayoutAdvance(const std::string &utf8) const
{
    const CairoScaledFontPtr font = FontToMeasure(utf8);
    if (!font)
        return 0;
    cairo_matrix_t fontMatrix;
    cairo_scaled_font_get_font_matrix(font.get(), &fontMatrix);
    return AdvancePerEm(*face_, font.get(), utf8) * fontMatrix.xx;
}

// Shows the glyphs, or adds their outlines to the path, along the user
// space's x axis from its origin.
void PlatformFont::LayGlyphs(cairo_t *cr, const RunGlyphs &run, double stretch, GlyphUse use) const
{
    const double em = std::abs(double(description_.height));
    // Turned glyphs follow one another down the baseline, each taking the
    // height of its em box, top first; across the baseline they lie as an
    // upright glyph's ascent and descent do, the glyph's left side where
    // the descent would be.
    const cairo_font_extents_t &extents = run.extents;
    double along = 0;
    for (const LaidGlyph &laid : run.glyphs) {
        cairo_save(cr);
        UseFace(cr, *laid.face, em, stretch);
        cairo_glyph_t glyph{laid.index, along, 0};
        if (IsSideways()) {
            cairo_translate(cr, along + extents.ascent, extents.descent);
            cairo_rotate(cr, -std::numbers::pi / 2);
            glyph.x = 0;
        }
        if (use == GlyphUse::Show)
            cairo_show_glyphs(cr, &glyph, 1);
        else
            cairo_glyph_path(cr, &glyph, 1);
        cairo_restore(cr);
        along += IsSideways() ? extents.ascent + extents.descent : laid.advance * stretch;
    }
}

} // namespace lumora
