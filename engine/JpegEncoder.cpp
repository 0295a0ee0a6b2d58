// The page picture as a JPEG file: the external encoder beside the executable
// (the IJG reference encoder's command line) reads a temporary BMP file.
#include "common/FileIo.h"
#include "common/OutputFile.h"
#include "engine/HtmlPageWriter.h"

#include "settings/ModulePath.h"
#include "settings/TemporaryFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char **environ;

namespace lumora {

namespace {

constexpr const char *kEncoderName = "jpeg";

// The encoder starts with no signal blocked: the converter leaves its
// ending signals to one thread of its own, and a child must not inherit that.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        sigset_t none;
        sigemptyset(&none);
        initialized_ = posix_spawnattr_init(&attributes_) == 0;
        valid_ = initialized_ && posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
                 posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK) == 0;
    }
    ~SpawnAttributes()
    {
        if (initialized_)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    bool Valid() const { return valid_; }
    const posix_spawnattr_t *Get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool initialized_ = false;
    bool valid_ = false;
};

class SpawnFileActions {
public:
    SpawnFileActions() { valid_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions()
    {
        if (valid_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;

    bool Valid() const { return valid_; }
    // The child reads nothing and prints nothing of ours: it runs unseen.
    bool Silence()
    {
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    }
    const posix_spawn_file_actions_t *Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool valid_ = false;
};

bool IsNonEmptyFile(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

} // namespace

int RunHidden(const std::vector<std::string> &arguments)
{
    if (arguments.empty() || arguments.front().empty())
        return -1;
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnFileActions actions;
    const SpawnAttributes attributes;
    if (!actions.Valid() || !actions.Silence() || !attributes.Valid())
        return -1;
    pid_t child = 0;
    if (posix_spawn(&child, argv.front(), actions.Get(), attributes.Get(), argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> EncoderCommand(const std::string &jpegPath, const std::string &bmpPath, bool grayscale,
                                        int quality)
{
    std::vector<std::string> command{ExecutableDirectory() + kEncoderName, "-outfile", jpegPath};
    if (grayscale)
        command.push_back("-grayscale");
    if (quality >= 1 && quality <= 100) {
        command.push_back("-quality");
        command.push_back(std::to_string(quality));
    }
    command.push_back(bmpPath);
    return command;
}

bool EncodePicture(DrawSurface &picture, const std::string &jpegPath, const PageWriterSettings &settings)
{
    // The encoder reads and writes files of our own in the private folder:
    // it would follow a link planted at the picture's name in the output
    // folder, so the picture is copied there by us, anew.
    const std::string folder = TemporaryFolder();
    if (folder.empty())
        return false;
    const TemporaryFile bitmap = TemporaryFile::In(folder, "page-", ".bmp");
    const TemporaryFile encoded = TemporaryFile::In(folder, "page-", ".jpg");
    if (!bitmap.IsOpen() || !encoded.IsOpen() || !picture.Save(bitmap.Path(), 24))
        return false;
    const int exitCode =
        RunHidden(EncoderCommand(encoded.Path(), bitmap.Path(), settings.grayscale, settings.jpegQuality));
    return exitCode == 0 && IsNonEmptyFile(encoded.Path()) && CopyToOutputFile(encoded.Path(), jpegPath);
}

} // namespace lumora
