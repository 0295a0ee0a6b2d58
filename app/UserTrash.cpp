/*
 * Moves a file into the user's trash so a file manager can restore it. MoveToTrash makes sure the
 * files and info folders exist. ClaimName then reserves a free name by creating the matching info
 * file exclusively. That file gets the text from TrashInfo (a percent-encoded path and the local
 * time), and only after that is the file renamed into files/. UserTrashTakes checks beforehand
 * that the file, the trash folder and the home folder share one device, since a rename cannot
 * cross devices.
 */
#include "app/UserTrash.h"

#include "common/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace lumora::app {

namespace fs = std::filesystem;

namespace {

dev_t DeviceOf(const std::string &path)
{
    struct stat status {};
    // A failed stat yields dev_t(-1) instead of a real device number.
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : dev_t(-1);
}

// Unreserved characters and '/' stay; every other byte is written %XX.
std::string PercentEncoded(const std::string &path)
{
    std::string encoded;
    for (const unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            encoded += char(c);
        } else {
            char escape[4];
            // The four-byte buffer holds '%', two hex digits and the terminator: "/a b" becomes
            // "/a%20b".
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Stays empty, giving an empty DeletionDate, when localtime_r fails.
    char text[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// An existing entry counts as success, so calling this again on a trash that is already set up is
// harmless.
bool EnsureFolder(const fs::path &folder) { return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST; }

// Creates info/<name>.trashinfo for the first name that neither it nor
// files/<name> holds yet: "name", then "name-0001", "name-0002", ...
struct ClaimedName {
    std::string name;
    UniqueFd info{-1};
};

// The info file doubles as the lock on a name, because O_EXCL makes its creation fail when another
// process got there first. EEXIST moves on to the next suffix, and any other open error ends the
// search. Suffixes go after the extension: "a.html", then "a.html-0001". After 10000 tries the
// result is an empty name with a closed descriptor.
ClaimedName ClaimName(const fs::path &trash, const std::string &fileName)
{
    constexpr int kMaxTries = 10000;
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        std::string name = fileName;
        if (attempt > 0) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%04d", attempt);
            name += suffix;
        }
        std::error_code error;
        if (fs::exists(trash / "files" / name, error) || error)
            continue;
        const fs::path info = trash / "info" / (name + ".trashinfo");
        UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.IsOpen())
            return {std::move(name), std::move(fd)};
        if (errno != EEXIST)
            break;
    }
    return {std::string(), UniqueFd(-1)};
}

} // namespace

fs::path UserTrashFolder()
{
    // A relative XDG_DATA_HOME is ignored. Without HOME the result is the relative path
    // ".local/share/Trash".
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return fs::path(dataHome) / "Trash";
    const char *home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local/share/Trash";
}

bool UserTrashTakes(const fs::path &file)
{
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return false;
    const fs::path trash = UserTrashFolder();
    std::error_code error;
    if (!fs::is_directory(trash, error))
        return false;
    const dev_t device = DeviceOf(file.string());
    return device == DeviceOf(trash.string()) && device == DeviceOf(home);
}

std::string TrashInfo(const std::string &absolutePath, const std::string &deletionDate)
{
    return "[Trash Info]\nPath=" + PercentEncoded(absolutePath) + "\nDeletionDate=" + deletionDate + "\n";
}

bool MoveToTrash(const fs::path &file, const fs::path &trash)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error || absolute.filename().empty() || !EnsureFolder(trash / "files") || !EnsureFolder(trash / "info"))
        return false;
    ClaimedName claimed = ClaimName(trash, absolute.filename().string());
    if (!claimed.info.IsOpen())
        return false;
    const fs::path info = trash / "info" / (claimed.name + ".trashinfo");
    // The info text is written before the rename, so a moved file always has its record. If either
    // step fails, the info file is removed again.
    const bool moved = WriteAll(claimed.info.get(), TrashInfo(absolute.lexically_normal().string(), LocalTimeNow())) &&
                       ::rename(absolute.c_str(), (trash / "files" / claimed.name).c_str()) == 0;
    if (!moved)
        ::unlink(info.c_str());
    return moved;
}

} // namespace lumora::app
