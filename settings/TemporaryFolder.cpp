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
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace lumora {

namespace fs = std::filesystem;

namespace {

constexpr const char *kFolderPrefix = "lumora-";
constexpr std::size_t kRandomPartLength = 6; // mkdtemp's XXXXXX
constexpr int kHousekeepingNice = 10;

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
        RemoveOwn();
        // A process that ends while earlier leftovers are being removed
        // would leave them half removed: that is waited for.
        std::lock_guard sweeping(sweepLock_);
    }

    // What killed processes left is looked for once a process, by the first
    // of the folder's making and the signal thread (which does it early,
    // off the way of the first document: a shared temporary directory may
    // hold thousands of names). Neither waits while the other is at it.
    void RemoveStaleFoldersOnce(const std::string &directory)
    {
        const std::unique_lock guard(sweepLock_, std::try_to_lock);
        if (guard.owns_lock() && !std::exchange(staleRemoved_, true))
            RemoveStaleTemporaryFolders(directory);
    }

private:
    void RemoveOwn()
    {
        std::lock_guard guard(lock_);
        if (path_.empty() || owner_ != ::getpid())
            return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
    }

    void Make()
    {
        path_.clear();
        owner_ = ::getpid();
        const std::string directory = TemporaryDirectory();
        RemoveStaleFoldersOnce(directory);
        std::string pattern = directory + "/" + TemporaryFolderPrefix(owner_) + std::string(kRandomPartLength, 'X');
        if (::mkdtemp(pattern.data())) // mode 0700
            path_ = std::move(pattern);
    }

    std::mutex lock_;
    std::string path_;
    pid_t owner_ = 0;
    std::mutex sweepLock_; // taken after lock_ where both are held
    bool staleRemoved_ = false;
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
        // Housekeeping, at a priority that leaves the cores to the threads
        // that start the conversion meanwhile (a thread's own nice value).
        ::setpriority(PRIO_PROCESS, 0, kHousekeepingNice);
        TheFolder().RemoveStaleFoldersOnce(TemporaryDirectory());
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        EndAsSignalled(signal);
    }).detach();
}

} // namespace lumora
