#pragma once
// Files written into an output folder. Such a folder may be shared: whoever
// can write into it can plant a symbolic link (or a hard link, a pipe) at the
// name of a file the converter is about to write, to make it overwrite some
// file elsewhere. Every file the converter writes there is therefore opened
// here, and never through a link: a symbolic or hard link at its name is
// removed and a new file made, a plain file of its own is reused, and a
// folder, device or pipe at the name makes the open fail.
#include "common/FileIo.h"

#include <string>
#include <string_view>

namespace lumora {

enum class OutputMode {
    Replace, // an empty file
    Append,  // the existing file to write on at its end, or a new one
};

// The open file, or -1 (errno set) when it cannot be had: something other
// than a plain file or link at the name, a folder that cannot be written, or
// links planted again and again.
UniqueFd OpenOutputFile(const std::string &path, OutputMode mode);

// The same as a stdio stream, for writers that format as they go.
FilePtr OpenOutputStream(const std::string &path, OutputMode mode);

// Writes the whole text into a new file at the path; false when it could not
// be written completely.
bool WriteOutputFile(const std::string &path, std::string_view bytes, OutputMode mode = OutputMode::Replace);

// Copies a plain file into a new file at the target path. The source is not
// followed through a link either.
bool CopyToOutputFile(const std::string &source, const std::string &target);

} // namespace lumora
