#pragma once
// Owned files and whole writes: the small pieces every subsystem that writes
// files needs, in one place.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// An owned file descriptor; -1 owns nothing.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd &operator=(UniqueFd &&other) noexcept;

    int get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Reset(int fd);
    // Gives the descriptor up to a new owner.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, reporting whether everything reached the file: some file
    // systems deliver write errors only here.
    bool Close();

private:
    int fd_;
};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Writes every byte, retrying short and interrupted writes; false on any
// failure (a full disk included).
bool WriteAll(int fd, std::string_view bytes);
bool WriteAll(int fd, const void *data, std::size_t size);
bool WriteAll(std::FILE *file, const void *data, std::size_t size);

// The whole of a regular file of at most largest bytes; nothing when it
// cannot be opened or read, is no regular file (a pipe is never waited
// for) or is larger.
std::optional<std::string> ReadRegularFile(const std::string &path, std::size_t largest);
// The same for a file of this user's that the path names itself: a file of
// another owner, or a symbolic link to any file, gives nothing. For what
// this user's own runs left for each other to trust.
std::optional<std::string> ReadOwnRegularFile(const std::string &path, std::size_t largest);

// Whether a process of that pid may still be running (for this user's
// leftovers: a pid that is not alive cannot come back for its files).
bool ProcessIsAlive(pid_t pid);

// A file this process created under a fresh name, removed again when the
// object goes unless it was renamed over its target. Leftovers of a killed
// process beside the same target are removed once their process is gone.
class TemporaryFile {
public:
    // A hidden sibling of `target` (".name.tmp<pid>.<n>"), for writing a
    // replacement that is then renamed over the target.
    static TemporaryFile Beside(const std::string &target, mode_t mode);
    // "<directory>/<prefix>XXXXXX<suffix>", for a file another program fills.
    static TemporaryFile In(const std::string &directory, const std::string &prefix, const std::string &suffix);

    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&) = delete;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile();

    bool IsOpen() const { return file_.IsOpen(); }
    int Descriptor() const { return file_.get(); }
    const std::string &Path() const { return path_; }
    // Flushes the contents to the disk and closes the descriptor.
    bool FinishWriting();
    bool RenameOver(const std::string &target);

private:
    TemporaryFile() = default;

    UniqueFd file_;
    std::string path_; // only a file we created is ours to remove
    bool renamed_ = false;
};

} // namespace lumora
