#pragma once
// What keeps a conversion to its own files: which inputs and output folders
// are refused, one run per output folder at a time, and what the continuous
// tail may delete. The job asks these narrow questions at its steps; the
// answers do not depend on the job.
#include "engine/PageBounds.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora::app {

// Why the input cannot be converted without harm, in the words of a failure
// cause: it is not a plain file (a folder, pipe or device, which would block
// or mislead the reader); nothing when it may be opened.
std::optional<std::string> InputRefusalCause(const std::string &pdfPath);

// A message when the output folder of a start page is not a folder of its
// own inside the folder chosen for it: its name (the PDF's base name or the
// name given) is empty, "." or "..", so the site would land in the chosen
// folder itself or one above it, and the continuous tail would delete it.
std::optional<std::string> OutputFolderRefusal(const std::string &pdfPath, const std::string &startPage);

// The message for a page that a bound stopped.
std::string PageRefusedMessage(const std::string &pdfPath, const PageRefusalReport &report);

// An advisory lock on an output folder (flock on the folder itself, so that
// nothing is left in it): one run writes into a folder at a time, and a
// second run waits for the first instead of mixing its pages in.
class OutputFolderLock {
public:
    // Polls every 100 ms while keepWaiting says so; onWait is called once
    // when the folder is found taken. The folder is made when missing (also
    // again when the run before removed it). Nothing when waiting was given
    // up or the folder cannot be made.
    static std::optional<OutputFolderLock> Acquire(const std::string &folder, const std::function<bool()> &keepWaiting,
                                                   const std::function<void()> &onWait);
    ~OutputFolderLock();
    OutputFolderLock(OutputFolderLock &&other) noexcept;
    OutputFolderLock &operator=(OutputFolderLock &&other) noexcept;
    OutputFolderLock(const OutputFolderLock &) = delete;

private:
    explicit OutputFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

std::string WaitingForFolderMessage(const std::string &folder);

// The files of a folder before a run, so that afterwards the run removes
// only what it created: a file that is not in the snapshot, or that has
// been made anew under a name that was there.
class FolderSnapshot {
public:
    static FolderSnapshot Of(const std::string &folder);

    // The files of the folder the run created whose names match a pattern
    // (matched as the file search does, without regard to case).
    std::vector<std::string> CreatedFiles(std::initializer_list<const char *> patterns) const;

    // Removes every file the run created, then the folder when nothing is
    // left in it. True when the folder is gone.
    bool RemoveCreatedFilesAndEmptyFolder() const;

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId &) const = default;
    };
    std::string folder_;
    std::map<std::string, FileId> before_;
};

} // namespace lumora::app
