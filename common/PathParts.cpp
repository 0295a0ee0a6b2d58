/*
 * Splits '/'-separated paths by finding the last slash and, within the last part, the last dot;
 * repeated or trailing slashes are not normalised.
 */
#include "common/PathParts.h"

namespace lumora {

std::string FolderWithSlash(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ParentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a" gives "/", "a/b" gives "a", and a trailing slash as in "a/" yields "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseNameOf(const std::string &path)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    // Only the last dot counts: "x.tar.gz" gives "x.tar", and a hidden name such as ".rc" gives an
    // empty string.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtensionOf(const std::string &path)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

} // namespace lumora
