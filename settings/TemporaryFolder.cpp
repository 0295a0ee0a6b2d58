#include "settings/TemporaryFolder.h"

#include "common/FileIo.h"
#include "common/ThreadName.h"
#include "settings/ModulePath.h"

#include <dirent.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumora {

namespace fs = std::filesystem;

namespace {

constexpr const char *kFolderPrefix = "lumora-";
constexpr std::size_t kRandomPartLength = 6; // mkdtemp's XXXXXX

bool IsOwnFolder(const std::string &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// The process's folder. Left as it is by a child of fork: the child makes
// its own on first use and never removes its parent's.
class FolderState {
public:
    ~FolderState() { Remove(); }

    std::string Path()
    {
        std::lock_guard guard(lock_);
        // Made anew when gone: a cleaner of the temporary directory may have
        // removed it while the process ran.
        if (owner_ != ::getpid() || path_.empty() || !IsOwnFolder(path_))
            Make();
        return path_;
    }

    void Remove()
    {
        std::lock_guard guard(lock_);
        if (path_.empty() || owner_ != ::getpid())
            return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
    }

private:
    void Make()
    {
        path_.clear();
        owner_ = ::getpid();
        const std::string directory = TemporaryDirectory();
        RemoveStaleTemporaryFolders(directory);
        std::string pattern = directory + "/" + TemporaryFolderPrefix(owner_) + std::string(kRandomPartLength, 'X');
        if (::mkdtemp(pattern.data())) // mode 0700
            path_ = std::move(pattern);
    }

    std::mutex lock_;
    std::string path_;
    pid_t owner_ = 0;
};

FolderState &TheFolder()
{
    static FolderState state;
    return state;
}

// The pid in "lumora-<pid>-XXXXXX", or 0 when the name is not of that form.
pid_t PidInFolderName(std::string_view name)
{
    const std::string_view prefix = kFolderPrefix;
    if (!name.starts_with(prefix))
        return 0;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string_view::npos || dash == prefix.size() || name.size() != dash + 1 + kRandomPartLength)
        return 0;
    long long pid = 0;
    for (std::size_t i = prefix.size(); i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 1'000'000'000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid_t(pid);
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

sigset_t EndingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void EndAsSignalled(int signal)
{
    RemoveTemporaryFolder();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // should the signal be ignored after all
}

} // namespace

std::string TemporaryFolder() { return TheFolder().Path(); }

std::string TemporaryFolderFile(const std::string &name)
{
    const std::string folder = TemporaryFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

void RemoveTemporaryFolder() { TheFolder().Remove(); }

std::string TemporaryFolderPrefix(pid_t pid) { return kFolderPrefix + std::to_string(pid) + "-"; }

int RemoveStaleTemporaryFolders(const std::string &directory)
{
    // The names are read as the directory gives them: a shared temporary
    // directory may hold thousands, and all but a few are not ours.
    const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory.c_str()));
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(listing.get())) {
        const pid_t pid = PidInFolderName(entry->d_name);
        if (pid <= 0 || pid == ::getpid() || ProcessIsAlive(pid))
            continue;
        const std::string path = directory + "/" + entry->d_name;
        struct stat status {};
        // Only our own folders, and never through a link.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        if (fs::remove_all(path, ignored) > 0)
            ++removed;
    }
    return removed;
}

void HandleEndingSignals()
{
    const sigset_t signals = EndingSignals();
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([signals] {
        NameThisThread("lumora-signals");
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        EndAsSignalled(signal);
    }).detach();
}

} // namespace lumora
