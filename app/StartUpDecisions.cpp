// Start-up decisions: --help and --version, unattended runs that end at
// once, quiet libraries.
#include "app/StartUpDecisions.h"

#include "settings/ModulePath.h"
#include "settings/SettingsStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifndef LUMORA_VERSION
#error "LUMORA_VERSION is given by the build"
#endif

namespace lumora::app {

namespace {

std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// The bytes go out unformatted, so a '%' in the text is printed as it is.
void Print(std::FILE *stream, const std::string &text) { std::fwrite(text.data(), 1, text.size(), stream); }

// A folder that only its owner can enter, as Qt wants its runtime folder.
bool IsPrivateFolder(const std::string &path)
{
    struct stat status {};
    // lstat refuses a link at the name; the permission bits must be exactly 0700, so a folder with
    // 0755 is rejected.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 0777) == 0700;
}

} // namespace

InfoRequest FindInfoRequest(const std::vector<std::string> &arguments)
{
    // Index 0 is skipped, and arguments after "--" are not looked at, so a file named "--help"
    // given there is converted rather than answered; whichever option comes first wins.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == "--")
            break;
        if (arguments[index] == "--help")
            return InfoRequest::Help;
        if (arguments[index] == "--version")
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}

std::string HelpText()
{
    return WithoutCarriageReturns(UsageText()) + "\n"
                                                 "--help           : Print this help and exit\n"
                                                 "--version        : Print the program's name and version and exit\n";
}

std::string VersionText() { return "lumora (" + std::string(settings::kApplicationName) + ") " LUMORA_VERSION "\n"; }

int AnswerInfoRequest(const std::vector<std::string> &arguments)
{
    switch (FindInfoRequest(arguments)) {
    case InfoRequest::Help: Print(stdout, HelpText()); return kExitSuccess;
    case InfoRequest::Version: Print(stdout, VersionText()); return kExitSuccess;
    case InfoRequest::None: break;
    }
    // -1 means that no info was asked for, and start-up goes on.
    return -1;
}

std::string IgnoredArgumentsMessage(const std::vector<std::string> &ignored)
{
    if (ignored.empty())
        return {};
    std::string names;
    for (const std::string &argument : ignored)
        names += (names.empty() ? "'" : " '") + argument + "'";
    return "Ignored " + names + ": no such option.";
}

std::vector<std::string> StoredLimitMessages(const CommandLineOptions &options)
{
    namespace profile = settings::profile;
    std::vector<std::string> messages;
    const int from = settings::Read(profile::PageRange::From);
    const int to = settings::Read(profile::PageRange::To);
    // A range counts as stored only when the range type is 1 and the stored range is narrower than
    // the defaults at either end.
    const bool rangeStored = settings::Read(profile::PageRangeType::Type) == 1 &&
                             (from > profile::PageRange::From.defaultValue || to < profile::PageRange::To.defaultValue);
    // A stored value is mentioned only when the command line does not set it itself.
    if (rangeStored && !SetsPageRange(options))
        messages.push_back("only pages " + std::to_string(from) + " to " + std::to_string(to) +
                           " are converted, as an earlier run or the preferences stored; -f 1 -l 100000 converts "
                           "every page again");
    const int zoom = settings::Read(profile::ZoomRatio::Zoom);
    if (zoom != profile::ZoomRatio::Zoom.defaultValue && !SetsZoom(options))
        messages.push_back("the zoom is " + std::to_string(zoom) +
                           ", as an earlier run or the preferences stored; -z 100 goes back to the usual zoom");
    return messages;
}

std::string NothingToConvertMessage(const CommandLineOptions &options)
{
    if (options.inputPath.empty())
        return "Nothing to convert: no PDF file was named.";
    return "Nothing to convert: no PDF file matches '" + options.inputPath + "'.";
}

std::string PrivateRuntimeDirectory()
{
    std::string folder = TemporaryDirectory() + "/lumora-runtime-" + std::to_string(::getuid());
    // The umask can only remove bits from 0700; an existing folder is accepted only when it is
    // private to this user.
    if (::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && IsPrivateFolder(folder)))
        return folder;
    // Someone else's folder, or not a folder: one of our own instead.
    std::string unique = TemporaryDirectory() + "/lumora-runtime-XXXXXX";
    // mkdtemp replaces the X's and creates a 0700 folder; when that fails too, the empty result
    // leaves the environment unchanged.
    if (::mkdtemp(unique.data()))
        return unique;
    return {};
}

void QuietLibraries()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // A runtime folder that is already set and not empty is kept; otherwise the one found here
    // replaces it.
    if (!runtime || !*runtime) {
        if (const std::string folder = PrivateRuntimeDirectory(); !folder.empty())
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
}

} // namespace lumora::app
