/*
 * Keeps the answers fontconfig gave (installed families and face matches) in a line-based text
 * store, stamped with a fingerprint of fontconfig's version, the environment it reads and the
 * state of the files it read. ParseStore and ReadLine turn the store's text into StoredAnswers;
 * FormatStore and WriteStore write it back through a temporary file renamed over the store.
 * FontAnswers reads the store lazily under its lock on the first question and answers from it
 * while the fingerprint holds. It loads the configuration through the loader only when asked
 * something new; loading takes a fresh fingerprint and drops answers read for another setup. The
 * Keep methods record new answers and set changed_, so Save writes only after something changed
 * and once a fingerprint exists.
 */
#include "surface/FontAnswers.h"

#include "common/FileIo.h"
#include "common/PathParts.h"
#include "settings/SettingsStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <set>

namespace lumora {

namespace {

// The header must be the exact first line and the end marker the exact last line; a store cut
// short has no end line and is refused whole.
constexpr std::string_view kHeader = "lumora-font-answers\t1";
constexpr std::string_view kEnd = "end";
constexpr const char *kStoreName = "font-answers";
// Far beyond what the faces of many documents and thousands of installed
// families take; a file larger than that is no store of ours.
constexpr std::size_t kMaxStoreBytes = 4 << 20;
// Past this the store keeps no more faces: fontconfig answers the rest.
constexpr std::size_t kMaxKeptFaces = 1024;

// Every variable fontconfig reads that can change a configuration, a font
// list or a match.
constexpr const char *kFontconfigVariables[] = {"FONTCONFIG_FILE",
                                                "FONTCONFIG_PATH",
                                                "FONTCONFIG_SYSROOT",
                                                "FC_LANG",
                                                "LANG",
                                                "LC_ALL",
                                                "LC_CTYPE",
                                                "HOME",
                                                "XDG_CONFIG_HOME",
                                                "XDG_DATA_HOME",
                                                "XDG_CACHE_HOME",
                                                "FC_DEBUG",
                                                "FC_DBG_MATCH_FILTER",
                                                "FONTCONFIG_USE_MMAP"};

const char *Text(const FcChar8 *text) { return reinterpret_cast<const char *>(text); }

// Control characters and the backslash as \xHH, so that any name stays on
// its line and in its field.
std::string Escaped(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab is below 0x20 and is escaped too, so a name can never split a field. The backslash
        // itself becomes "\x5c", which lets Unescaped treat every backslash as the start of an
        // escape.
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        unsigned byte = 0;
        // An escape needs 'x' and two more characters after the backslash, at i+1 to i+3; a
        // trailing "\x4" fails here.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        const char *digits = text.data() + i + 2;
        // Both characters must be hex digits: "\x4g" stops after one digit and is refused.
        if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2)
            return std::nullopt;
        plain += char(byte);
        // Skips the 'x' and the two digits; the loop's ++i then moves past the last digit.
        i += 3;
    }
    return plain;
}

// Splits at every tab, keeping empty fields: "a\t\tb" gives "a", "", "b". A line with no tab, even
// an empty one, gives a single field, so fields[0] always exists. With npos, the substr length is
// clamped to the rest of the line.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<bool> Flag(std::string_view field)
{
    if (field == "0" || field == "1")
        return field == "1";
    return std::nullopt;
}

std::optional<uint8_t> CharSet(std::string_view field)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Only a plain decimal from 0 to 255 that uses the whole field is taken: "256", "" and "7x"
    // are refused.
    if (error != std::errc() || end != field.data() + field.size() || field.empty() || value > 255)
        return std::nullopt;
    return uint8_t(value);
}

// The paths of one of fontconfig's string lists, which it hands over to us.
void AddPaths(FcStrList *list, std::vector<std::string> &paths)
{
    if (!list)
        return;
    // The list is drained and then released with FcStrListDone, so the caller must not use it
    // afterwards.
    while (const FcChar8 *path = FcStrListNext(list))
        paths.emplace_back(Text(path));
    FcStrListDone(list);
}

// Where a user's configuration or fonts would appear, each of them read by
// fontconfig's default configuration when it exists; a path that does not
// exist yet is in no list fontconfig gives.
std::vector<std::string> OptionalPlaces()
{
    const char *homeVariable = std::getenv("HOME");
    // With HOME unset the home places below are skipped rather than made relative to the root.
    const std::string home = homeVariable ? homeVariable : "";
    std::vector<std::string> places{"/etc/fonts/local.conf", "/etc/fonts/conf.d"};
    if (const std::string config = settings::UserBaseFolder("XDG_CONFIG_HOME", "/.config"); !config.empty()) {
        places.push_back(config + "/fontconfig");
        places.push_back(config + "/fontconfig/fonts.conf");
        places.push_back(config + "/fontconfig/conf.d");
    }
    if (const std::string data = settings::UserBaseFolder("XDG_DATA_HOME", "/.local/share"); !data.empty())
        places.push_back(data + "/fonts");
    if (!home.empty()) {
        places.push_back(home + "/.fonts.conf");
        places.push_back(home + "/.fonts.conf.d");
        places.push_back(home + "/.fonts");
    }
    return places;
}

