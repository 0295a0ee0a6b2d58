#pragma once
// The answers fontconfig gave an unattended run, kept for the runs after it.
//
// Loading fontconfig's configuration (some fifty files of XML) and its font
// list costs a one-page conversion more than the page itself, while such a
// run asks fontconfig little: which families are installed, and which font
// to draw each face of its pages with. The store keeps those answers in the
// user's cache folder together with a fingerprint of what they depend on:
// fontconfig's version, the environment it reads, and the state of every
// configuration file, font folder and cache folder it read, and of the
// places where a user's own configuration or fonts would appear. A run whose
// fingerprint still holds answers from the store and loads no configuration
// at all until it asks something new; then it loads the configuration as it
// would have anyway, answers, and keeps the new answer as well.
//
// Only a process in which nothing else uses fontconfig may answer from a
// store (FontsAheadLoading::FreshProcess): one that makes a configuration of
// its own current would be given another configuration's answers. Every
// other user of a FontAnswers that was never started gets fontconfig's own
// answers, exactly as without it.
#include "surface/FontPtr.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora {

// The face a text run asks fontconfig for (see FontFaceCache::Find).
struct FaceRequest {
    std::string family;
    bool bold = false;
    bool italic = false;
    uint8_t charSet = 0;

    auto operator<=>(const FaceRequest &) const = default;
};

// What fontconfig's answers depend on, as it was when they were given.
struct FontSetupFingerprint {
    // fontconfig's version, the program's name (configurations may match on
    // it) and each variable fontconfig reads, one line each.
    std::vector<std::string> setup;
    // Each file and folder whose change could change an answer, with its
    // state (StateOfPath).
    std::vector<std::pair<std::string, std::string>> paths;

    // The fingerprint of a configuration fontconfig has loaded.
    static FontSetupFingerprint Of(FcConfig *config);
    // The setup lines of this process as it runs now.
    static std::vector<std::string> CurrentSetup();
    // Whether this process and the files still look as they did.
    bool Holds() const;

    bool operator==(const FontSetupFingerprint &) const = default;
};

// A path's device, inode, size, modification and change times (with
// nanoseconds), or "absent" when it cannot be found.
std::string StateOfPath(const std::string &path);

class FontAnswers {
public:
    // Loads fontconfig's configuration and makes it current.
    using ConfigurationLoader = std::function<void()>;

    FontAnswers() = default;
    FontAnswers(const FontAnswers &) = delete;
    FontAnswers &operator=(const FontAnswers &) = delete;

    // From now on questions are answered from the store at storePath where
    // it holds, and the configuration is loaded through the loader where it
    // does not. Once only.
    void Start(std::string storePath, ConfigurationLoader loader);
    bool Started() const { return started_; }

    // Reads the store unless it has been read; where it does not hold,
    // loads the configuration at once. For a thread that prepares ahead.
    void Prepare();

    // The configuration that answers: fontconfig's current one, or null
    // while the answers come from the store alone (asking fontconfig for
    // its current configuration would load one).
    FcConfig *Configuration() const;
    // Loads the configuration unless it is loaded: before fontconfig is
    // asked anything the store does not answer. Nothing unless started.
    void LoadConfiguration();

    // The installed families, where the store holds them.
    std::optional<std::vector<std::string>> Families();
    void KeepFamilies(const std::vector<std::string> &families);
    // The font fontconfig matched for the request, where the store holds
    // it; a null pattern where fontconfig had none.
    std::optional<FcPatternPtr> Match(const FaceRequest &request);
    void KeepMatch(const FaceRequest &request, const FcPattern *match);

    // Writes the store when this run found answers it did not hold; false
    // when there was nothing to write or it could not be written, which
    // changes nothing else.
    bool Save();

    // How often this process loaded fontconfig's configuration for it.
    int ConfigurationLoads() const;

private:
    void ReadLocked();
    void LoadConfigurationLocked();
    void ForgetAnswersLocked();

    mutable std::mutex lock_;
    std::atomic<bool> started_{false};
    std::atomic<bool> loaded_{false};
    std::string storePath_;
    ConfigurationLoader loader_;
    bool read_ = false;
    bool changed_ = false;
    int loads_ = 0;
    // Of the answers held; none until the store was found to hold or the
    // configuration was loaded.
    std::optional<FontSetupFingerprint> fingerprint_;
    std::optional<std::vector<std::string>> families_;
    // fontconfig's match as FcNameUnparse writes it; none: no match.
    std::map<FaceRequest, std::optional<std::string>> faces_;
};

// The answers of this process: started only for an unattended run
// (PrepareFontsAhead with FontsAheadLoading::FreshProcess).
FontAnswers &ProcessFontAnswers();

// Where the store lives: a file in the user's cache folder, which is made
// where it is missing; empty where there is no such folder.
std::string FontAnswersPath();

} // namespace lumora
