/*
 * Finds the window module and runs the program through it. WindowModuleCandidates lists the
 * folders in order, and FirstHoldingModule picks the first one whose folder plus module name
 * exists. RunWindowModule then dlopens that file, looks up kWindowMainName and hands it the
 * unchanged argc and argv. Each failure prints one line naming its cause and returns 1.
 */
#include "app/WindowModuleLoader.h"

#include "common/PathParts.h"
#include "settings/ModulePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#if !defined(LUMORA_WINDOW_MODULE_FROM_BIN) || !defined(LUMORA_INSTALL_WINDOW_MODULE_DIR)
#error "The install layout is given by the build"
#endif

namespace lumora::app {

namespace {

struct ModuleCloser {
    // Runs when the handle leaves scope; RTLD_NODELETE keeps the module mapped even so.
    void operator()(void *handle) const { ::dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

void PrintFailure(const std::string &cause)
{
    std::fprintf(stderr, "lumora: The window cannot be shown: %s\n", cause.c_str());
}

std::string LastLoadError()
{
    const char *error = ::dlerror();
    // dlerror returns null when no error has been recorded since the last call.
    return error ? error : "the loader gave no cause";
}

std::string FirstHoldingModule(const std::vector<std::string> &candidates)
{
    // Only existence is checked here. A file that is present but cannot be loaded is not skipped;
    // it fails later in dlopen.
    for (const std::string &folder : candidates)
        if (::access((folder + kWindowModuleName).c_str(), F_OK) == 0)
            return folder + kWindowModuleName;
    return {};
}

std::string Listed(const std::vector<std::string> &folders)
{
    std::string list;
    for (const std::string &folder : folders)
        list += (list.empty() ? "" : ", ") + folder;
    return list;
}

} // namespace

std::vector<std::string> WindowModuleCandidates()
{
    std::vector<std::string> candidates;
    if (const std::string executable = RunningExecutableDirectory(); !executable.empty()) {
        candidates.push_back(executable);
        // Each candidate ends in '/', so the relative part can be appended directly;
        // lexically_normal then folds any "bin/../" away.
        candidates.push_back(WithTrailingSlash(
            std::filesystem::path(executable + LUMORA_WINDOW_MODULE_FROM_BIN).lexically_normal().string()));
    }
    candidates.push_back(WithTrailingSlash(LUMORA_INSTALL_WINDOW_MODULE_DIR));
    return candidates;
}

int RunWindowModule(int argc, char *argv[])
{
    const std::vector<std::string> candidates = WindowModuleCandidates();
    const std::string path = FirstHoldingModule(candidates);
    if (path.empty()) {
        PrintFailure(std::string(kWindowModuleName) + " is in none of " + Listed(candidates));
        return 1;
    }
    // The module stays mapped until the process ends: threads of the window
    // run (Qt's, the worker's) and handlers registered for the exit may
    // outlive the call.
    const ModuleHandle module(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!module) {
        PrintFailure(LastLoadError());
        return 1;
    }
    // The symbol's address is taken as the WindowMain function type declared in the header.
    auto *windowMain = reinterpret_cast<WindowMain *>(::dlsym(module.get(), kWindowMainName));
    if (!windowMain) {
        PrintFailure(LastLoadError());
        return 1;
    }
    return windowMain(argc, argv);
}

} // namespace lumora::app
