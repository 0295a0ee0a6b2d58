#pragma once
// The user's trash as desktops keep it ($XDG_DATA_HOME/Trash, or
// ~/.local/share/Trash): a file moved there lands in Trash/files under a name
// no other trashed file has, with Trash/info/<name>.trashinfo telling where it
// came from and when it was deleted, so that a file manager can put it back.
#include <filesystem>
#include <string>

namespace lumora::app {

// The trash folder of the user (it may not exist).
std::filesystem::path UserTrashFolder();

// Whether the user's trash can take the file: it exists as a folder on the
// file's own disk, the disk of the home folder (a file is moved, never
// copied, into the trash).
bool UserTrashTakes(const std::filesystem::path &file);

// Moves the file into the trash folder; false, leaving the file where it was
// and no information file behind, when that fails.
bool MoveToTrash(const std::filesystem::path &file, const std::filesystem::path &trash);

// The information file's text for a file of that absolute path deleted at
// that local time ("YYYY-MM-DDThh:mm:ss").
std::string TrashInfo(const std::string &absolutePath, const std::string &deletionDate);

} // namespace lumora::app
