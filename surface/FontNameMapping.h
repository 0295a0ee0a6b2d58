#pragma once
// Turns the font names that PDF files use ("Arial,Bold", "ABCDEF+Foo-Bold",
// ...) into the face names that text runs are drawn with and recorded in:
// first through the table the user keeps in config.ini, section
// [FontNameMapping], then by the family part of the name when such a family
// is installed, else the default face.
//
// A mapping belongs to the drawing target that draws and records text with
// it, and so to one thread at a time; it remembers its answers. What all
// mappings share is immutable once loaded or guards itself: the list of
// installed families and the face cache (PlatformFont.h).
#include "surface/PlatformFont.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumora {

// The longest face name a font description holds (its 32-byte buffer less
// the terminator); table texts and the default face are cut to it as well.
inline constexpr std::size_t kFaceNameLength = 31;
inline constexpr const char *kFontNameMappingSection = "FontNameMapping";
inline constexpr const char *kInitialDefaultFace = "Arial";
// More table entries than anyone keeps by hand; a mistyped count beyond it
// must not make the first text run read the file for hours.
inline constexpr int32_t kMaxFontMappingEntries = 4096;

class FontNameMapping {
public:
    FontNameMapping();
    FontNameMapping(const FontNameMapping &) = delete;
    FontNameMapping &operator=(const FontNameMapping &) = delete;

    // Reads the table from config.ini unless it has been read already;
    // true when a table is loaded. While the file names no entries nothing
    // is kept, and the file is read again at the first call after
    // StartPage: a page asks for its faces at every character, and reading
    // the file that often would cost more than drawing the page.
    bool Load()
    {
        if (!pdfNames_.empty())
            return true;
        return fileReadDue_ && ReadTable();
    }

    // A new page begins: a config.ini without entries is read again (now),
    // and a font configuration made current since makes a new generation.
    void StartPage();

    // The face name to use for a PDF font name; never fails, at worst it is
    // the default face. The text stays as it is until the next call.
    const std::string &Lookup(std::string_view name);
    // True when the answer for the name is kept: it stays the same for as
    // long as the generation does. Only an answer that depended on the
    // installed families while none could be listed is not kept.
    bool Keeps(std::string_view name) const { return lastFound_ && lastFound_->first == name; }

    int32_t Count() const { return int32_t(pdfNames_.size()); }
    // Differs between any two mappings and after every reading of the
    // file: a caller that keeps an answer of Lookup may reuse it while the
    // generation is the same (and fonts are installed, see Lookup).
    uint64_t Generation() const { return generation_; }
    const std::string &DefaultFace() const { return defaultFace_; }

    // The platform faces matched so far, shared by every mapping.
    FontFaceCache &Faces() { return SharedFontFaces(); }

private:
    // Load's reading of the file, which is due.
    bool ReadTable();
    // Lookup's search: the table, the installed families, the default face;
    // whether the answer may be kept.
    std::pair<std::string, bool> FindFace(std::string_view name);

    std::vector<std::string> pdfNames_;
    std::vector<std::string> osNames_;
    std::string defaultFace_ = kInitialDefaultFace;
    bool fileReadDue_ = true;
    uint64_t generation_;
    FcConfigPtr configurationSeen_;
    // The faces found so far by PDF font name; what the file said when it
    // was read last decides them, so every reading starts them afresh.
    std::unordered_map<std::string, std::string> facesByName_;
    // The entry found last; elements stay where they are when the map grows.
    const std::pair<const std::string, std::string> *lastFound_ = nullptr;
    // The last answer that was not kept.
    std::string unkeptFace_;
};

// A face as the table may give it: "Latin Modern Roman,Bold" is the face
// Latin Modern Roman shown bold. It lets the table carry the style of fonts
// such as CMBX10 or CMTI10, whose names the style rules do not read.
struct StyledFace {
    std::string face;
    bool bold = false;
    bool italic = false;

    // Takes a trailing ",Bold", ",Italic" or ",BoldItalic" off the face.
    static StyledFace Of(std::string_view face);
};

// How the fonts loaded ahead come to be current. Current: as any fontconfig
// user finds them, the configuration current already or else fontconfig's
// default one. FreshProcess, for a process that has not used fontconfig yet
// (nothing has made a configuration of its own current): the default
// configuration built without the configuration templates, which answers
// every query alike in a third less time, and made current; and before it,
// the answers kept by earlier unattended runs, which spare the loading
// altogether while they hold (FontAnswers.h).
enum class FontsAheadLoading { Current, FreshProcess };

// Fontconfig's default configuration as FcInit loads it (the same
// configuration files, font folders and caches) less FcInit's reading of
// every configuration template it ships, enabled or not, for the
// descriptions fc-conflist shows: a third of its work, and nothing a match
// or a font list depends on. Null where FcInit would do more than that:
// debugging output, or its fallbacks for a configuration that fails to load
// or names no cache folder.
FcConfigPtr DefaultConfigurationWithoutTemplates();

// Starts loading fontconfig's configuration and font list on a thread of its
// own, once per process: it takes longer than capturing a short page, and
// the document is opened and its first page's fonts are read meanwhile. A
// page waits for it as it starts (FontNameMapping::StartPage).
void PrepareFontsAhead(FontsAheadLoading loading = FontsAheadLoading::Current);
// Waits for that loading to end, if it was started. A document that closes
// before its first page waits here, so that nothing the loading reads (the
// environment, fontconfig's files) is still being read after it has gone.
void AwaitFontsAhead();

// The family names of the installed fonts, in the order fontconfig lists
// them, each once; listed once per fontconfig configuration (again while the
// list is empty).
std::shared_ptr<const std::vector<std::string>> InstalledFontList();

// The first maxBytes bytes of a text, shortened further so that a UTF-8
// sequence is never cut in two.
std::string CutText(std::string_view text, std::size_t maxBytes);
// The same piece of the text, without a copy.
std::string_view CutTextView(std::string_view text, std::size_t maxBytes);

} // namespace lumora
