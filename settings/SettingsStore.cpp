/*
 * Stores the application's per-user settings in INI files under the XDG config home and layers a
 * user config.ini over the shipped one, with the PrivateProfile functions doing every file access.
 * Values kept in memory come before the files on reads of NumberSetting, TextSetting and
 * ConfigNumberSetting. Writes never change a kept value, so a kept value hides the stored one
 * until ForgetKeptValues. Writes to the profile and the user config.ini first create the profile
 * folder with owner-only modes.
 */
#include "settings/SettingsStore.h"

#include "common/PathParts.h"
#include "settings/ModulePath.h"
#include "settings/PrivateProfile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace lumora::settings {
namespace {

// The profile holds passwords in clear text: only its owner may read it.
constexpr mode_t kProfileFileMode = 0600;
// Owner-only mode for the profile folder and for cache folders that UserCacheFolder creates.
constexpr mode_t kProfileDirectoryMode = 0700;

// Uses HOME when it is set and non-empty, else the password entry of the real user id. A failed
// lookup, including one whose 16 KiB buffer is too small, gives ".", the current directory.
std::string HomeDirectory()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return ".";
}

// XDG base directories: a relative XDG_CONFIG_HOME is to be ignored.
std::string ConfigHome()
{
    // An unset, empty or relative value falls back to HOME plus "/.config".
    if (const char *configured = std::getenv("XDG_CONFIG_HOME"); configured && configured[0] == '/')
        return configured;
    return HomeDirectory() + "/.config";
}

// Creates each missing directory of `path`; the write that follows reports
// whatever still stands in the way. Mostly the folder is there already.
void CreateDirectories(const std::string &path, mode_t mode)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return;
    // The search starts at index 1 so that the leading '/' of an absolute path gives no empty
    // prefix. For "/a/b" it makes "/a", then "/a/b" when find returns npos. Any mkdir error other
    // than EEXIST stops the loop.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// The profile and the user's config.ini share the profile's folder and its
// modes.
bool WriteUserFileValue(const std::string &path, std::string_view section, std::string_view name,
                        std::string_view storedText)
{
    // The folder must exist first because WriteIniText creates its temporary and lock files beside
    // the file. 0600 applies only to a file the write creates.
    CreateDirectories(ParentOf(path), kProfileDirectoryMode);
    return WriteIniText(section, name, storedText, path, kProfileFileMode);
}

bool WriteProfileValue(std::string_view section, std::string_view name, std::string_view storedText)
{
    return WriteUserFileValue(ProfilePath(), section, name, storedText);
}

// The user's value over the shipped one over the default.
int ReadLayeredConfigNumber(const ConfigNumberSetting &setting)
{
    // The shipped value becomes the default of the user read. For example, with default 5 and
    // config.ini holding 7, a user file without the key gives 7, and one holding 9 gives 9.
    const int shipped = ReadConfigNumber(setting.section, setting.key, setting.defaultValue, ConfigIniPath());
    return ReadConfigNumber(setting.section, setting.key, shipped, UserConfigIniPath());
}

// The values kept in memory, by store, section and name. The command line
// keeps them on the window thread while the worker may already read.
class KeptValues {
public:
    // Keeps profile and config entries with the same section and name apart.
    enum class Store { Profile, Config };

    void Keep(Store store, std::string_view section, std::string_view name, std::string value)
    {
        std::lock_guard lock(lock_);
        // Replaces any value kept earlier under the same key.
        values_[Key(store, section, name)] = std::move(value);
    }
    std::optional<std::string> Find(Store store, std::string_view section, std::string_view name) const
    {
        std::lock_guard lock(lock_);
        const auto found = values_.find(Key(store, section, name));
        if (found == values_.end())
            return std::nullopt;
        return found->second;
    }
    void Clear()
    {
        std::lock_guard lock(lock_);
        values_.clear();
    }

private:
    using KeyType = std::tuple<Store, std::string, std::string>;
    // Copies the views into owned strings for the map. Names match exactly, with case, unlike INI
    // lookups.
    static KeyType Key(Store store, std::string_view section, std::string_view name)
    {
        return {store, std::string(section), std::string(name)};
    }

    // Mutable so that the const Find can lock it.
    mutable std::mutex lock_;
    std::map<KeyType, std::string> values_;
};

KeptValues &TheKeptValues()
{
    // A function-local static, built on first use with thread-safe initialisation.
    static KeptValues kept;
    return kept;
}

using Store = KeptValues::Store;

std::optional<int> KeptNumber(Store store, std::string_view section, std::string_view name)
{
    const auto kept = TheKeptValues().Find(store, section, name);
    if (!kept)
        return std::nullopt;
    // KeepInMemory stores numbers as std::to_string text, so this parse returns the kept number.
    return std::stoi(*kept);
}

} // namespace

void KeepInMemory(const NumberSetting &setting, int number)
{
    TheKeptValues().Keep(Store::Profile, setting.section, setting.name, std::to_string(number));
}

void KeepInMemory(const TextSetting &setting, std::string_view text)
{
    TheKeptValues().Keep(Store::Profile, setting.section, setting.name, std::string(text));
}

