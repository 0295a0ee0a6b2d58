#include "surface/FontNameMapping.h"

#include "common/AsciiText.h"
#include "common/ThreadName.h"
#include "settings/ModulePath.h"
#include "settings/PrivateProfile.h"
#include "surface/FontAnswers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace lumora {

namespace {

void LoadFonts(FontsAheadLoading loading)
{
    if (loading == FontsAheadLoading::FreshProcess) {
        if (const FcConfigPtr config = DefaultConfigurationWithoutTemplates();
            config && FcConfigSetCurrent(config.get()))
            return;
    }
    FcConfigDestroy(FcConfigReference(nullptr));
}

// An unattended run answers from the answers kept by the runs before it
// where they hold, and loads the configuration only where they do not.
void StartAnsweringFromStore()
{
    if (std::string store = FontAnswersPath(); !store.empty())
        ProcessFontAnswers().Start(std::move(store), [] { LoadFonts(FontsAheadLoading::FreshProcess); });
}

void PrepareFonts(FontsAheadLoading loading)
{
    if (FontAnswers &answers = ProcessFontAnswers(); answers.Started())
        answers.Prepare();
    else
        LoadFonts(loading);
}

// Fontconfig's configuration and font list take longer to load than a short
// page takes to capture, so the first document's opening starts loading them
// on a thread of their own; the first page waits for that thread as it
// starts. Guarded here, since documents open on any thread.
class FontsAhead {
public:
    void Start(FontsAheadLoading loading)
    {
        const std::lock_guard guard(lock_);
        if (started_)
            return;
        started_ = true;
        if (loading == FontsAheadLoading::FreshProcess)
            StartAnsweringFromStore();
        try {
            loader_ = std::jthread([loading] {
                NameThisThread("lumora-fonts");
                PrepareFonts(loading);
            });
        } catch (const std::system_error &) {
            // No thread: the first page loads it.
        }
    }

    void Await()
    {
        const std::lock_guard guard(lock_);
        if (loader_.joinable())
            loader_.join();
    }

private:
    std::mutex lock_;
    std::jthread loader_;
    bool started_ = false;
};

FontsAhead &TheFontsAhead()
{
    // The answers the loader works on are made first, so that they go only
    // after it: a process that ends while the loader runs (nothing to
    // convert after all) joins it as its statics go.
    ProcessFontAnswers();
    static FontsAhead fontsAhead;
    return fontsAhead;
}

// The families fontconfig lists, listed once per fontconfig configuration
// and shared by every mapping; a list found empty is asked for again.
class InstalledFamilyCache {
public:
    std::shared_ptr<const std::vector<std::string>> Get()
    {
        const std::lock_guard guard(lock_);
        FontAnswers &answers = ProcessFontAnswers();
        if (!families_ || families_->empty() || answers.Configuration() != config_.get()) {
            families_ = std::make_shared<const std::vector<std::string>>(Families(answers));
            // Listing may have loaded the configuration.
            config_ = ReferenceTo(answers.Configuration());
        }
        return families_;
    }

private:
    static std::vector<std::string> Families(FontAnswers &answers);
    static std::vector<std::string> ListFontFamilies();

