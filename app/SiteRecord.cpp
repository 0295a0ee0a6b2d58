/*
 * Keeps, in a small text file inside the output folder, the list of files a run writes there, and
 * reads that list back. The file has a fixed first line, then "complete" or "incomplete", then one
 * file name per line. Names that are empty, ".", "..", the record's own name, or that contain '/'
 * or NUL are dropped both when writing and when reading. RemoveFilesOf applies the same test, so
 * it only ever unlinks entries directly inside the folder. A record is written under a ".new" name
 * first and renamed over the old one.
 */
#include "app/SiteRecord.h"

#include "common/FileIo.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace lumora::app {

namespace {

// ParseSiteRecord refuses any text whose first line differs, another number included.
constexpr const char *kFirstLine = "lumora site record 1";
constexpr const char *kComplete = "complete";
constexpr const char *kIncomplete = "incomplete";
// The record is at most a few lines per page; anything far larger is not one.
constexpr std::size_t kLargestRecord = 64u << 20;

bool IsPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name != kSiteRecordName &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string InFolder(const std::string &folder, const std::string &name)
{
    // An empty folder means the current one: the name is then looked up under ".".
    return WithTrailingSlash(folder.empty() ? "." : folder) + name;
}

// The record's bytes, read without following a link planted at its name.
std::optional<std::string> ReadRecordBytes(const std::string &path)
{
    // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps a FIFO from blocking the open;
    // fstat then refuses anything other than a regular file, or one larger than 64 MiB.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::size_t(status.st_size) > kLargestRecord)
        return std::nullopt;
    std::string bytes;
    char chunk[65536];
    // The loop reads until end of file; any read error discards all that was read so far.
    for (ssize_t got; (got = ::read(fd.get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0)
            return std::nullopt;
        bytes.append(chunk, std::size_t(got));
    }
    return bytes;
}

} // namespace

std::string SiteRecordText(const SiteRecord &record)
{
    std::string text = std::string(kFirstLine) + "\n" + (record.complete ? kComplete : kIncomplete) + "\n";
    for (const std::string &name : record.files)
        if (IsPlainName(name) && name.find('\n') == std::string::npos)
            text += name + "\n";
    return text;
}

std::optional<SiteRecord> ParseSiteRecord(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    // Both header lines are required; an empty text, or one with a single line, is not a record.
    if (!std::getline(lines, line) || line != kFirstLine || !std::getline(lines, line) ||
        (line != kComplete && line != kIncomplete))
        return std::nullopt;
    SiteRecord record;
    record.complete = line == kComplete;
    while (std::getline(lines, line))
        if (IsPlainName(line))
            record.files.insert(line);
    return record;
}

std::optional<SiteRecord> ReadSiteRecord(const std::string &folder)
{
    const std::optional<std::string> bytes = ReadRecordBytes(InFolder(folder, kSiteRecordName));
    return bytes ? ParseSiteRecord(*bytes) : std::nullopt;
}

bool WriteSiteRecord(const std::string &folder, const SiteRecord &record)
{
    const std::string path = InFolder(folder, kSiteRecordName);
    const std::string next = path + ".new";
    // rename replaces the record in one step within the folder; on any failure the ".new" file is
    // removed and the old record stays.
    if (!WriteOutputFile(next, SiteRecordText(record)) || ::rename(next.c_str(), path.c_str()) != 0) {
        ::unlink(next.c_str());
        return false;
    }
    return true;
}

bool SiteLooksConverted(const std::string &startPage)
{
    std::error_code error;
    if (!std::filesystem::exists(startPage, error))
        return false;
    const std::optional<SiteRecord> record = ReadSiteRecord(FolderOf(startPage));
    // A start page without a record, e.g. written by another program, counts as converted; only a
    // record marked incomplete makes it count as not converted.
    return !record || record->complete;
}

void RemoveFilesOf(const std::string &folder, const std::set<std::string> &names)
{
    for (const std::string &name : names) {
        if (!IsPlainName(name))
            continue;
        const std::string path = InFolder(folder, name);
        struct stat status {};
        // lstat means that a link is unlinked itself and never followed; directories are skipped,
        // and failed unlinks are not reported.
        if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            ::unlink(path.c_str());
    }
}

} // namespace lumora::app
