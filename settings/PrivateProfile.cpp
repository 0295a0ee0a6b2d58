#include "settings/PrivateProfile.h"

#include "common/AsciiText.h"
#include "common/FileIo.h"
#include "common/PathParts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lumora {
namespace {

// ---------------------------------------------------------------------------
// Text helpers

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string_view TrimLeft(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimRight(std::string_view text)
{
    const auto last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsEnclosedInQuotes(std::string_view value)
{
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

std::string_view WithoutEnclosingQuotes(std::string_view value)
{
    return IsEnclosedInQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

bool EndsWithCarriageReturn(std::string_view line) { return !line.empty() && line.back() == '\r'; }

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// ---------------------------------------------------------------------------
// Lines of an INI file

enum class LineKind { Other, SectionHeader, KeyValue };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::string_view value;      // trimmed, quotes still on
    std::size_t valueOffset = 0; // where the value's text starts in the line
};

ParsedLine ParseLine(std::string_view line, bool isFirstLine)
{
    std::size_t offset = 0;
    if (isFirstLine && line.starts_with(kUtf8ByteOrderMark))
        offset = kUtf8ByteOrderMark.size();
    const std::string_view rest = TrimLeft(line.substr(offset));
    if (rest.empty() || rest.front() == ';')
        return {};
    const std::size_t start = line.size() - rest.size();
    if (rest.front() == '[') {
        const auto close = rest.rfind(']');
        if (close == std::string_view::npos)
            return {};
        return {LineKind::SectionHeader, Trim(rest.substr(1, close - 1)), {}, 0};
    }
    const auto equals = line.find('=', start);
    if (equals == std::string_view::npos)
        return {};
    const std::string_view name = Trim(line.substr(start, equals - start));
    if (name.empty())
        return {};
    std::size_t valueOffset = equals + 1;
    while (valueOffset < line.size() && (line[valueOffset] == ' ' || line[valueOffset] == '\t'))
        ++valueOffset;
    return {LineKind::KeyValue, name, Trim(line.substr(valueOffset)), valueOffset};
}

// The file as lines without their '\n'; a '\r' before it stays in the line.
struct IniDocument {
    std::vector<std::string> lines;
    bool endsWithNewline = true;

    ParsedLine Parse(std::size_t index) const { return ParseLine(lines[index], index == 0); }
};

// Calls visit(line, isFirstLine) for each line of the bytes, without its
// '\n', until it returns false: the lines SplitLines would make, without
// copying them, for readers that only look.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit visit)
{
    for (bool first = true; !bytes.empty(); first = false) {
        const auto newline = bytes.find('\n');
        if (!visit(bytes.substr(0, newline), first))
            return;
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
    }
}

// Calls visit(parsed line, line) for each key line of the sections named
// `section`, in file order, until it returns false.
template <typename Visit>
void ForEachKeyOfSection(std::string_view bytes, std::string_view section, Visit visit)
{
    bool inside = false;
    ForEachLine(bytes, [&](std::string_view line, bool isFirstLine) {
        // Outside the section only a header matters; most lines of a big
        // file are keys of other sections.
        if (!inside && !isFirstLine && !TrimLeft(line).starts_with('['))
            return true;
        const ParsedLine parsed = ParseLine(line, isFirstLine);
        if (parsed.kind == LineKind::SectionHeader)
            inside = EqualsIgnoringAsciiCase(parsed.name, section);
        else if (inside && parsed.kind == LineKind::KeyValue)
            return visit(parsed, line);
        return true;
    });
}

// The first line of `key` in the sections, in file order, as FindKey finds it.
std::optional<std::pair<ParsedLine, std::string_view>> FindKeyLine(std::string_view bytes, std::string_view section,
                                                                   std::string_view key)
{
    std::optional<std::pair<ParsedLine, std::string_view>> found;
    ForEachKeyOfSection(bytes, section, [&](const ParsedLine &parsed, std::string_view line) {
        if (!EqualsIgnoringAsciiCase(parsed.name, key))
            return true;
        found.emplace(parsed, line);
        return false;
    });
    return found;
}

// Whether setting the key to `value` would leave the file as it is: its line
// already holds exactly that text after the '='.
bool HoldsValue(std::string_view bytes, std::string_view section, std::string_view key, std::string_view value)
{
    const auto found = FindKeyLine(bytes, section, key);
    if (!found)
        return false;
    std::string_view stored = found->second.substr(found->first.valueOffset);
    if (EndsWithCarriageReturn(stored))
        stored.remove_suffix(1);
    return stored == value;
}

IniDocument SplitLines(std::string_view bytes)
{
    IniDocument document;
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            document.lines.emplace_back(bytes);
            document.endsWithNewline = false;
            break;
        }
        document.lines.emplace_back(bytes.substr(0, newline));
        bytes.remove_prefix(newline + 1);
    }
    return document;
}

std::string JoinLines(const IniDocument &document)
{
    std::string bytes;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        bytes += document.lines[i];
        if (i + 1 < document.lines.size() || document.endsWithNewline)
            bytes += '\n';
    }
    return bytes;
}

// Lines [header, end) of one section: its header and everything up to the
// next header.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::vector<SectionSpan> FindSections(const IniDocument &document, std::string_view section)
{
    std::vector<SectionSpan> spans;
    bool inside = false;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const ParsedLine parsed = document.Parse(i);
        if (parsed.kind != LineKind::SectionHeader)
            continue;
        if (inside)
            spans.back().end = i;
        inside = EqualsIgnoringAsciiCase(parsed.name, section);
        if (inside)
            spans.push_back({i, document.lines.size()});
    }
    return spans;
}

