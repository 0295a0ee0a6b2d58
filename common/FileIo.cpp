/*
 * Owns file descriptors, writes whole buffers, reads regular files up to a size limit and makes
 * temporary files. Beside first removes the leftovers of dead writers (found through WriterOf and
 * ProcessIsAlive), then creates its own name with O_EXCL. The caller writes, calls FinishWriting
 * and then RenameOver, and the destructor unlinks the file unless the rename succeeded.
 * ReadRegularFile and ReadOwnRegularFile run their own open and fstat checks, then share
 * ReadOpenFile.
 */
#include "common/FileIo.h"

#include "common/PathParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

namespace lumora {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // Self-move is skipped, since Close would otherwise shut the very descriptor that is then
    // taken over.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void UniqueFd::Reset(int fd)
{
    Close();
    fd_ = fd;
}

bool UniqueFd::Close()
{
    const int fd = fd_;
    fd_ = -1;
    // The field is cleared before close, so a failed close is never retried on a descriptor number
    // that may already be reused; an empty holder counts as success.
    return fd < 0 || ::close(fd) == 0;
}

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin for ever.
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

bool WriteAll(std::FILE *file, const void *data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

namespace {

// The temporary files beside a target are named "." + its name + ".tmp" +
// the writer's pid + "." + an attempt number.
std::string TemporaryPrefix(const std::string &name) { return "." + name + ".tmp"; }

// The pid in such a name, or 0 when the name is not one.
pid_t WriterOf(const std::string &entry, const std::string &prefix)
{
    if (entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::size_t dot = entry.find('.', prefix.size());
    // The pid part must be non-empty and at most 9 digits, which keeps stol in range, and an
    // attempt number must follow the dot; for prefix ".a.txt.tmp", the entry ".a.txt.tmp1234.0"
    // gives pid 1234.
    if (dot == std::string::npos || dot == prefix.size() || dot + 1 == entry.size() || dot - prefix.size() > 9)
        return 0;
    const std::string digits = entry.substr(prefix.size(), dot - prefix.size()) + entry.substr(dot + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return pid_t(std::stol(entry.substr(prefix.size(), dot - prefix.size())));
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

// A writer killed in the middle of a write leaves its temporary file; the
// next write beside the same target removes those of this user whose
// writer is gone.
void RemoveStaleTemporaryFiles(const std::string &folder, const std::string &name)
{
    const std::string prefix = TemporaryPrefix(name);
    std::unique_ptr<DIR, DirectoryCloser> entries(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries.get())) {
        const pid_t writer = WriterOf(entry->d_name, prefix);
        // Entries of this process, and those whose pid may still be running (including one that
        // kill cannot signal), are left alone.
        if (writer <= 0 || writer == ::getpid() || ProcessIsAlive(writer))
            continue;
        const std::string path = folder + entry->d_name;
        struct stat status {};
        // lstat does not follow links, so only a regular file owned by this effective user is
        // unlinked.
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
}

// The rest of a regular file that is open already, up to largest bytes.
std::optional<std::string> ReadOpenFile(const UniqueFd &file, const struct stat &status, std::size_t largest)
{
    if (!S_ISREG(status.st_mode) || std::size_t(status.st_size) > largest)
        return std::nullopt;
    // One byte more than the file holds, so that its end shows as a short
    // read; a file that grows meanwhile is read on up to the limit.
    std::string bytes(std::size_t(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > largest)
                return std::nullopt;
            // The buffer doubles, but never past largest + 1, so filling that extra byte reveals a
            // file over the limit; for a stated size of 10 and a limit of 100 it grows 11, 22, 44,
            // 88, 101.
            bytes.resize(std::min(largest + 1, 2 * filled));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += std::size_t(count);
    }
    if (filled > largest)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::string &path, std::size_t largest)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, and ReadOpenFile then refuses anything
    // that is not regular.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.get(), &status) != 0)
        return std::nullopt;
    return ReadOpenFile(file, status, largest);
}

std::optional<std::string> ReadOwnRegularFile(const std::string &path, std::size_t largest)
{
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, and the owner is
    // checked on the opened descriptor rather than on the path.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.get(), &status) != 0 || status.st_uid != ::geteuid())
        return std::nullopt;
    return ReadOpenFile(file, status, largest);
}

// Signal 0 only probes, and any error other than ESRCH (EPERM for another user's process, for one)
// counts as alive.
bool ProcessIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TemporaryFile TemporaryFile::Beside(const std::string &target, mode_t mode)
{
    TemporaryFile temporary;
    const std::string folder = FolderWithSlash(target);
    const std::string name = FileNameOf(target);
    RemoveStaleTemporaryFiles(folder, name);
    // Candidates differ only in the attempt number; EEXIST moves on to the next number, and any
    // other error stops at once and leaves the object unopened.
    for (int attempt = 0; attempt < 100 && !temporary.IsOpen(); ++attempt) {
        const std::string candidate =
            folder + TemporaryPrefix(name) + std::to_string(::getpid()) + "." + std::to_string(attempt);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary.file_.Reset(fd);
            temporary.path_ = candidate;
        } else if (errno != EEXIST)
            break;
    }
    return temporary;
}

TemporaryFile TemporaryFile::In(const std::string &directory, const std::string &prefix, const std::string &suffix)
{
    TemporaryFile temporary;
    std::string pattern = WithTrailingSlash(directory) + prefix + "XXXXXX" + suffix;
    // mkstemps replaces the six X characters in place, so the pattern afterwards holds the created
    // path; the suffix length tells it where the Xs end.
    const int fd = ::mkstemps(pattern.data(), int(suffix.size()));
    if (fd >= 0) {
        temporary.file_.Reset(fd);
        temporary.path_ = std::move(pattern);
    }
    return temporary;
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : file_(std::move(other.file_)), path_(std::exchange(other.path_, {})), renamed_(other.renamed_)
{}

TemporaryFile::~TemporaryFile()
{
    file_.Close();
    if (!renamed_ && !path_.empty())
        ::unlink(path_.c_str());
}

// fsync runs before close so that the data is on disk before RenameOver makes it visible under the
// target's name.
bool TemporaryFile::FinishWriting() { return ::fsync(file_.get()) == 0 && file_.Close(); }

bool TemporaryFile::RenameOver(const std::string &target)
{
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
}

} // namespace lumora
