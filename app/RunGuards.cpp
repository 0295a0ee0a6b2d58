/*
 * Answers the narrow questions a conversion job asks at its steps. It refuses input paths that are
 * not regular files, and output folders whose name would put the site into the chosen folder
 * itself. It also refuses folders for continuous output with -d that are symbolic links, and it
 * words the message for a page that a bound stopped. OutputFolderLock holds an exclusive flock on
 * an open descriptor of the output folder, so a second run polls until the first one closes it.
 * The lock object can only be moved, and its destructor closes the descriptor, which drops the
 * lock.
 */
#include "app/RunGuards.h"

#include "common/PathParts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace lumora::app {

namespace fs = std::filesystem;

namespace {

// The pause after each refused try of the folder lock, so a wait of one second makes about ten
// tries.
constexpr auto kLockPoll = std::chrono::milliseconds(100);

// Compares device and inode of the locked descriptor with what the name leads to now; stat follows
// links, so a name that links to the same directory also matches, while a failed stat or a
// non-directory at the name gives false.
bool SameDirectory(int fd, const std::string &folder)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(folder.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The name right before the start page's own: "" for "out//index.htm", the
// start page of a PDF named only ".pdf", which would land in "out" itself.
std::string FolderNameOf(const std::string &startPage) { return FileNameOf(FolderOf(startPage)); }

} // namespace

std::optional<std::string> InputRefusalCause(const std::string &pdfPath)
{
    struct stat status {};
    // stat follows links, so a link to a regular file passes; a path that cannot be stat'ed is
    // left for the opening to report.
    if (::stat(pdfPath.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt; // a missing file is the opening's own failure
    if (S_ISDIR(status.st_mode))
        return "is a folder";
    return "is not a regular file";
}

std::optional<std::string> OutputFolderRefusal(const std::string &pdfPath, const std::string &startPage)
{
    const std::string name = FolderNameOf(startPage);
    // For "out/report/index.htm" the name is "report" and nothing is refused; the three refused
    // names would put the site in the chosen folder or its parent.
    if (name != "" && name != "." && name != "..")
        return std::nullopt;
    return "The '" + pdfPath + "' file would be converted into '" + FolderWithSlash(startPage) +
           "', which is not a folder of its own: its name is empty, \".\" or \"..\". Nothing was written for it; " +
           "please rename the file or choose another output name, and try again.";
}

std::optional<std::string> RemovedFolderRefusal(const std::string &pdfPath, const std::string &folder)
{
    struct stat status {};
    // lstat sees the link itself rather than its target; a folder that does not exist yet gives no
    // refusal.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return std::nullopt;
    return "The '" + pdfPath + "' file would be converted into '" + folder +
           "', a link to another folder, which continuous output with -d would empty afterwards. Nothing was " +
           "written for it; please choose another output name, or convert without -d.";
}

std::string PageRefusedMessage(const std::string &pdfPath, const PageRefusalReport &report)
{
    // Only the numbers and the variable names go through this buffer (the path sits in page), and
    // snprintf cuts anything longer than 511 characters.
    char text[512];
    const std::string page = "Page " + std::to_string(report.page) + " of the '" + pdfPath + "' file";
    switch (report.reason) {
    case PageRefusal::TooManyPixels:
        std::snprintf(text, sizeof text,
                      " is too large to convert: its picture would be %lld by %lld pixels at this zoom, more than "
                      "the %lld pixels one page may have.",
                      static_cast<long long>(report.width), static_cast<long long>(report.height),
                      static_cast<long long>(kPagePixelBudget));
        return page + text;
    case PageRefusal::OutOfTime:
        std::snprintf(text, sizeof text,
                      " took longer than %g seconds and was given up (%s sets the seconds a page may take).",
                      report.seconds, kPageSecondsVariable);
        return page + text;
    case PageRefusal::OutOfMemory:
        std::snprintf(text, sizeof text,
                      " was given up: its images would take more than the %lld MiB of memory one page may have.",
                      static_cast<long long>(report.bytes >> 20));
        return page + text;
    case PageRefusal::FileOutOfTime:
        std::snprintf(text, sizeof text,
                      " and the pages after it were given up: the file's pages took longer than %g seconds together "
                      "(%s sets the seconds a file may take).",
                      report.seconds, kFileSecondsVariable);
        return page + text;
    // None, and any value outside the cases, falls through to the general sentence below.
    case PageRefusal::None: break;
    }
    return page + " could not be converted.";
}

// ---------------------------------------------------------------------------
// The folder lock

std::optional<OutputFolderLock> OutputFolderLock::Acquire(const std::string &folder,
                                                          const std::function<bool()> &keepWaiting,
                                                          const std::function<void()> &onWait)
{
    // Kept outside the retry loop, so onWait runs once even when the folder has to be opened
    // again.
    bool told = false;
    for (;;) {
        std::error_code ignored;
        // A failure here is left to the open below, which then fails and gives up.
        fs::create_directories(folder, ignored);
        // O_DIRECTORY makes the open fail when something other than a directory has the name;
        // O_CLOEXEC keeps the descriptor out of child processes.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        // From here the object owns fd, so each early return and each retry of the outer loop
        // closes it.
        OutputFolderLock lock(fd);
        // Taken: wait, looking now and then whether the wait is still wanted.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // An interrupted call is treated like a taken lock and tried again; any other error
            // gives up.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return std::nullopt;
            if (!told && onWait)
                onWait();
            told = true;
            if (!keepWaiting())
                return std::nullopt;
            std::this_thread::sleep_for(kLockPoll);
        }
        // The run before may have removed the folder (the continuous tail
        // does): the lock is then on a folder that no longer has the name.
        if (SameDirectory(fd, folder))
            return lock;
    }
}

OutputFolderLock::~OutputFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // drops the lock
}

// The moved-from object is left with -1, so only one object ever closes the descriptor.
OutputFolderLock::OutputFolderLock(OutputFolderLock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

OutputFolderLock &OutputFolderLock::operator=(OutputFolderLock &&other) noexcept
{
    if (this != &other) {
        // Closing the descriptor held so far drops its lock before the other lock is taken over.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::string WaitingForFolderMessage(const std::string &folder)
{
    return "Another conversion is writing into the folder '" + folder + "'; waiting until it is done.";
}

} // namespace lumora::app