// Index of the first line of `key` in the sections, in file order.
std::optional<std::size_t> FindKey(const IniDocument &document, const std::vector<SectionSpan> &spans,
                                   std::string_view key)
{
    for (const SectionSpan &span : spans)
        for (std::size_t i = span.header + 1; i < span.end; ++i) {
            const ParsedLine parsed = document.Parse(i);
            if (parsed.kind == LineKind::KeyValue && EqualsIgnoringAsciiCase(parsed.name, key))
                return i;
        }
    return std::nullopt;
}

// New lines follow the file's own line ending.
std::string LineEndingOf(const IniDocument &document)
{
    return !document.lines.empty() && EndsWithCarriageReturn(document.lines.front()) ? "\r" : "";
}

void InsertLine(IniDocument &document, std::size_t index, std::string line)
{
    if (index == document.lines.size())
        document.endsWithNewline = true;
    document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void SetKeyInDocument(IniDocument &document, std::string_view section, std::string_view key, std::string_view value)
{
    const std::vector<SectionSpan> spans = FindSections(document, section);
    if (const auto index = FindKey(document, spans, key)) {
        std::string &line = document.lines[*index];
        const bool carriageReturn = EndsWithCarriageReturn(line);
        line = line.substr(0, document.Parse(*index).valueOffset) + std::string(value) + (carriageReturn ? "\r" : "");
        return;
    }
    const std::string ending = LineEndingOf(document);
    const std::string keyLine = std::string(key) + "=" + std::string(value) + ending;
    if (!spans.empty()) {
        // After the section's last non-blank line, so that a blank line that
        // separates it from the next section keeps separating.
        std::size_t insertAt = spans.front().header + 1;
        for (std::size_t i = insertAt; i < spans.front().end; ++i)
            if (!IsBlankLine(document.lines[i]))
                insertAt = i + 1;
        InsertLine(document, insertAt, keyLine);
        return;
    }
    if (!document.lines.empty() && !IsBlankLine(document.lines.back()))
        InsertLine(document, document.lines.size(), ending);
    InsertLine(document, document.lines.size(), "[" + std::string(section) + "]" + ending);
    InsertLine(document, document.lines.size(), keyLine);
}

void DeleteKeyInDocument(IniDocument &document, std::string_view section, std::string_view key)
{
    // From the back, so that the spans' indices stay valid while erasing.
    const std::vector<SectionSpan> spans = FindSections(document, section);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        for (std::size_t i = span->end; i-- > span->header + 1;) {
            const ParsedLine parsed = document.Parse(i);
            if (parsed.kind == LineKind::KeyValue && EqualsIgnoringAsciiCase(parsed.name, key))
                document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

void DeleteSectionInDocument(IniDocument &document, std::string_view section)
{
    const std::vector<SectionSpan> spans = FindSections(document, section);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                             document.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
}

// ---------------------------------------------------------------------------
// What can be stored in an INI line and read back as written

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsStorableSection(std::string_view section)
{
    return !section.empty() && Trim(section) == section && section.find(']') == std::string_view::npos &&
           !HasLineBreakOrNul(section);
}

bool IsStorableKey(std::string_view key)
{
    return !key.empty() && Trim(key) == key && key.find('=') == std::string_view::npos && key.front() != ';' &&
           key.front() != '[' && !HasLineBreakOrNul(key);
}

bool IsStorableValue(std::string_view value) { return !HasLineBreakOrNul(value); }

// ---------------------------------------------------------------------------
// File access

enum class ReadStatus { Read, Missing, Failed };

struct FileBytes {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
};

FileBytes ReadWholeFile(const std::string &path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return {(errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed, {}};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {ReadStatus::Failed, {}};
    FileBytes result{ReadStatus::Read, {}};
    char chunk[8192];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count == 0)
            return result;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return {ReadStatus::Failed, {}};
        }
        result.bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

// A file reached through a symbolic link is replaced where it lives, so that
// the link keeps pointing at it.
std::string ResolveSymbolicLink(const std::string &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// Makes the rename itself durable; a failure here loses nothing that a
// reader could see, so it is not reported.
void SyncDirectory(const std::string &directory)
{
    UniqueFd handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.IsOpen())
        ::fsync(handle.get());
}

bool ReplaceFileAtomically(const std::string &path, std::string_view bytes, mode_t newFileMode)
{
    const std::string target = ResolveSymbolicLink(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    TemporaryFile temporary = TemporaryFile::Beside(target, exists ? S_IRUSR | S_IWUSR : newFileMode);
    if (!temporary.IsOpen())
        return false;
    if (exists) {
        if (::fchmod(temporary.Descriptor(), existing.st_mode & 07777) != 0)
            return false;
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            // Only a privileged writer can keep a foreign owner; otherwise the
            // file becomes the writer's, as any rewritten file would.
            [[maybe_unused]] const int ignored = ::fchown(temporary.Descriptor(), existing.st_uid, existing.st_gid);
        }
    }
    if (!WriteAll(temporary.Descriptor(), bytes) || !temporary.FinishWriting() || !temporary.RenameOver(target))
        return false;
    SyncDirectory(ParentOf(target));
    return true;
}

// A write reads, edits and replaces the file; two threads doing that at once
// would lose one of the edits. The platform's profile functions serialise
// single operations, and so does this lock (one for all files: writes are
// rare and short). Reads need no lock, since a rename is atomic.
std::mutex &IniWriteLock()
{
    static std::mutex lock;
    return lock;
}

// The same between processes: runs that share a profile take turns through
// an flock on "<file>.lock" beside the file (the file itself is replaced by
// every write, so a lock on it would be on a file that is gone). The lock file
// stays; removing it would let a run lock a file nobody else finds. Where it
// cannot be made the write goes on without it, and fails itself when the
// folder takes no files.
class IniFileLock {
public:
    explicit IniFileLock(const std::string &path)
        : fd_(::open((ResolveSymbolicLink(path) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     S_IRUSR | S_IWUSR))
    {
        if (fd_.IsOpen())
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    IniFileLock(const IniFileLock &) = delete;
    IniFileLock &operator=(const IniFileLock &) = delete;

private:
    UniqueFd fd_; // closing it drops the lock
};

// `unchanged` tells from the file's bytes, without editing them, that the
// edit would change nothing (most writes store what is there already).
bool EditIniFile(const std::string &path, mode_t newFileMode, const std::function<void(IniDocument &)> &edit,
                 const std::function<bool(std::string_view)> &unchanged = {})
{
    // Most writes store what is there already: a look without the locks
    // tells, since a reader always sees a whole file, and a write of the
    // same value is done whenever it finds it there.
    if (unchanged) {
        const FileBytes current = ReadWholeFile(path);
        if (current.status == ReadStatus::Read && unchanged(current.bytes))
            return true;
    }
    std::lock_guard guard(IniWriteLock());
    const IniFileLock fileLock(path);
    const FileBytes old = ReadWholeFile(path);
    // A file that exists but cannot be read must not be replaced by one that
    // holds only the new key.
    if (old.status == ReadStatus::Failed)
        return false;
    if (unchanged && old.status == ReadStatus::Read && unchanged(old.bytes))
        return true;
    IniDocument document = SplitLines(old.bytes);
    edit(document);
    const std::string bytes = JoinLines(document);
    if (bytes == old.bytes) // nothing changed (or nothing to delete in a missing file)
        return true;
    return ReplaceFileAtomically(path, bytes, newFileMode);
}

std::optional<std::string> FindValue(const std::string &path, std::string_view section, std::string_view key)
{
    const FileBytes file = ReadWholeFile(path);
    if (file.status != ReadStatus::Read)
        return std::nullopt;
    const auto found = FindKeyLine(file.bytes, section, key);
    if (!found)
        return std::nullopt;
    return std::string(WithoutEnclosingQuotes(found->first.value));
}

// A missing file has nothing to delete; looking before the lock keeps a
// deletion from making the lock file where there is no file.
bool IsMissing(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

std::string ReadIniText(std::string_view section, std::string_view key, std::string_view defaultText,
                        const std::string &path, std::size_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    std::string text = FindValue(path, section, key).value_or(std::string(TrimRight(defaultText)));
    if (text.size() > bufferSize - 1)
        text.resize(bufferSize - 1);
    return text;
}

std::size_t CopyIniText(std::string_view section, std::string_view key, const char *defaultText, char *buffer,
                        std::size_t bufferSize, const std::string &path)
{
    if (!buffer || bufferSize == 0)
        return 0;
    const std::string text = ReadIniText(section, key, defaultText ? defaultText : "", path, bufferSize);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return text.size();
}

int ReadIniInt(std::string_view section, std::string_view key, int defaultValue, const std::string &path)
{
    const auto value = FindValue(path, section, key);
    if (!value)
        return defaultValue;
    return LeadingDecimalNumber(*value, NumberOverflow::Wrap).value_or(defaultValue);
}

void VisitIniSection(std::string_view section, const std::string &path,
                     const std::function<void(std::string_view key, std::string_view value)> &visit)
{
    const FileBytes file = ReadWholeFile(path);
    if (file.status != ReadStatus::Read)
        return;
    ForEachKeyOfSection(file.bytes, section, [&](const ParsedLine &parsed, std::string_view) {
        visit(parsed.name, WithoutEnclosingQuotes(parsed.value));
        return true;
    });
}

bool WriteIniText(std::string_view section, std::string_view key, std::string_view value, const std::string &path,
                  mode_t newFileMode)
{
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value))
        return false;
    return EditIniFile(
        path, newFileMode, [&](IniDocument &document) { SetKeyInDocument(document, section, key, value); },
        [&](std::string_view bytes) { return HoldsValue(bytes, section, key, value); });
}

std::optional<std::string> ReadOrStoreIniText(std::string_view section, std::string_view key,
                                              std::string_view valueIfMissing, const std::string &path,
                                              mode_t newFileMode)
{
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(valueIfMissing))
        return std::nullopt;
    std::optional<std::string> stored;
    const auto present = [&](std::string_view bytes) {
        if (const auto found = FindKeyLine(bytes, section, key))
            stored = std::string(WithoutEnclosingQuotes(found->first.value));
        return stored.has_value();
    };
    const auto store = [&](IniDocument &document) { SetKeyInDocument(document, section, key, valueIfMissing); };
    if (!EditIniFile(path, newFileMode, store, present))
        return std::nullopt;
    return stored ? stored : std::string(valueIfMissing);
}

bool DeleteIniKey(std::string_view section, std::string_view key, const std::string &path)
{
    if (IsMissing(path))
        return true;
    return EditIniFile(path, kDefaultIniFileMode,
                       [&](IniDocument &document) { DeleteKeyInDocument(document, section, key); });
}

bool DeleteIniSection(std::string_view section, const std::string &path)
{
    if (IsMissing(path))
        return true;
    return EditIniFile(path, kDefaultIniFileMode,
                       [&](IniDocument &document) { DeleteSectionInDocument(document, section); });
}

std::string QuoteIniValue(std::string_view value)
{
    const bool needsQuotes = !value.empty() && (Trim(value).size() != value.size() || IsEnclosedInQuotes(value));
    return needsQuotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

} // namespace lumora
