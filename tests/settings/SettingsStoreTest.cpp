/*
 * These tests cover the settings store. Each test points XDG_CONFIG_HOME and the module-directory
 * variable at a new temporary tree, then calls Read, Write, ReadAndWriteBack and the path
 * functions and checks the returned values, the bytes on disk and the permission bits.
 * Parameterized suites cover per-setting defaults and numeric round trips. The plain tests cover
 * text values, the XDG path rules, unwritable locations, and the split between the shipped
 * config.ini and the user's copy of it. ScopedEnvironment members restore every variable a test
 * touches, and TearDown deletes the tree.
 */
#include "settings/SettingsStore.h"
#include "settings/ModulePath.h"
#include "settings/PrivateProfile.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace lumora::settings {
namespace {

namespace fs = std::filesystem;

// Remembers an environment variable and puts it back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char *name) : name_(name)
    {
        // A null result means the variable was unset, so saved_ stays empty and the destructor
        // unsets it again rather than leaving it set to an empty string.
        if (const char *value = std::getenv(name))
            saved_ = value;
    }
    // Copying is deleted so that only one object restores a given variable. Two copies would each
    // restore it, in destruction order.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void Set(const std::string &value) const { ::setenv(name_, value.c_str(), 1); }
    void Unset() const { ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive this object. The literals used in this
    // file live for the whole program.
    const char *name_;
    std::optional<std::string> saved_;
};

// Each test gets its own profile folder (XDG_CONFIG_HOME, not created yet)
// and its own folder "beside the executable" for config.ini.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given data() from a
        // non-const string.
        std::string pattern = TemporaryDirectory() + "/settings-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Only the executable's folder is created. The config home is left missing so tests can
        // check that the first write creates the profile's directories.
        fs::create_directory(ModuleDirectory());
        configHome_.Set(ConfigHome());
        moduleDirectory_.Set(ModuleDirectory());
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string ConfigHome() const { return root_ + "/xdg"; }
    std::string ModuleDirectory() const { return root_ + "/bin"; }

    static std::string Contents(const std::string &path)
    {
        // Binary mode means the comparisons see the exact bytes, with no newline translation.
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    static void Create(const std::string &path, const std::string &bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next call reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static mode_t ModeOf(const std::string &path)
    {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask drops the file-type bits and keeps the permission bits. For example, a regular
        // file with st_mode 0100600 gives 0600.
        return status.st_mode & 07777;
    }

    std::string root_;
    // These members are constructed with the fixture, before SetUp changes anything. They
    // therefore save the values from outside the test and put them back after TearDown. HOME is
    // saved even though SetUp leaves it alone, because some tests set it.
    ScopedEnvironment configHome_{"XDG_CONFIG_HOME"};
    ScopedEnvironment moduleDirectory_{kModuleDirectoryVariable};
    ScopedEnvironment home_{"HOME"};
};

// ---------------------------------------------------------------------------
// A fresh user

struct NumberDefault {
    NumberSetting setting;
    int expected;
};

class FreshNumberDefaultTest : public SettingsStoreTest, public ::testing::WithParamInterface<NumberDefault> {};

// "Section_Name" of the setting a case is about.
struct SettingCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        const NumberSetting &setting = info.param.setting;
        // For example, section "PageRange" with name "From" gives "PageRange_From". CaseName turns
        // any other character into '_'.
        return test::CaseName(std::string(setting.section) + "_" + std::string(setting.name));
    }
};

TEST_P(FreshNumberDefaultTest, ReadsDefaultWithoutCreatingTheProfile)
{
    EXPECT_EQ(Read(GetParam().setting), GetParam().expected);
    // Reading a default must not create the profile or its folders.
    EXPECT_FALSE(fs::exists(ConfigHome()));
}