    std::mutex lock_;
    std::shared_ptr<const std::vector<std::string>> families_;
    FcConfigPtr config_;
};

InstalledFamilyCache &TheInstalledFamilies()
{
    static InstalledFamilyCache families;
    return families;
}

// The index of a numbered key of the table ("PdfFontName12" is entry 11 of
// "PdfFontName", in any case), as the number is written by std::to_string:
// 1 to count, without leading zeros.
std::optional<std::size_t> EntryOf(std::string_view key, std::string_view prefix, int32_t count)
{
    if (key.size() <= prefix.size() || !EqualsIgnoringAsciiCase(key.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.front() == '0')
        return std::nullopt;
    int32_t number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    if (number > count)
        return std::nullopt;
    return std::size_t(number - 1);
}

// The table as config.ini holds it, read in one pass over its section: of a
// key written twice the first line counts, as with every key of the file.
struct FontTable {
    std::optional<std::string> count;
    std::optional<std::string> defaultFace;
    // By entry, numbered from 0; none where the file has no line for it.
    std::vector<std::optional<std::string>> pdfNames;
    std::vector<std::optional<std::string>> osNames;
};

void KeepFirst(std::vector<std::optional<std::string>> &entries, std::size_t index, std::string_view value)
{
    if (entries.size() <= index)
        entries.resize(index + 1);
    if (!entries[index])
        entries[index] = CutText(value, kFaceNameLength);
}

FontTable ReadFontTable(const std::string &path)
{
    FontTable table;
    VisitIniSection(kFontNameMappingSection, path, [&](std::string_view key, std::string_view value) {
        if (const auto entry = EntryOf(key, "PdfFontName", kMaxFontMappingEntries))
            KeepFirst(table.pdfNames, *entry, value);
        else if (const auto entry = EntryOf(key, "OsFontName", kMaxFontMappingEntries))
            KeepFirst(table.osNames, *entry, value);
        else if (!table.count && EqualsIgnoringAsciiCase(key, "FontCount"))
            table.count = std::string(value);
        else if (!table.defaultFace && EqualsIgnoringAsciiCase(key, "DefaultFontName"))
            table.defaultFace = std::string(value);
    });
    return table;
}

// The entries 1 to count; one the file lacks maps "Default" to "Default".
std::vector<std::string> FirstEntries(std::vector<std::optional<std::string>> &entries, int32_t count)
{
    std::vector<std::string> names(count, "Default");
    for (std::size_t i = 0; i < names.size() && i < entries.size(); ++i)
        if (entries[i])
            names[i] = std::move(*entries[i]);
    return names;
}

// "Arial,Bold" and "Arial-Bold" name the family "Arial".
std::string_view FamilyPart(std::string_view name) { return name.substr(0, name.find_first_of(",-")); }

std::vector<std::string> InstalledFamilyCache::Families(FontAnswers &answers)
{
    if (auto known = answers.Families())
        return std::move(*known);
    answers.LoadConfiguration();
    std::vector<std::string> families = ListFontFamilies();
    answers.KeepFamilies(families);
    return families;
}

// Every family name of every font fontconfig knows, each once, in the order
// fontconfig lists the fonts.
std::vector<std::string> InstalledFamilyCache::ListFontFamilies()
{
    std::vector<std::string> families;
    FcPatternPtr everything(FcPatternCreate());
    FcObjectSetPtr familyOnly(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!everything || !familyOnly)
        return families;
    FcFontSetPtr fonts(FcFontList(nullptr, everything.get(), familyOnly.get()));
    if (!fonts)
        return families;
    std::set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *family = nullptr;
        for (int id = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, id, &family) == FcResultMatch; ++id) {
            std::string name(reinterpret_cast<const char *>(family));
            if (seen.insert(name).second)
                families.push_back(std::move(name));
        }
    }
    return families;
}

// Generations count up across all mappings, so that no two share one.
uint64_t NewGeneration()
{
    static std::atomic<uint64_t> generationsGiven{0};
    return ++generationsGiven;
}

} // namespace

StyledFace StyledFace::Of(std::string_view face)
{
    struct Suffix {
        std::string_view text;
        bool bold;
        bool italic;
    };
    static constexpr Suffix kSuffixes[] = {
        {",BoldItalic", true, true}, {",Bold", true, false}, {",Italic", false, true}};
    for (const Suffix &suffix : kSuffixes)
        if (face.size() > suffix.text.size() && face.ends_with(suffix.text))
            return {std::string(face.substr(0, face.size() - suffix.text.size())), suffix.bold, suffix.italic};
    return {std::string(face), false, false};
}

