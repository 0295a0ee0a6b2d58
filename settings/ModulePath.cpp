/*
 * Finds the folder of the program's files. A folder counts when it holds the marker file. The
 * candidates are the running executable's folder, the folder of the binary holding this code, an
 * install data folder relative to each, and the configured install data folder.
 * ExecutableDirectory lets the environment variable win on every call, and otherwise caches the
 * first match, falling back to the executable's folder or "./".
 */
#include "settings/ModulePath.h"

#include "common/PathParts.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#if !defined(LUMORA_DATA_FROM_BIN) || !defined(LUMORA_DATA_FROM_LIB) || !defined(LUMORA_INSTALL_DATA_DIR)
#error "The install layout is given by the build"
#endif

namespace lumora {

namespace fs = std::filesystem;

namespace {

std::string DirectoryOf(const fs::path &file)
{
    std::error_code error;
    // canonical follows symbolic links, so a linked binary yields the folder of the file it points
    // at. Any error gives an empty string, which callers skip as no candidate.
    const fs::path resolved = fs::canonical(file, error);
    return error ? std::string() : WithTrailingSlash(resolved.parent_path().string());
}

// The file this code was loaded from: the program itself when the engine is
// linked in, else the engine's shared library.
std::string EngineBinaryDirectory()
{
    Dl_info info{};
    // The address of a function in this code names the binary it was loaded from. A name that is
    // not absolute is refused, as it would resolve against the current directory.
    if (::dladdr(reinterpret_cast<void *>(&EngineBinaryDirectory), &info) == 0 || !info.dli_fname ||
        info.dli_fname[0] != '/')
        return {};
    return DirectoryOf(info.dli_fname);
}

bool HoldsProgramFiles(const std::string &directory)
{
    std::error_code error;
    return !directory.empty() && fs::is_regular_file(directory + kProgramFileMarker, error);
}

// lexically_normal collapses "dir/.." steps without touching the disk.
std::string Normal(const std::string &path) { return WithTrailingSlash(fs::path(path).lexically_normal().string()); }

} // namespace

std::string RunningExecutableDirectory()
{
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : WithTrailingSlash(executable.parent_path().string());
}

std::vector<std::string> ProgramFileCandidates()
{
    const std::string executable = RunningExecutableDirectory();
    const std::string engine = EngineBinaryDirectory();
    std::vector<std::string> candidates;
    for (const std::string &directory : {executable, engine})
        if (!directory.empty())
            candidates.push_back(directory);
    if (!executable.empty())
        candidates.push_back(Normal(executable + LUMORA_DATA_FROM_BIN));
    if (!engine.empty())
        candidates.push_back(Normal(engine + LUMORA_DATA_FROM_LIB));
    candidates.push_back(WithTrailingSlash(LUMORA_INSTALL_DATA_DIR));
    return candidates;
}

std::string FirstHoldingProgramFiles(const std::vector<std::string> &candidates)
{
    for (const std::string &candidate : candidates)
        if (HoldsProgramFiles(candidate))
            return candidate;
    return {};
}

std::string ExecutableDirectory()
{
    // Checked on every call, outside the cache, so a changed variable takes effect at once.
    if (const char *overridden = std::getenv(kModuleDirectoryVariable); overridden && *overridden)
        return WithTrailingSlash(overridden);
    // Neither the executable nor the installed files move under a running
    // process, so the search runs once; callers ask for this folder often.
    static const std::string directory = [] {
        if (std::string found = FirstHoldingProgramFiles(ProgramFileCandidates()); !found.empty())
            return found;
        const std::string executable = RunningExecutableDirectory();
        return executable.empty() ? std::string("./") : executable;
    }();
    return directory;
}

std::string ConfigIniPath() { return ExecutableDirectory() + "config.ini"; }

std::string TemporaryDirectory()
{
    const char *tmp = std::getenv("TMPDIR");
    // Trailing slashes are cut, but a lone "/" is kept. For example, "/var/tmp//" gives
    // "/var/tmp".
    std::string directory = (tmp && *tmp) ? tmp : "/tmp";
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

} // namespace lumora
