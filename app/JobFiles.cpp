#include "app/JobFiles.h"

#include "app/JobMessages.h"
#include "app/UserTrash.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "settings/ModulePath.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace lumora::app {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The regular files of a folder whose names match one of the patterns, the
// way the platform's file search matches them: without regard to case.
std::vector<fs::path> MatchingFiles(const std::string &folder, std::initializer_list<const char *> patterns)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const char *pattern) {
            return ::fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0;
        });
        if (matches && IsRegularFile(it->path()))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::string PageFilePath(const std::string &startPage, int page, int first)
{
    return FolderWithSlash(startPage) + "pg" + FormatText("_%04d", page - first + 1) + ExtensionOf(startPage);
}

std::string BmpFilePath(const std::string &pdfPath, int page)
{
    return FormatText("%s_%03d.bmp", pdfPath.c_str(), page);
}

std::string StartPageFor(const std::string &chosenPath)
{
    return FolderWithSlash(chosenPath) + BaseNameOf(chosenPath) + "/index.htm";
}

bool MakeDirectoryPath(const std::string &path)
{
    // Every prefix that ends before a slash, then the whole path; the root
    // itself ("" before the leading slash) is skipped.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // A folder that exists already fails here, which is fine; a new one
        // gets the plain permissions that the umask leaves.
        if (!prefix.empty())
            ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos)
            break;
    }
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::set<std::string> SiteTemplateNames()
{
    std::set<std::string> names;
    for (const fs::path &source : MatchingFiles(ExecutableDirectory(), {"pg_*.gif", "pg_*.htm", "pg_*.png"}))
        names.insert(source.filename().string());
    return names;
}

void CopySiteTemplates(const std::string &folder, const std::set<std::string> &names)
{
    for (const std::string &name : names) {
        const std::string target = (fs::path(folder) / name).string();
        // unlink leaves a folder planted at the name alone.
        if (!CopyToOutputFile((fs::path(ExecutableDirectory()) / name).string(), target))
            ::unlink(target.c_str());
    }
}

// Deleted site pages may still be wanted: the trash keeps them where there is
// one, and where there is none they go quietly.
void MoveToTrashOrDelete(const fs::path &path)
{
    if (UserTrashTakes(path) && MoveToTrash(path, UserTrashFolder()))
        return;
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace lumora::app
