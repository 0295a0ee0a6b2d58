#pragma once
// The one private folder of a process for everything temporary: the outline
// file, the JPEG files of DCT-encoded masks, the page bitmap handed to the
// encoder, the library's data links. It is made on first use as
// $TMPDIR/lumora-<pid>-XXXXXX with mode 0700, so nobody else can read what is
// in it or plant anything there, and it goes when the process ends: at a
// normal exit, through RemoveTemporaryFolder before a quick exit, and on
// SIGINT, SIGTERM and SIGHUP once HandleEndingSignals is in place. What a
// killed process leaves behind is removed by the next process that makes its
// folder or handles the ending signals. This is the process's only such
// state; everything else asks here.
#include <string>
#include <sys/types.h>

namespace lumora {

// The folder, made on first use; empty when it cannot be made (the
// temporary directory is missing, full or not writable).
std::string TemporaryFolder();

// A path for a file of that name in the folder; empty without the folder.
std::string TemporaryFolderFile(const std::string &name);

// Removes the folder with everything in it; the next use makes a new one.
void RemoveTemporaryFolder();

// The folder name a process of that pid would get, without the random part.
std::string TemporaryFolderPrefix(pid_t pid);

// Removes the folders of earlier processes of this user that ended without
// removing their own (their pid is not alive any more) from the directory.
// Returns how many it removed.
int RemoveStaleTemporaryFolders(const std::string &directory);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and in every thread
// started after it, and lets one thread of its own take them: it removes the
// folder and then ends the process the way the signal would have. That
// thread first removes what killed processes left. Call it at start-up before
// any other thread is started.
void HandleEndingSignals();

} // namespace lumora