struct StoredAnswers {
    FontSetupFingerprint fingerprint;
    std::optional<std::vector<std::string>> families;
    std::map<FaceRequest, std::optional<std::string>> faces;
};

// One line of the store into the answers; false when it is not one of ours.
bool ReadLine(std::string_view line, StoredAnswers &answers)
{
    const std::vector<std::string_view> fields = Fields(line);
    const std::string_view kind = fields[0];
    // Setup lines are kept whole, exactly as written, because Holds compares them line by line
    // with CurrentSetup.
    if (kind == "fontconfig" || kind == "program" || kind == "env") {
        answers.fingerprint.setup.emplace_back(line);
        return true;
    }
    // A path line is "path", the state, then the escaped path; the state is stored unescaped, as
    // StateOfPath made it.
    if (kind == "path" && fields.size() == 3 && !fields[1].empty()) {
        auto path = Unescaped(fields[2]);
        if (!path || path->empty())
            return false;
        answers.fingerprint.paths.emplace_back(std::move(*path), std::string(fields[1]));
        return true;
    }
    if (kind == "family" && fields.size() == 2) {
        auto family = Unescaped(fields[1]);
        if (!family)
            return false;
        // The family list exists only once a family line appears, so a store without such lines
        // leaves the families unknown rather than empty.
        if (!answers.families)
            answers.families.emplace();
        answers.families->push_back(std::move(*family));
        return true;
    }
    // "face" lines carry a sixth field with the match; "noface" lines have five fields and record
    // that fontconfig matched nothing.
    const bool matched = kind == "face" && fields.size() == 6;
    if (!matched && !(kind == "noface" && fields.size() == 5))
        return false;
    const auto bold = Flag(fields[1]);
    const auto italic = Flag(fields[2]);
    const auto charSet = CharSet(fields[3]);
    auto family = Unescaped(fields[4]);
    if (!bold || !italic || !charSet || !family)
        return false;
    std::optional<std::string> match;
    if (matched && !(match = Unescaped(fields[5])))
        return false;
    // A request that appears twice makes emplace fail, and the whole store is refused.
    return answers.faces.emplace(FaceRequest{std::move(*family), *bold, *italic, *charSet}, std::move(match)).second;
}

// The answers a store's text holds; none when it is damaged in any way,
// cut short included: its last line says where it ends.
std::optional<StoredAnswers> ParseStore(std::string_view text)
{
    const std::string head = std::string(kHeader) + "\n";
    const std::string tail = std::string(kEnd) + "\n";
    if (!text.starts_with(head))
        return std::nullopt;
    text.remove_prefix(head.size());
    // A store holding no lines is exactly "header\nend\n". Any other store must end in "\nend\n",
    // so that the end marker is a whole last line.
    if (text != tail && !text.ends_with("\n" + tail))
        return std::nullopt;
    text.remove_suffix(tail.size());
    StoredAnswers answers;
    while (!text.empty()) {
        // After the suffix is removed the text is either empty or ends in '\n', so find always
        // finds a newline here.
        const std::size_t end = text.find('\n');
        if (!ReadLine(text.substr(0, end), answers))
            return std::nullopt;
        text.remove_prefix(end + 1);
    }
    return answers;
}

std::string FormatStore(const FontSetupFingerprint &fingerprint,
                        const std::optional<std::vector<std::string>> &families,
                        const std::map<FaceRequest, std::optional<std::string>> &faces)
{
    // Writes the lines in the order ReadLine accepts them, with faces in the map's order. For
    // example, a bold upright request for Arial with charset 0 and a match becomes
    // "face\t1\t0\t0\tArial\t" followed by the escaped match.
    std::string text = std::string(kHeader) + "\n";
    for (const std::string &line : fingerprint.setup)
        text += line + "\n";
    for (const auto &[path, state] : fingerprint.paths)
        text += "path\t" + state + "\t" + Escaped(path) + "\n";
    if (families)
        for (const std::string &family : *families)
            text += "family\t" + Escaped(family) + "\n";
    for (const auto &[request, match] : faces) {
        text += match ? "face\t" : "noface\t";
        text += std::string(request.bold ? "1" : "0") + "\t" + (request.italic ? "1" : "0") + "\t" +
                std::to_string(request.charSet) + "\t" + Escaped(request.family);
        if (match)
            text += "\t" + Escaped(*match);
        text += "\n";
    }
    return text + std::string(kEnd) + "\n";
}