std::string_view CutTextView(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the start of the
    // sequence that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string CutText(std::string_view text, std::size_t maxBytes) { return std::string(CutTextView(text, maxBytes)); }

FontNameMapping::FontNameMapping() : generation_(NewGeneration()) {}

void FontNameMapping::StartPage()
{
    fileReadDue_ = true;
    // Read now rather than at the page's first text run: it needs no fonts,
    // and the first page reads it while the fonts may still be loading.
    Load();
    AwaitFontsAhead();
    // Checked once a page rather than at every character: asking is not
    // cheap, and only a test makes another configuration current (or a run
    // that answered from kept answers loads fontconfig's own).
    FcConfig *current = ProcessFontAnswers().Configuration();
    if (current != configurationSeen_.get()) {
        configurationSeen_ = ReferenceTo(current);
        generation_ = NewGeneration();
    }
}

bool FontNameMapping::ReadTable()
{
    fileReadDue_ = false;
    generation_ = NewGeneration();
    facesByName_.clear();
    lastFound_ = nullptr;
    // The table is read in one go: it has hundreds of entries.
    FontTable table = ReadFontTable(ConfigIniPath());
    const int32_t count = std::clamp(
        table.count ? LeadingDecimalNumber(*table.count, NumberOverflow::Wrap).value_or(0) : 0, 0, kMaxFontMappingEntries);
    if (count == 0)
        return false;
    defaultFace_ = CutText(table.defaultFace.value_or(kInitialDefaultFace), kFaceNameLength);
    pdfNames_ = FirstEntries(table.pdfNames, count);
    osNames_ = FirstEntries(table.osNames, count);
    return true;
}

const std::string &FontNameMapping::Lookup(std::string_view name)
{
    Load();
    // A page's runs come one character at a time, mostly in the font of the
    // run before.
    if (Keeps(name))
        return lastFound_->second;
    auto known = facesByName_.find(std::string(name));
    if (known == facesByName_.end()) {
        auto [face, keep] = FindFace(name);
        if (!keep) {
            lastFound_ = nullptr;
            unkeptFace_ = std::move(face);
            return unkeptFace_;
        }
        known = facesByName_.emplace(std::string(name), std::move(face)).first;
    }
    lastFound_ = &*known;
    return known->second;
}

std::pair<std::string, bool> FontNameMapping::FindFace(std::string_view name)
{
    const auto entry = std::find(pdfNames_.begin(), pdfNames_.end(), name);
    if (entry != pdfNames_.end())
        return {osNames_[entry - pdfNames_.begin()], true};
    // An installed family is used as the PDF spells it, whatever the case
    // of the installed name. Without installed fonts the list is asked for
    // again next time, and so is the face.
    const std::string_view family = FamilyPart(name);
    const auto installed = InstalledFontList();
    const bool isInstalled = std::any_of(installed->begin(), installed->end(), [family](const std::string &face) {
        return EqualsIgnoringAsciiCase(face, family);
    });
    return {isInstalled ? std::string(family) : defaultFace_, !installed->empty()};
}

std::shared_ptr<const std::vector<std::string>> InstalledFontList() { return TheInstalledFamilies().Get(); }

FcConfigPtr DefaultConfigurationWithoutTemplates()
{
    const char *debug = std::getenv("FC_DEBUG");
    if (debug && *debug)
        return nullptr;
    FcConfigPtr config(FcConfigCreate());
    if (!config || !FcConfigParseAndLoad(config.get(), nullptr, FcTrue))
        return nullptr;
    FcStrList *cacheFolders = FcConfigGetCacheDirs(config.get());
    const bool namesCacheFolder = cacheFolders && FcStrListNext(cacheFolders);
    FcStrListDone(cacheFolders);
    if (!namesCacheFolder || !FcConfigBuildFonts(config.get()))
        return nullptr;
    return config;
}

void PrepareFontsAhead(FontsAheadLoading loading) { TheFontsAhead().Start(loading); }
void AwaitFontsAhead() { TheFontsAhead().Await(); }

} // namespace lumora
