#pragma once
// The parts of a '/'-separated path.
#include <string>

namespace lumora {

// The folder part with its trailing '/'; empty when the path has none.
std::string FolderWithSlash(const std::string &path);
// The folder part without its last '/'; empty when the path has none.
std::string FolderOf(const std::string &path);
// The folder that holds the path's last part: "." when the path has no '/',
// "/" for a file in the root.
std::string ParentOf(const std::string &path);
// The last part of the path.
std::string FileNameOf(const std::string &path);
// The file name without its last extension.
std::string BaseNameOf(const std::string &path);
// The file name's last extension with its dot; empty when it has none.
std::string ExtensionOf(const std::string &path);
// Appends '/' unless the path already ends in one (or is empty).
std::string WithTrailingSlash(std::string path);

} // namespace lumora