void KeepInMemory(const ConfigNumberSetting &setting, int number)
{
    TheKeptValues().Keep(Store::Config, setting.section, setting.key, std::to_string(number));
}

void ForgetKeptValues() { TheKeptValues().Clear(); }

std::string ProfilePath()
{
    // For a config home of "/home/u/.config", this gives "/home/u/.config/<folder>/<name>.ini".
    return ConfigHome() + "/" + std::string(kProfileFolderName) + "/" + std::string(kApplicationName) + ".ini";
}

std::string UserConfigIniPath() { return ConfigHome() + "/" + std::string(kProfileFolderName) + "/config.ini"; }

// Uses an absolute value of `variable`, else HOME followed by `underHome`. Unlike HomeDirectory it
// has no password-entry fallback and returns an empty string instead.
std::string UserBaseFolder(const char *variable, std::string_view underHome)
{
    if (const char *configured = std::getenv(variable); configured && configured[0] == '/')
        return configured;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + std::string(underHome);
    return {};
}

std::string UserCacheFolder(std::string_view name)
{
    const std::string cacheHome = UserBaseFolder("XDG_CACHE_HOME", "/.cache");
    if (cacheHome.empty())
        return {};
    const std::string folder = cacheHome + "/" + std::string(name);
    // Creates the folder if needed, then checks it. An empty result means it is missing or not a
    // directory.
    CreateDirectories(folder, kProfileDirectoryMode);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return folder;
}

int ReadProfileNumber(std::string_view section, std::string_view name, int defaultValue)
{
    return ReadIniInt(section, name, defaultValue, ProfilePath());
}

std::string ReadProfileText(std::string_view section, std::string_view name, std::string_view defaultText)
{
    return ReadIniText(section, name, defaultText, ProfilePath());
}

bool WriteProfileNumber(std::string_view section, std::string_view name, int number)
{
    return WriteProfileValue(section, name, std::to_string(number));
}

bool WriteProfileText(std::string_view section, std::string_view name, std::string_view text)
{
    // Quoted where the INI rules would otherwise trim or unquote it, so that
    // a password like " secret " reads back exactly.
    return WriteProfileValue(section, name, QuoteIniValue(text));
}

int ReadConfigNumber(std::string_view section, std::string_view key, int defaultValue, const std::string &path)
{
    return ReadIniInt(section, key, defaultValue, path);
}

// Writes the text as given, unquoted, with the default file mode and without creating folders.
bool WriteConfigText(std::string_view section, std::string_view key, std::string_view text, const std::string &path)
{
    return WriteIniText(section, key, text, path);
}

bool WriteConfigNumber(std::string_view section, std::string_view key, int number, const std::string &path)
{
    return WriteConfigText(section, key, std::to_string(number), path);
}

// A kept number wins over the profile's value.
int Read(const NumberSetting &setting)
{
    if (const auto kept = KeptNumber(Store::Profile, setting.section, setting.name))
        return *kept;
    return ReadProfileNumber(setting.section, setting.name, setting.defaultValue);
}

// Leaves any kept value in place, so Read may still return the kept number.
bool Write(const NumberSetting &setting, int number)
{
    return WriteProfileNumber(setting.section, setting.name, number);
}

std::string Read(const TextSetting &setting) { return Read(setting, setting.defaultText); }

std::string Read(const TextSetting &setting, std::string_view defaultText)
{
    if (auto kept = TheKeptValues().Find(Store::Profile, setting.section, setting.name))
        return std::move(*kept);
    return ReadProfileText(setting.section, setting.name, defaultText);
}

// Reads the profile file while ignoring kept values.
std::string ReadStored(const TextSetting &setting)
{
    return ReadProfileText(setting.section, setting.name, setting.defaultText);
}

bool Write(const TextSetting &setting, std::string_view text)
{
    return WriteProfileText(setting.section, setting.name, text);
}

int Read(const ConfigNumberSetting &setting)
{
    if (const auto kept = KeptNumber(Store::Config, setting.section, setting.key))
        return *kept;
    return ReadLayeredConfigNumber(setting);
}

bool Write(const ConfigNumberSetting &setting, int number)
{
    // Writes only the user config.ini. The shipped file stays unchanged and still serves as the
    // lower layer.
    return WriteUserFileValue(UserConfigIniPath(), setting.section, setting.key, std::to_string(number));
}

// Copies the shipped value into the user config.ini when the user file lacks the key. If the
// shipped file has 7 and the user file has nothing, it stores "7" and returns 7; if the user file
// has 9, nothing changes and it returns 9.
int ReadAndWriteBack(const ConfigNumberSetting &setting)
{
    // Read and stored in one locked step: a value that another run stores
    // between a read and a write would otherwise be replaced by this one.
    const int shipped = ReadConfigNumber(setting.section, setting.key, setting.defaultValue, ConfigIniPath());
    const std::string path = UserConfigIniPath();
    CreateDirectories(ParentOf(path), kProfileDirectoryMode);
    // The result is not checked, so a failed store still falls through to the layered read below,
    // which ignores kept values.
    ReadOrStoreIniText(setting.section, setting.key, std::to_string(shipped), path, kProfileFileMode);
    return ReadLayeredConfigNumber(setting);
}

} // namespace lumora::settings
