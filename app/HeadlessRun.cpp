#include "app/HeadlessRun.h"

#include "app/HeadlessJobWindow.h"
#include "app/StartUpDecisions.h"
#include "engine/EngineHandle.h"
#include "engine/HtmlPageWriter.h"
#include "surface/FontNameMapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumora::app {

namespace {

bool Exists(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// A local X display ":N" is reachable through its socket; a display on
// another host is taken as reachable, Qt finds out.
bool X11DisplayReachable()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    const std::string name = display;
    if (name[0] != ':')
        return true;
    const std::string number =
        name.substr(1, name.find('.') == std::string::npos ? std::string::npos : name.find('.') - 1);
    return Exists("/tmp/.X11-unix/X" + number);
}

bool WaylandDisplayReachable()
{
    const char *display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return false;
    if (display[0] == '/')
        return Exists(display);
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && Exists(std::string(runtime) + "/" + display);
}

void PrintUsage()
{
    const std::string usage = HelpText();
    std::fwrite(usage.data(), 1, usage.size(), stderr);
}

void PrintLine(const std::string &message) { std::fprintf(stderr, "lumora: %s\n", message.c_str()); }

} // namespace

bool HasDisplay() { return X11DisplayReachable() || WaylandDisplayReachable(); }

bool RunsWithoutWindow(const ParsedCommandLine &commandLine)
{
    return commandLine.options.runWithoutWindow || !HasDisplay();
}

int RunHeadless(const ParsedCommandLine &commandLine)
{
    const bool wantsUsage = WantsUsage(commandLine);
    // The library's parameters take longer to make than storing the options,
    // and fontconfig's configuration longer to load than a short document
    // takes to open: both are made meanwhile, the parameters first, since
    // the document waits for them before it opens. Nothing in this process
    // has used fontconfig yet.
    if (!wantsUsage && (!commandLine.options.inputPath.empty() || !commandLine.files.empty())) {
        PrepareLibraryAhead();
        PrepareFontsAhead(FontsAheadLoading::FreshProcess);
    }
    HeadlessJobWindow window;
    ConversionJob job(window);
    if (wantsUsage) {
        if (const std::string tooLong = TooLongValuesMessage(commandLine.options); !tooLong.empty())
            PrintLine(tooLong);
        if (!commandLine.problem.empty())
            PrintLine(commandLine.problem);
        PrintUsage();
        return kExitUsage;
    }
    if (const std::string ignored = IgnoredArgumentsMessage(commandLine.ignored); !ignored.empty()) {
        PrintLine(ignored);
        job.CountAsFailed();
    }
    for (const std::string &unused : UnusedValueMessages(commandLine.options))
        PrintLine(unused);
    // Said before the options are written: what this run names itself is
    // no trap.
    for (const std::string &limit : StoredLimitMessages(commandLine.options))
        PrintLine(limit);
    // No window to come back to: a run with nothing to do ends now, one with
    // files after the last of them (the worker ends it).
    if (ApplyCommandLine(job, commandLine, true) == 0) {
        PrintLine(NothingToConvertMessage(commandLine.options));
        PrintUsage();
        return kExitUsage;
    }
    // The files are converted on this thread, which has nothing else to do
    // (the ending signals go to a thread of their own); the job ends the
    // process after the last of them.
    job.RunHere();
    for (;;)
        ::pause();
}

} // namespace lumora::app
