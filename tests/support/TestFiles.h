#pragma once
// Small file helpers for the tests.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lumora::test {

inline std::string ReadFileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder where the build puts the executables and the files shipped
// beside them (config.ini, the site templates), whatever folder a test names
// as the executable's.
inline std::filesystem::path ShippedFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

inline std::string ShippedFile(const std::string &name) { return (ShippedFolder() / name).string(); }

// Files of this process grow no larger than the limit while it lives; the
// write that would pass it fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_ {};
    void (*oldHandler_)(int);
};

} // namespace lumora::test

#include "support/PdfBuilder.h" // TempDir