// A match as text: what cairo makes the face from, without the character
// and language coverage it never reads (most of the text otherwise).
std::optional<std::string> MatchText(const FcPattern &match)
{
    // Works on a copy, so the caller's pattern keeps its charset and languages.
    FcPatternPtr kept(FcPatternDuplicate(&match));
    if (!kept)
        return std::nullopt;
    FcPatternDel(kept.get(), FC_CHARSET);
    FcPatternDel(kept.get(), FC_LANG);
    FcChar8 *text = FcNameUnparse(kept.get());
    if (!text)
        return std::nullopt;
    std::string unparsed(Text(text));
    FcStrFree(text);
    return unparsed;
}

// A text that would be refused when read is not written: the store there
// stays as it was.
bool WriteStore(const std::string &path, const std::string &text)
{
    // Uses the same limit that ReadOwnRegularFile applies when reading, so nothing is written that
    // the next run would refuse.
    if (text.size() > kMaxStoreBytes)
        return false;
    TemporaryFile temporary = TemporaryFile::Beside(path, 0600);
    // The store is replaced only by the final rename; a failure at any earlier step leaves the old
    // store in place.
    return temporary.IsOpen() && WriteAll(temporary.Descriptor(), text) && temporary.FinishWriting() &&
           temporary.RenameOver(path);
}

} // namespace

std::string StateOfPath(const std::string &path)
{
    struct stat status {};
    // Any failure of stat counts as absent. Once a path appears, or any of its device, inode, size
    // or times changes, its state string no longer matches.
    if (::stat(path.c_str(), &status) != 0)
        return "absent";
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) +
           ":" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + ":" +
           std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
}

std::vector<std::string> FontSetupFingerprint::CurrentSetup()
{
    std::vector<std::string> setup{"fontconfig\t" + std::to_string(FcGetVersion()),
                                   "program\t" + Escaped(program_invocation_short_name)};
    for (const char *name : kFontconfigVariables) {
        const char *value = std::getenv(name);
        // An unset variable is "-" and a set one is "=value", so a variable set to the empty
        // string differs from one that is unset.
        setup.push_back("env\t" + std::string(name) + "\t" + (value ? "=" + Escaped(value) : std::string("-")));
    }
    return setup;
}

FontSetupFingerprint FontSetupFingerprint::Of(FcConfig *config)
{
    std::vector<std::string> read;
    AddPaths(FcConfigGetConfigFiles(config), read);
    std::vector<std::string> paths;
    // A configuration file added to a folder of them shows in the folder.
    for (const std::string &file : read) {
        paths.push_back(file);
        // Each configuration file is fingerprinted together with the folder that holds it.
        paths.push_back(ParentOf(file));
    }
    AddPaths(FcConfigGetConfigDirs(config), paths);
    AddPaths(FcConfigGetFontDirs(config), paths);
    AddPaths(FcConfigGetCacheDirs(config), paths);
    for (std::string &place : OptionalPlaces())
        paths.push_back(std::move(place));

    FontSetupFingerprint fingerprint;
    fingerprint.setup = CurrentSetup();
    // Empty paths and repeats are dropped and the first-seen order is kept. A configuration that
    // reads the same places therefore yields an equal fingerprint.
    std::set<std::string> seen;
    for (std::string &path : paths)
        if (!path.empty() && seen.insert(path).second)
            fingerprint.paths.emplace_back(path, StateOfPath(path));
    return fingerprint;
}

bool FontSetupFingerprint::Holds() const
{
    // One changed line is enough to fail, for example LANG set differently, as is any path whose
    // state differs now.
    if (setup != CurrentSetup())
        return false;
    for (const auto &[path, state] : paths)
        if (StateOfPath(path) != state)
            return false;
    return true;
}

void FontAnswers::Start(std::string storePath, ConfigurationLoader loader)
{
    const std::lock_guard guard(lock_);
    // Only the first Start takes effect; later calls keep the first path and loader.
    if (started_)
        return;
    storePath_ = std::move(storePath);
    loader_ = std::move(loader);
    started_ = true;
}

void FontAnswers::Prepare()
{
    if (!started_)
        return;
    const std::lock_guard guard(lock_);
    ReadLocked();
    if (!fingerprint_)
        LoadConfigurationLocked();
}

FcConfig *FontAnswers::Configuration() const
{
    // Before Start this falls back to fontconfig's current configuration, which fontconfig itself
    // may load on demand.
    if (started_ && !loaded_)
        return nullptr;
    return FcConfigGetCurrent();
}