INSTANTIATE_TEST_SUITE_P(Cases, FreshNumberDefaultTest,
                         ::testing::Values(NumberDefault{profile::ZoomRatio::Zoom, 100},
                                           NumberDefault{profile::PageRangeType::Type, 0},
                                           NumberDefault{profile::PageRange::From, 1},
                                           NumberDefault{profile::PageRange::To, 100000},
                                           NumberDefault{profile::CRasterImage::m_iJPGQuality, 75},
                                           NumberDefault{profile::CHyperlinks::m_bEnableLinks, 1},
                                           NumberDefault{profile::QUILLON::CheckSpaces, 1},
                                           NumberDefault{profile::CHTMLPage::m_clBackground, 0x00FFFFFF},
                                           NumberDefault{profile::GenerateInOneHTMLPage::Flag, 0},
                                           NumberDefault{profile::type::m_convertType, 0}),
                         SettingCaseName());

TEST_F(SettingsStoreTest, FreshUserTextAndConfigDefaults)
{
    EXPECT_EQ(Read(profile::CPDFPassword::m_szUserPassword), "");
    EXPECT_EQ(Read(profile::CHTMLPage::m_strHomepageURL), "");
    EXPECT_EQ(Read(profile::FilePath::LastOpenPath), "/");
    // Neither config.ini exists here, so these are the built-in defaults for config values.
    EXPECT_EQ(Read(config::QUILLON::CharSpaces), 50);
    EXPECT_EQ(Read(config::QUILLON::XOffset), 0);
}

// ---------------------------------------------------------------------------
// Round trips and the stored format

struct NumberRoundTrip {
    NumberSetting setting;
    int number;
    const char *storedLine;
};

class NumberRoundTripTest : public SettingsStoreTest, public ::testing::WithParamInterface<NumberRoundTrip> {};

