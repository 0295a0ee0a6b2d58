#pragma once
// Why a file could not be converted, in a few words for the line an
// unattended run prints: "no such file", "is a folder", "disk full", ...
#include "engine/EngineHandle.h"

#include <initializer_list>
#include <string>

namespace lumora::app {

// The cause of a failed open, as the engine recorded it.
std::string OpenErrorCause(const OpenError &error);

// The cause behind an errno value.
std::string SystemErrorCause(int systemError);

// Why nothing more can be written into the folder (or the nearest folder
// of it that exists): "disk full", "permission denied", or empty when
// nothing is in the way that the file system can name.
std::string WriteBlockedCause(const std::string &folder);

// Why a file could not be written, after the attempt failed: what blocks its
// folder, else what stands at its name ("a folder is in the way",
// "permission denied" for a read-only file, ...); empty when nothing can be
// named. The first of the files that has a cause gives it.
std::string FileWriteCause(std::initializer_list<std::string> files);

// Why a page gave no page object, from the engine's report of it.
std::string PageRefusalCause(const PageRefusalReport &report);

// Why the folder could not be made, after the attempt failed.
std::string FolderCreationCause(const std::string &folder);

// "message (cause)", or the message alone without a cause.
std::string WithCause(const std::string &message, const std::string &cause);

} // namespace lumora::app