void FontAnswers::LoadConfiguration()
{
    // The unlocked check of loaded_ is a quick exit; LoadConfigurationLocked checks it again under
    // the lock.
    if (!started_ || loaded_)
        return;
    const std::lock_guard guard(lock_);
    LoadConfigurationLocked();
}

std::optional<std::vector<std::string>> FontAnswers::Families()
{
    if (!started_)
        return std::nullopt;
    const std::lock_guard guard(lock_);
    ReadLocked();
    return families_;
}

void FontAnswers::KeepFamilies(const std::vector<std::string> &families)
{
    // An empty list is ignored, so families_ never holds an empty list.
    if (!started_ || families.empty())
        return;
    const std::lock_guard guard(lock_);
    if (families_ != families) {
        families_ = families;
        changed_ = true;
    }
}

std::optional<FcPatternPtr> FontAnswers::Match(const FaceRequest &request)
{
    if (!started_)
        return std::nullopt;
    const std::lock_guard guard(lock_);
    ReadLocked();
    const auto found = faces_.find(request);
    if (found == faces_.end())
        return std::nullopt;
    // A stored "noface" gives a present but null pattern. A request not held, or text that no
    // longer parses, gives none, and the caller asks fontconfig instead.
    if (!found->second)
        return FcPatternPtr();
    FcPatternPtr match(FcNameParse(reinterpret_cast<const FcChar8 *>(found->second->c_str())));
    if (!match)
        return std::nullopt;
    return match;
}

void FontAnswers::KeepMatch(const FaceRequest &request, const FcPattern *match)
{
    if (!started_)
        return;
    std::optional<std::string> text;
    // A match that cannot be turned into text is not kept at all.
    if (match && !(text = MatchText(*match)))
        return;
    const std::lock_guard guard(lock_);
    // At the limit, requests already held may still change their answer, but no new ones are
    // added.
    if (faces_.size() >= kMaxKeptFaces && !faces_.contains(request))
        return;
    auto [kept, added] = faces_.try_emplace(request, text);
    if (added || kept->second != text) {
        kept->second = std::move(text);
        changed_ = true;
    }
}

bool FontAnswers::Save()
{
    if (!started_)
        return false;
    const std::lock_guard guard(lock_);
    // Without a fingerprint there is nothing to stamp the answers with, so nothing is written.
    if (!changed_ || !fingerprint_ || storePath_.empty())
        return false;
    // The run has done its work by now; a store it cannot write is no
    // reason to fail it.
    try {
        if (!WriteStore(storePath_, FormatStore(*fingerprint_, families_, faces_)))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // changed_ is cleared only after a successful write, so the next Save tries again after a
    // failure.
    changed_ = false;
    return true;
}

int FontAnswers::ConfigurationLoads() const
{
    const std::lock_guard guard(lock_);
    return loads_;
}

void FontAnswers::ReadLocked()
{
    if (read_)
        return;
    // read_ is set first: a missing or damaged store is tried once per process, not at every
    // question.
    read_ = true;
    if (storePath_.empty())
        return;
    const std::optional<std::string> text = ReadOwnRegularFile(storePath_, kMaxStoreBytes);
    std::optional<StoredAnswers> stored = text ? ParseStore(*text) : std::nullopt;
    // A refused store leaves fingerprint_ and every answer empty.
    if (!stored || !stored->fingerprint.Holds())
        return;
    fingerprint_ = std::move(stored->fingerprint);
    families_ = std::move(stored->families);
    faces_ = std::move(stored->faces);
}

void FontAnswers::LoadConfigurationLocked()
{
    if (loaded_)
        return;
    // The store is read first so that its fingerprint can be compared with the one taken after
    // loading.
    ReadLocked();
    ++loads_;
    if (loader_)
        loader_();
    // Taken after the loader runs, from the configuration fontconfig actually made current.
    FontSetupFingerprint fresh = FontSetupFingerprint::Of(FcConfigGetCurrent());
    // Answers read for a setup that has changed since are not written again.
    if (fingerprint_ && *fingerprint_ != fresh)
        ForgetAnswersLocked();
    fingerprint_ = std::move(fresh);
    // loaded_ is set last, after fingerprint_, so readers that check it without the lock never see
    // it set while the fingerprint is missing.
    loaded_ = true;
}

void FontAnswers::ForgetAnswersLocked()
{
    families_.reset();
    faces_.clear();
}

FontAnswers &ProcessFontAnswers()
{
    // Made on the first call; C++ makes that first initialisation thread-safe.
    static FontAnswers answers;
    return answers;
}

std::string FontAnswersPath()
{
    const std::string folder = settings::UserCacheFolder("lumora");
    // An empty path makes ReadLocked skip reading and Save return false.
    return folder.empty() ? std::string() : folder + "/" + kStoreName;
}

} // namespace lumora
