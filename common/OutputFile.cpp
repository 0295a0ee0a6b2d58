#include "common/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

// Someone racing us may plant a new link right after each removal; after
// this many rounds the file is given up rather than fought over for ever.
constexpr int kCreateAttempts = 16;

constexpr mode_t kNewFileMode = 0666; // the umask decides, as for any new file

int CreateNew(const std::string &path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
}

// A file we may go on writing in place: a plain file with no other name
// (a hard link would carry our writes to its other name).
bool IsPlainSingleFile(const struct stat &status) { return S_ISREG(status.st_mode) && status.st_nlink == 1; }

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the plain file that was seen at the path, emptied for Replace; -1
// with errno ESTALE when something else has taken its place meanwhile.
int OpenExisting(const std::string &path, const struct stat &seen, OutputMode mode)
{
    const int flags = mode == OutputMode::Append ? O_APPEND : 0;
    const int fd = ::open(path.c_str(), O_WRONLY | flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return (errno == ELOOP || errno == ENOENT || errno == ENXIO) ? (errno = ESTALE, -1) : -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !SameFile(opened, seen) || !IsPlainSingleFile(opened)) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    if (mode == OutputMode::Replace && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    // Writes are ordinary blocking writes again.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

UniqueFd OpenOutputFile(const std::string &path, OutputMode mode)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) != 0) {
            if (errno != ENOENT)
                return UniqueFd(-1);
            const int fd = CreateNew(path);
            if (fd >= 0 || errno != EEXIST)
                return UniqueFd(fd);
            continue; // something appeared at the name meanwhile
        }
        if (S_ISLNK(existing.st_mode) || (S_ISREG(existing.st_mode) && existing.st_nlink > 1)) {
            // A link goes; the name then gets a file of our own.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return UniqueFd(-1);
            continue;
        }
        if (!S_ISREG(existing.st_mode)) {
            // A folder, device or pipe is nobody's output file: left alone.
            errno = EEXIST;
            return UniqueFd(-1);
        }
        const int fd = OpenExisting(path, existing, mode);
        if (fd >= 0)
            return UniqueFd(fd);
        if (errno != ESTALE)
            return UniqueFd(-1);
    }
    errno = ELOOP;
    return UniqueFd(-1);
}

FilePtr OpenOutputStream(const std::string &path, OutputMode mode)
{
    UniqueFd fd = OpenOutputFile(path, mode);
    if (fd.get() < 0)
        return nullptr;
    std::FILE *stream = ::fdopen(fd.get(), mode == OutputMode::Append ? "a" : "w");
    if (!stream)
        return nullptr;
    fd.Release();
    return FilePtr(stream);
}

bool WriteOutputFile(const std::string &path, std::string_view bytes, OutputMode mode)
{
    UniqueFd fd = OpenOutputFile(path, mode);
    return fd.get() >= 0 && WriteAll(fd.get(), bytes) && fd.Close();
}

bool CopyToOutputFile(const std::string &source, const std::string &target)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    UniqueFd out = OpenOutputFile(target, OutputMode::Replace);
    if (out.get() < 0)
        return false;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return out.Close();
        if (!WriteAll(out.get(), std::string_view(chunk, size_t(got))))
            return false;
    }
}

} // namespace lumora
