/*
 * Turns failures into short lowercase causes that read well inside a report line. errno values map
 * either to fixed phrases or to the system's own text. The folder and file checks run after a
 * write has already failed: they walk up to the nearest existing folder, test its free space and
 * then write access, and only then look at what occupies the file's name. WithCause leaves a
 * message unchanged when the cause is empty, so callers can pass any of these results straight
 * through.
 */
#include "app/FailureCause.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumora::app {

std::string SystemErrorCause(int systemError)
{
    // Paired codes share one phrase: EACCES and EPERM give "permission denied", ENOSPC and EDQUOT
    // give "disk full".
    switch (systemError) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "is a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EROFS: return "read-only file system";
    default: {
        std::string text = std::strerror(systemError);
        // Lowercasing the first letter matches the fixed phrases, so "Too many open files" becomes
        // "too many open files".
        if (!text.empty())
            text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}

std::string OpenErrorCause(const OpenError &error)
{
    switch (error.kind) {
    case OpenErrorKind::None: return {};
    case OpenErrorKind::System: return SystemErrorCause(error.systemError);
    case OpenErrorKind::NotPdfOrDamaged: return "not a PDF file, or damaged";
    case OpenErrorKind::NeedsPassword: return "needs a password (-u or -w)";
    case OpenErrorKind::WrongPassword: return "wrong password";
    case OpenErrorKind::Internal: break;
    }
    // Internal, and any kind not listed, ends here.
    return "out of memory or an internal error";
}

std::string WriteBlockedCause(const std::string &folder)
{
    // The folder itself may be what could not be made.
    std::filesystem::path existing = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    std::error_code error;
    // For "out/a/b" where only "out" exists, the loop tries "out/a/b", then "out/a", then "out". A
    // one-part relative name steps to ".", and a root stops the loop because it has no relative
    // path.
    while (!std::filesystem::is_directory(existing, error) && existing.has_relative_path())
        existing = existing.parent_path().empty() ? std::filesystem::path(".") : existing.parent_path();
    struct statvfs space {};
    // f_bavail counts the blocks free to unprivileged users, so zero is reported as a full disk
    // even if reserved blocks remain.
    if (::statvfs(existing.c_str(), &space) == 0 && space.f_bavail == 0)
        return SystemErrorCause(ENOSPC);
    if (::access(existing.c_str(), W_OK) != 0)
        return SystemErrorCause(errno);
    return {};
}

namespace {

std::string WhatStandsAt(const std::string &file)
{
    struct stat status {};
    // lstat does not follow links; a missing name yields no cause, and a link is not examined
    // further.
    if (::lstat(file.c_str(), &status) != 0)
        return {};
    if (S_ISDIR(status.st_mode))
        return "a folder is in the way";
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return "a pipe or device is in the way";
    if (S_ISREG(status.st_mode) && ::access(file.c_str(), W_OK) != 0)
        return SystemErrorCause(errno);
    return {};
}

} // namespace

std::string FileWriteCause(std::initializer_list<std::string> files)
{
    for (const std::string &file : files) {
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        // The file's folder is checked first, and its name only when the folder accepts writes;
        // the files are tried in order and the first one with a cause wins.
        std::string cause = WriteBlockedCause(parent.empty() ? "." : parent.string());
        if (cause.empty())
            cause = WhatStandsAt(file);
        if (!cause.empty())
            return cause;
    }
    return {};
}

std::string PageRefusalCause(const PageRefusalReport &report)
{
    switch (report.reason) {
    case PageRefusal::TooManyPixels: return "page too large";
    case PageRefusal::OutOfMemory: return "images too large for the memory budget";
    case PageRefusal::OutOfTime: return "time budget of the page";
    case PageRefusal::FileOutOfTime: return "time budget of the file";
    case PageRefusal::None: break;
    }
    // None, and any reason not listed, reads as a damaged page.
    return "damaged page";
}

std::string FolderCreationCause(const std::string &folder)
{
    if (std::string cause = WriteBlockedCause(folder); !cause.empty())
        return cause;
    // Trying once more gives the reason of the first failure.
    if (::mkdir(folder.c_str(), 0777) == 0)
        return {};
    // EEXIST is reported as a non-folder standing at that name.
    return errno == EEXIST ? "a file of that name is in the way" : SystemErrorCause(errno);
}

std::string WithCause(const std::string &message, const std::string &cause)
{
    return cause.empty() ? message : message + " (" + cause + ")";
}

} // namespace lumora::app
