#include "common/FileIo.h"

#include "common/PathParts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace lumora {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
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
    return fd < 0 || ::close(fd) == 0;
}

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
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

TemporaryFile TemporaryFile::Beside(const std::string &target, mode_t mode)
{
    TemporaryFile temporary;
    const std::string folder = FolderWithSlash(target);
    const std::string name = FileNameOf(target);
    for (int attempt = 0; attempt < 100 && !temporary.IsOpen(); ++attempt) {
        const std::string candidate =
            folder + "." + name + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(attempt);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary.file_.Reset(fd);
            temporary.path_ = candidate;
        }
        else if (errno != EEXIST)
            break;
    }
    return temporary;
}

TemporaryFile TemporaryFile::In(const std::string &directory, const std::string &prefix, const std::string &suffix)
{
    TemporaryFile temporary;
    std::string pattern = WithTrailingSlash(directory) + prefix + "XXXXXX" + suffix;
    const int fd = ::mkstemps(pattern.data(), int(suffix.size()));
    if (fd >= 0) {
        temporary.file_.Reset(fd);
        temporary.path_ = std::move(pattern);
    }
    return temporary;
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : file_(std::move(other.file_)), path_(std::exchange(other.path_, {})), renamed_(other.renamed_)
{
}

TemporaryFile::~TemporaryFile()
{
    file_.Close();
    if (!renamed_ && !path_.empty())
        ::unlink(path_.c_str());
}

bool TemporaryFile::FinishWriting() { return ::fsync(file_.get()) == 0 && file_.Close(); }

bool TemporaryFile::RenameOver(const std::string &target)
{
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
}

} // namespace lumora