TEST_P(NumberRoundTripTest, StoresDecimalTextUnderSectionAndName)
{
    const NumberRoundTrip &c = GetParam();
    ASSERT_TRUE(Write(c.setting, c.number));
    EXPECT_EQ(Read(c.setting), c.number);
    // The profile must hold exactly one section with one line, and the value must be decimal text.
    // For example, 0x00123456 is stored as 1193046 and -3 keeps its sign.
    EXPECT_EQ(Contents(ProfilePath()), "[" + std::string(c.setting.section) + "]\n" + c.storedLine + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRoundTripTest,
    ::testing::Values(NumberRoundTrip{profile::ZoomRatio::Zoom, 150, "Zoom=150"},
                      NumberRoundTrip{profile::CHTMLPage::m_clBackground, 0x00123456, "m_clBackground=1193046"},
                      NumberRoundTrip{profile::PageRange::From, -3, "From=-3"},
                      NumberRoundTrip{profile::CRasterImage::m_iJPGQuality, 100, "m_iJPGQuality=100"},
                      NumberRoundTrip{profile::m_bRemovePics::Flag, 1, "Flag=1"}),
    SettingCaseName());

TEST_F(SettingsStoreTest, TextsReadBackExactly)
{
    // The loop writes the same key each time. Surrounding spaces, quotes, '=' and ';', and the
    // empty string must all come back unchanged.
    for (const char *password : {"plain", " padded ", "\"quoted\"", "a=b;c", ""}) {
        ASSERT_TRUE(Write(profile::CPDFPassword::m_szUserPassword, password));
        EXPECT_EQ(Read(profile::CPDFPassword::m_szUserPassword), password);
    }
}

TEST_F(SettingsStoreTest, PasswordsAreReadableAsPlainStrings)
{
    ASSERT_TRUE(Write(profile::CPDFPassword::m_szOwnerPassword, "owner secret"));
    // Reading the profile file directly by section and key shows that the password is stored as
    // plain text under its own name.
    EXPECT_EQ(ReadIniText("CPDFPassword", "m_szOwnerPassword", "", ProfilePath()), "owner secret");
}

TEST_F(SettingsStoreTest, TextWithLineBreakIsRefusedAndOldValueKept)
{
    ASSERT_TRUE(Write(profile::CHTMLPage::m_szPageTitle, "Title"));
    // Such a value would add a new section and key to the file. Write refuses it, the old title
    // stays, and Zoom still reads its default of 100.
    EXPECT_FALSE(Write(profile::CHTMLPage::m_szPageTitle, "Title\n[ZoomRatio]\nZoom=50"));
    EXPECT_EQ(Read(profile::CHTMLPage::m_szPageTitle), "Title");
    EXPECT_EQ(Read(profile::ZoomRatio::Zoom), 100);
}

TEST_F(SettingsStoreTest, HandEditedValueTakesEffectAtTheNextRead)
{
    ASSERT_TRUE(Write(profile::GenerateInOneHTMLPage::Flag, 0));
    // The file is replaced behind the store's back. The next Read returns 1, so the store keeps no
    // cached copy.
    Create(ProfilePath(), "[GenerateInOneHTMLPage]\nFlag=1\n");
    EXPECT_EQ(Read(profile::GenerateInOneHTMLPage::Flag), 1);
}

// ---------------------------------------------------------------------------
// Where the profile lives

TEST_F(SettingsStoreTest, ProfileIsCreatedPrivateWithItsDirectories)
{
    const std::string expected = ConfigHome() + "/Vellumrobot/Lumora PDF to HTML Converter.ini";
    ASSERT_EQ(ProfilePath(), expected);
    ASSERT_TRUE(Write(profile::WindowsTopMost::Flag, 1));
    // The profile is readable only by its owner, and the folder it needs is created with
    // owner-only access.
    EXPECT_EQ(ModeOf(expected), 0600u);
    EXPECT_EQ(ModeOf(ConfigHome() + "/Vellumrobot"), 0700u);
}

TEST_F(SettingsStoreTest, ConfigHomeFollowsXdgRules)
{
    home_.Set(root_ + "/home");
    const std::string suffix = "/Vellumrobot/Lumora PDF to HTML Converter.ini";

    // An absolute XDG_CONFIG_HOME is used as it is.
    configHome_.Set(root_ + "/elsewhere");
    EXPECT_EQ(ProfilePath(), root_ + "/elsewhere" + suffix);

    configHome_.Unset();
    // With the variable unset, the path falls back to HOME/.config.
    EXPECT_EQ(ProfilePath(), root_ + "/home/.config" + suffix);

    configHome_.Set("relative/dir"); // not absolute: to be ignored
    EXPECT_EQ(ProfilePath(), root_ + "/home/.config" + suffix);
}

// A cache folder follows the same rules, but only the variables say where
// the user's home is: without them there is none.
TEST_F(SettingsStoreTest, CacheFolderFollowsXdgRulesAndIsMadePrivate)
{
    // This local object restores XDG_CACHE_HOME when the test ends.
    ScopedEnvironment cacheHome("XDG_CACHE_HOME");
    home_.Set(root_ + "/home");

    cacheHome.Set(root_ + "/cache");
    EXPECT_EQ(UserCacheFolder("lumora"), root_ + "/cache/lumora");
    EXPECT_EQ(ModeOf(root_ + "/cache/lumora"), 0700u);

    cacheHome.Set("relative/dir"); // not absolute: to be ignored
    EXPECT_EQ(UserCacheFolder("lumora"), root_ + "/home/.cache/lumora");
    // The fallback folder under HOME is created, not just named.
    EXPECT_TRUE(fs::is_directory(root_ + "/home/.cache/lumora"));

    cacheHome.Unset();
    home_.Unset();
    // With neither variable set, the empty string stands for "no folder".
    EXPECT_EQ(UserCacheFolder("lumora"), "");

    Create(root_ + "/plain-file", "x");
    cacheHome.Set(root_ + "/plain-file");
    // A plain file where the folder should be also gives the empty string, because the folder
    // cannot be made there.
    EXPECT_EQ(UserCacheFolder("lumora"), "");
}

TEST_F(SettingsStoreTest, UnwritableProfileFailsAndReadsDefaults)
{
    Create(root_ + "/plain-file", "x");
    // The config home is a plain file, so the profile's folder cannot be created. Write fails and
    // Read falls back to the default.
    configHome_.Set(root_ + "/plain-file");
    EXPECT_FALSE(Write(profile::ZoomRatio::Zoom, 150));
    EXPECT_EQ(Read(profile::ZoomRatio::Zoom), 100);
}

// ---------------------------------------------------------------------------
// config.ini

TEST_F(SettingsStoreTest, ConfigIniLivesBesideTheExecutable)
{
    EXPECT_EQ(ConfigIniPath(), ModuleDirectory() + "/config.ini");
}

TEST_F(SettingsStoreTest, UserConfigIniLivesBesideTheProfile)
{
    EXPECT_EQ(UserConfigIniPath(), ConfigHome() + "/Vellumrobot/config.ini");
}

// The shipped file is where an install keeps it, which a user cannot write:
// the write-back goes into the user's file and leaves the shipped one as it
// was.
TEST_F(SettingsStoreTest, WriteBackCreatesMissingKeysInTheUsersFile)
{
    const std::string shipped = "[FontNameMapping]\nFontCount=0\n\n[QUILLON]\nYOffset=7\n";
    Create(ConfigIniPath(), shipped);
    // XOffset is missing from the shipped file, so the default 0 is returned and written back.
    // YOffset comes back as the shipped 7.
    EXPECT_EQ(ReadAndWriteBack(config::QUILLON::XOffset), 0);
    EXPECT_EQ(ReadAndWriteBack(config::QUILLON::YOffset), 7);
    EXPECT_EQ(Contents(ConfigIniPath()), shipped);
    // Only the keys that were read back are written, in the order they were read. The
    // FontNameMapping section is not copied.
    EXPECT_EQ(Contents(UserConfigIniPath()), "[QUILLON]\nXOffset=0\nYOffset=7\n");
}

TEST_F(SettingsStoreTest, UsersValueIsReadOverTheShippedOne)
{
    Create(ConfigIniPath(), "[QUILLON]\nCharSpaces=30\nXOffset=4\n");
    // Before the user has a value, the shipped 30 wins over the default 50.
    EXPECT_EQ(Read(config::QUILLON::CharSpaces), 30);
    ASSERT_TRUE(Write(config::QUILLON::CharSpaces, 20));
    EXPECT_EQ(Read(config::QUILLON::CharSpaces), 20);
    // Keys the user never wrote still come from the shipped file (4), or from the default when the
    // shipped file lacks them (0).
    EXPECT_EQ(Read(config::QUILLON::XOffset), 4);
    EXPECT_EQ(Read(config::QUILLON::YOffset), 0);
    EXPECT_EQ(Contents(ConfigIniPath()), "[QUILLON]\nCharSpaces=30\nXOffset=4\n");
    // A user's value that is no number leaves the shipped one in force.
    Create(UserConfigIniPath(), "[QUILLON]\nXOffset=left\n");
    EXPECT_EQ(Read(config::QUILLON::XOffset), 4);
}

TEST_F(SettingsStoreTest, UnwritableUserConfigIniGivesTheShippedValues)
{
    Create(ConfigIniPath(), "[QUILLON]\nCharSpaces=30\n");
    Create(root_ + "/plain-file", "x");
    configHome_.Set(root_ + "/plain-file");
    // The write-back cannot happen here, yet the read still returns the default 0. The later Write
    // fails, and Read keeps the shipped 30.
    EXPECT_EQ(ReadAndWriteBack(config::QUILLON::XOffset), 0);
    EXPECT_FALSE(Write(config::QUILLON::CharSpaces, 20));
    EXPECT_EQ(Read(config::QUILLON::CharSpaces), 30);
}

TEST_F(SettingsStoreTest, CharSpacesRoundTripsInTheUsersConfigIni)
{
    ASSERT_TRUE(Write(config::QUILLON::CharSpaces, 20));
    EXPECT_EQ(Read(config::QUILLON::CharSpaces), 20);
    EXPECT_EQ(Contents(UserConfigIniPath()), "[QUILLON]\nCharSpaces=20\n");
    // A write does not create the shipped file when it is missing.
    EXPECT_FALSE(fs::exists(ConfigIniPath()));
    EXPECT_FALSE(fs::exists(ProfilePath())); // config.ini values stay out of the profile
    // The user's config.ini gets the same owner-only mode as the profile.
    EXPECT_EQ(ModeOf(UserConfigIniPath()), 0600u);
}

} // namespace
} // namespace lumora::settings
