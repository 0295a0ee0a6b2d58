#pragma once
// What keeps a conversion to its own files: which inputs and output folders
// are refused and one run per output folder at a time. The job asks these narrow questions at its steps; the
// answers do not depend on the job.
#include "engine/PageBounds.h"

#include <functional>
#include <optional>
#include <string>

namespace lumora::app {

// Why the input cannot be converted without harm, in the words of a failure
// cause: it is not a plain file (a folder, pipe or device, which would block
// or mislead the reader); nothing when it may be opened.
std::optional<std::string> InputRefusalCause(const std::string &pdfPath);

// A message when the output folder of a start page is not a folder of its
// own inside the folder chosen for it: its name (the PDF's base name or the
// name given) is empty, "." or ".." (a PDF named ".pdf" has an empty one), so
// the site would land in the chosen folder itself or one above it.
std::optional<std::string> OutputFolderRefusal(const std::string &pdfPath, const std::string &startPage);

// A message when continuous output with -d, which removes its folder once
// the page is beside it, would write into a folder that is a symbolic link:
// the files it wrote and removed would be in some other folder.
std::optional<std::string> RemovedFolderRefusal(const std::string &pdfPath, const std::string &folder);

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

} // namespace lumora::app
