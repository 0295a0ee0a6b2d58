/*
 * Checks the INI reading and writing functions, each test in a fresh temporary folder. Reads
 * follow fixed rules for letter case, blanks, quotes, buffer size and defaults. Writes change only
 * the lines they must and leave every other byte of the file as it was. A write that changes
 * something replaces the file through a temporary file beside it and takes turns with other
 * writers through a lock file next to the target, which stays afterwards. A write that changes
 * nothing takes no lock and keeps the file's inode. Some tests fork children, either to cap the
 * file size or to write from several processes at once.
 */
#include "settings/PrivateProfile.h"
#include "common/AsciiText.h"
#include "settings/ModulePath.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace lumora {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder from mkdtemp, and umask 022 while it runs. With that umask a
// requested mode of 0600 is applied as 0600, so mode checks do not depend on the caller's umask.
// TearDown restores the umask and removes the folder.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
        // buffer.
        std::string pattern = TemporaryDirectory() + "/ini-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        previousUmask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(previousUmask_);
        // The error_code overload keeps cleanup from throwing when the folder is already gone or
        // only partly removable.
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Both helpers build names inside this test's folder. Create overwrites an existing file,
    // which tests use to change a file between two reads.
    std::string PathOf(const std::string &name) const { return directory_ + "/" + name; }

    std::string Create(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }

    // Reads in binary mode so that CR bytes and byte order marks show up in comparisons unchanged.
    static std::string Contents(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so the result compares directly with 0600 or 0604.
    static mode_t ModeOf(const std::string &path)
    {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_mode & 07777;
    }

    // Sorted so comparisons do not depend on directory order. Leftover temporary and lock files
    // show up here.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string directory_;
    mode_t previousUmask_ = 022;
};

// ---------------------------------------------------------------------------
// Reading

const char kSample[] = "; fonts used by the converter\n"
                       "[Fonts]\n"
                       "  Name = Times New Roman  \n"
                       "Empty=\n"
                       "Quoted=\"  padded  \"\n"
                       "Single='x'\n"
                       "Lone=\"\n"
                       "not a key line\n"
                       "Number= -42 apples\n"
                       "Plus=+7\n"
                       "NoNumber=abc\n"
                       "SignOnly=-\n"
                       "Big=4294967295\n"
                       "\n"
                       "[Other]\n"
                       "Name=Other value\n"
                       "[fonts]\n"
                       "Late=in a repeated section\n"
                       "Name=shadowed by the first section\n";

// bufferSize counts the terminating byte, as the cases show: a size of 5 gives the four characters
// "Time", and sizes 0 and 1 both give an empty string.
struct TextCase {
    const char *name;
    const char *section;
    const char *key;
    const char *defaultText;
    std::size_t bufferSize;
    const char *expected;
};

class IniTextReadTest : public IniFileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(IniTextReadTest, FollowsPrivateProfileRules)
{
    const TextCase &c = GetParam();
    const std::string path = Create("sample.ini", kSample);
    EXPECT_EQ(ReadIniText(c.section, c.key, c.defaultText, path, c.bufferSize), c.expected);
    // A section visited in one go gives the key's first line as the single
    // reads do.
    if (c.bufferSize == kUnboundedIniBuffer) {
        std::optional<std::string> first;
        VisitIniSection(c.section, path, [&](std::string_view key, std::string_view value) {
            // Keeps only the first line whose key matches ignoring case, which is the line a
            // single read returns.
            if (!first && EqualsIgnoringAsciiCase(key, c.key))
                first = std::string(value);
        });
        // When no line matched, the expected text must equal a fresh unbounded read, which falls
        // back to the default.
        if (first)
            EXPECT_EQ(*first, c.expected);
        else
            EXPECT_EQ(c.expected, ReadIniText(c.section, c.key, c.defaultText, path)) << "no line, so the default";
    }
}

// kSample has "[fonts]" a second time. Late is found there, but Name in that repeat loses to the
// first section's value. A default is trimmed of trailing blanks too ("Arial  " gives "Arial"). A
// single quote with no partner stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniTextReadTest,
    ::testing::Values(
        TextCase{"SectionAndKeyIgnoreCase", "FONTS", "name", "", kUnboundedIniBuffer, "Times New Roman"},
        TextCase{"KeyInOtherSection", "Other", "NAME", "", kUnboundedIniBuffer, "Other value"},
        TextCase{"EmptyValueIsNotTheDefault", "Fonts", "Empty", "dflt", kUnboundedIniBuffer, ""},
        TextCase{"MissingKeyGivesDefault", "Fonts", "Missing", "dflt", kUnboundedIniBuffer, "dflt"},
        TextCase{"MissingSectionGivesDefault", "Nowhere", "Name", "dflt", kUnboundedIniBuffer, "dflt"},
        TextCase{"LineWithoutEqualsIsNoKey", "Fonts", "not a key line", "dflt", kUnboundedIniBuffer, "dflt"},
        TextCase{"DefaultLosesTrailingBlanks", "Nowhere", "Name", "Arial  ", kUnboundedIniBuffer, "Arial"},
        TextCase{"ValueCutToBuffer", "Fonts", "Name", "", 5, "Time"},
        TextCase{"BufferOfOneGivesEmpty", "Fonts", "Name", "", 1, ""},
        TextCase{"BufferOfZeroGivesEmpty", "Fonts", "Name", "", 0, ""},
        TextCase{"DefaultCutToBuffer", "Nowhere", "Name", "Default", 4, "Def"},
        TextCase{"EnclosingQuotesGo", "Fonts", "Quoted", "", kUnboundedIniBuffer, "  padded  "},
        TextCase{"SingleQuotesGo", "Fonts", "Single", "", kUnboundedIniBuffer, "x"},
        TextCase{"LoneQuoteStays", "Fonts", "Lone", "", kUnboundedIniBuffer, "\""},
        TextCase{"RepeatedSectionIsRead", "Fonts", "Late", "", kUnboundedIniBuffer, "in a repeated section"}),
    test::NamedCase());

struct IntCase {
    const char *key;
    int expected;
};

class IniIntReadTest : public IniFileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IniIntReadTest, ReadsLeadingDecimalNumberOrDefault)
{
    const std::string path = Create("sample.ini", kSample);
    // The default is 5. "-42 apples" gives its leading number, -42, and "+7" gives 7. 4294967295
    // does not fit in an int and is expected as -1. A sign alone, letters, an empty value, text
    // and a missing key all give 5.
    EXPECT_EQ(ReadIniInt("fonts", GetParam().key, 5, path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniIntReadTest,
                         ::testing::Values(IntCase{"Number", -42}, IntCase{"Plus", 7}, IntCase{"Big", -1},
                                           IntCase{"NoNumber", 5}, IntCase{"SignOnly", 5}, IntCase{"Empty", 5},
                                           IntCase{"Name", 5}, IntCase{"Missing", 5}),
                         [](const auto &info) { return test::CaseName(info.param.key); });

TEST_F(IniFileTest, MissingOrUnreachableFileGivesDefaults)
{
    const std::string blocker = Create("plain-file", "x");
    // Three paths that cannot be read as a file: one that does not exist, one below a regular
    // file, and the test folder itself.
    for (const std::string &path : {PathOf("absent.ini"), blocker + "/config.ini", directory_}) {
        EXPECT_EQ(ReadIniText("S", "k", "dflt", path), "dflt") << path;
        EXPECT_EQ(ReadIniInt("S", "k", 9, path), 9) << path;
    }
}

TEST_F(IniFileTest, CopyIntoBufferCutsAndTerminates)
{
    const std::string path = Create("sample.ini", kSample);
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // A buffer of 6 holds five characters and the terminator. The call returns the 5 characters
    // copied, and the '#' at index 6 shows that no byte beyond the size was touched.
    EXPECT_EQ(CopyIniText("Fonts", "Name", nullptr, buffer, 6, path), 5u);
    EXPECT_STREQ(buffer, "Times");
    EXPECT_EQ(buffer[6], '#'); // nothing written beyond the buffer's size

    // A missing key with a null default copies nothing, returns 0 and still terminates the buffer.
    EXPECT_EQ(CopyIniText("Fonts", "Missing", nullptr, buffer, sizeof buffer, path), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(IniFileTest, ToleratesCrLfAndByteOrderMark)
{
    // The byte order mark and the CR before each LF are dropped. The blank after "v" is trimmed
    // and the section and key match ignoring case.
    const std::string path = Create("dos.ini", "\xEF\xBB\xBF[S]\r\nk = v \r\nn=12\r\n");
    EXPECT_EQ(ReadIniText("s", "K", "", path), "v");
    EXPECT_EQ(ReadIniInt("s", "n", 0, path), 12);
}

// No reading is cached: the file is rewritten between the two reads, and the second read sees 2.
TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    const std::string path = Create("live.ini", "[S]\nk=1\n");
    EXPECT_EQ(ReadIniInt("S", "k", 0, path), 1);
    Create("live.ini", "[S]\nk=2\n");
    EXPECT_EQ(ReadIniInt("S", "k", 0, path), 2);
}

// ---------------------------------------------------------------------------
// Writing

const char kEditable[] = "; settings\n"
                         "[Fonts]\n"
                         "  Name = Times\n"
                         "Size=12\n"
                         "\n"
                         "[Other]\n"
                         "; keep me\n"
                         "Name=x\n";

TEST_F(IniFileTest, WriteRewritesOnlyTheKeysLine)
{
    const std::string path = Create("edit.ini", kEditable);
    // Section and key are matched ignoring case. Only the value changes, and the key's leading
    // blanks and the " = " spacing stay as they were.
    ASSERT_TRUE(WriteIniText("FONTS", "name", "Arial", path));
    EXPECT_EQ(Contents(path), "; settings\n"
                              "[Fonts]\n"
                              "  Name = Arial\n"
                              "Size=12\n"
                              "\n"
                              "[Other]\n"
                              "; keep me\n"
                              "Name=x\n");
}

TEST_F(IniFileTest, WriteAppendsMissingKeyToItsSection)
{
    const std::string path = Create("edit.ini", kEditable);
    // The new key goes directly after the section's last line, before the blank line that
    // separates it from [Other].
    ASSERT_TRUE(WriteIniText("Fonts", "Weight", "bold", path));
    EXPECT_EQ(Contents(path), "; settings\n"
                              "[Fonts]\n"
                              "  Name = Times\n"
                              "Size=12\n"
                              "Weight=bold\n"
                              "\n"
                              "[Other]\n"
                              "; keep me\n"
                              "Name=x\n");
}

TEST_F(IniFileTest, WriteAppendsMissingSectionAtTheEnd)
{
    const std::string path = Create("edit.ini", kEditable);
    // A missing section is added at the end after one blank line, and reads back ignoring case.
    ASSERT_TRUE(WriteIniText("QUILLON", "XOffset", "0", path));
    EXPECT_EQ(Contents(path), std::string(kEditable) + "\n[QUILLON]\nXOffset=0\n");
    EXPECT_EQ(ReadIniInt("quillon", "xoffset", 7, path), 0);
}

TEST_F(IniFileTest, WriteCompletesALastLineWithoutNewline)
{
    // The unterminated last line gets its newline before the new key is added.
    const std::string path = Create("edit.ini", "[S]\nk=v");
    ASSERT_TRUE(WriteIniText("S", "k2", "w", path));
    EXPECT_EQ(Contents(path), "[S]\nk=v\nk2=w\n");
}

TEST_F(IniFileTest, WriteKeepsCrLfFileConsistent)
{
    const std::string path = Create("dos.ini", "[S]\r\nk=v\r\n");
    // Both the rewritten line and the appended one use CR LF, like the rest of the file.
    ASSERT_TRUE(WriteIniText("S", "k", "w", path));
    ASSERT_TRUE(WriteIniText("S", "n", "1", path));
    EXPECT_EQ(Contents(path), "[S]\r\nk=w\r\nn=1\r\n");
}

// Writing what the key's line holds already leaves the file alone (not even
// replaced by an equal copy); a line that only reads as the value (blanks,
// quotes) or a key found elsewhere is still rewritten.
struct UnchangedWriteCase {
    const char *name;
    const char *before;
    const char *after;
};

class IniUnchangedWriteTest : public IniFileTest, public ::testing::WithParamInterface<UnchangedWriteCase> {};

TEST_P(IniUnchangedWriteTest, LeavesTheFileAsItIsOnlyWhenTheLineHoldsTheValue)
{
    const UnchangedWriteCase &c = GetParam();
    const std::string path = Create("same.ini", c.before);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteIniText("S", "k", "5", path));
    EXPECT_EQ(Contents(path), c.after);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The inode stays the same exactly when the bytes stay the same. A replaced file gets a new
    // inode, so this proves that an unchanged write does not even rename an equal copy into place.
    EXPECT_EQ(after.st_ino == before.st_ino, std::string(c.before) == c.after);
}

// "k=5  " and "k=\"5\"" read as 5 but differ from "k=5", so they are rewritten. With two k lines
// only the first is read, so "k=4" is rewritten. A k in [T] does not count, so [S] is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniUnchangedWriteTest,
    ::testing::Values(UnchangedWriteCase{"SameValue", "[S]\nk=5\n", "[S]\nk=5\n"},
                      UnchangedWriteCase{"SameValueWithCrLf", "[S]\r\nk=5\r\n", "[S]\r\nk=5\r\n"},
                      UnchangedWriteCase{"SameValueAfterByteOrderMark", "\xEF\xBB\xBF[s]\n K = 5\n",
                                         "\xEF\xBB\xBF[s]\n K = 5\n"},
                      UnchangedWriteCase{"TrailingBlanks", "[S]\nk=5  \n", "[S]\nk=5\n"},
                      UnchangedWriteCase{"Quoted", "[S]\nk=\"5\"\n", "[S]\nk=5\n"},
                      UnchangedWriteCase{"OnlyALaterLineHoldsIt", "[S]\nk=4\nk=5\n", "[S]\nk=5\nk=5\n"},
                      UnchangedWriteCase{"AnotherSectionHoldsIt", "[T]\nk=5\n", "[T]\nk=5\n\n[S]\nk=5\n"}),
    test::NamedCase());

TEST_F(IniFileTest, NewFileGetsRequestedModeAndExistingKeepsItsOwn)
{
    const std::string privateFile = PathOf("private.ini");
    // The requested mode applies only when the write creates the file. An existing file keeps its
    // 0604 mode.
    ASSERT_TRUE(WriteIniText("S", "k", "v", privateFile, 0600));
    EXPECT_EQ(Contents(privateFile), "[S]\nk=v\n");
    EXPECT_EQ(ModeOf(privateFile), 0600u);

    const std::string shared = Create("shared.ini", "[S]\nk=v\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0604), 0);
    ASSERT_TRUE(WriteIniText("S", "k", "w", shared, 0600));
    EXPECT_EQ(ModeOf(shared), 0604u);
}

TEST_F(IniFileTest, DeleteKeyRemovesEveryLineOfIt)
{
    const std::string path = Create("edit.ini", "[Fonts]\nName=a\nSize=1\n[Other]\nName=b\n[FONTS]\nname=c\n");
    // Every line of the key goes, in each section whose name matches ignoring case, including the
    // later [FONTS]. That section's header stays, and [Other] is untouched.
    ASSERT_TRUE(DeleteIniKey("fonts", "NAME", path));
    EXPECT_EQ(Contents(path), "[Fonts]\nSize=1\n[Other]\nName=b\n[FONTS]\n");
    EXPECT_EQ(ReadIniText("Fonts", "Name", "gone", path), "gone");
}

TEST_F(IniFileTest, DeleteSectionRemovesItsLinesOnly)
{
    const std::string path = Create("edit.ini", kEditable);
    // The section's header, its key lines and the blank line before [Other] go. The comment line
    // above the section and all of [Other] stay.
    ASSERT_TRUE(DeleteIniSection("fonts", path));
    EXPECT_EQ(Contents(path), "; settings\n[Other]\n; keep me\nName=x\n");
}

TEST_F(IniFileTest, DeletingFromMissingFileCreatesNothing)
{
    // Deleting from a missing file still reports success, and the folder stays empty: neither the
    // file nor a lock file is made.
    EXPECT_TRUE(DeleteIniKey("S", "k", PathOf("absent.ini")));
    EXPECT_TRUE(DeleteIniSection("S", PathOf("absent.ini")));
    EXPECT_TRUE(Entries().empty());
}

struct RefusedWrite {
    const char *name;
    const char *section;
    const char *key;
    const char *value;
};

class IniRefusedWriteTest : public IniFileTest, public ::testing::WithParamInterface<RefusedWrite> {};

// Such a write would break the line structure: a value with a line break
// could plant other keys or sections in the file.
TEST_P(IniRefusedWriteTest, LeavesFileUntouched)
{
    const std::string path = Create("edit.ini", kEditable);
    // Each refused write returns false and leaves the bytes as they were. Refused are: a value
    // holding CR or LF, a key holding '=', an empty key, a key with a leading blank, a key
    // starting with ';', a section holding ']', and an empty section.
    EXPECT_FALSE(WriteIniText(GetParam().section, GetParam().key, GetParam().value, path));
    EXPECT_EQ(Contents(path), kEditable);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniRefusedWriteTest,
                         ::testing::Values(RefusedWrite{"ValuePlantingASection", "Fonts", "Name", "a\n[Evil]\nk=v"},
                                           RefusedWrite{"ValueWithCarriageReturn", "Fonts", "Name", "a\rb"},
                                           RefusedWrite{"KeyWithEquals", "Fonts", "a=b", "v"},
                                           RefusedWrite{"EmptyKey", "Fonts", "", "v"},
                                           RefusedWrite{"KeyWithLeadingBlank", "Fonts", " Name", "v"},
                                           RefusedWrite{"KeyLikeAComment", "Fonts", ";k", "v"},
                                           RefusedWrite{"SectionWithBracket", "a]b", "k", "v"},
                                           RefusedWrite{"EmptySection", "", "k", "v"}),
                         test::NamedCase());

TEST_F(IniFileTest, QuotedValuesReadBackUnchanged)
{
    const std::string path = PathOf("quoted.ini");
    // Writes each value quoted to the same key in turn. Leading or trailing blanks, quotes, '=',
    // ';', brackets and the empty value all read back exactly.
    for (const char *value : {"", " leading", "trailing\t", "\"quoted\"", "'single'", "\"", "a=b;c", "[x]", "plain"}) {
        ASSERT_TRUE(WriteIniText("S", "k", QuoteIniValue(value), path)) << value;
        EXPECT_EQ(ReadIniText("S", "k", "dflt", path), value);
    }
}

// ---------------------------------------------------------------------------
// Atomic replacement

TEST_F(IniFileTest, WriteBelowARegularFileFails)
{
    const std::string blocker = Create("plain-file", "x");
    // A path below a regular file cannot be written, and the regular file keeps its one byte.
    EXPECT_FALSE(WriteIniText("S", "k", "v", blocker + "/config.ini"));
    EXPECT_EQ(Contents(blocker), "x");
}

TEST_F(IniFileTest, WriteOverADirectoryFailsAndLeavesNoTemporaryFile)
{
    fs::create_directory(PathOf("config.ini"));
    EXPECT_FALSE(WriteIniText("S", "k", "v", PathOf("config.ini")));
    // The lock file writers take turns by stays, as it does beside any file.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"config.ini", "config.ini.lock"}));
}

// A writer killed in the middle leaves its temporary file beside the target;
// the next write removes it, but not those of writers still at work.
TEST_F(IniFileTest, TemporaryFilesOfKilledWritersAreRemovedByTheNextWrite)
{
    Create("config.ini", "[S]\nk=1\n");
    // 4194305 is 2^22 + 1, above any possible pid, so no live process can own this temporary file.
    const std::string dead = ".config.ini.tmp4194305.0"; // pid_max is at most 2^22
    // The parent of the test process is alive, so its temporary file must survive.
    const std::string alive = ".config.ini.tmp" + std::to_string(::getppid()) + ".0";
    // A name with no number in the pid place, and a temporary file belonging to another target,
    // are both left alone as well.
    const std::string unlike = ".config.ini.tmpx.0";
    const std::string otherTarget = ".other.ini.tmp4194305.0";
    for (const std::string &name : {dead, alive, unlike, otherTarget})
        Create(name, "half a write");

    EXPECT_TRUE(WriteIniText("S", "k", "2", PathOf("config.ini")));
    std::vector<std::string> expected{alive, unlike, otherTarget, "config.ini", "config.ini.lock"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
}

// A file size limit makes the writes of the temporary file fail the way a
// full disk does; the limit is set in a child so that the test process
// stays unaffected.
TEST_F(IniFileTest, FailedWriteLeavesOldFileIntact)
{
    const std::string path = Create("edit.ini", kEditable);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The cap is the size of kEditable plus 16 bytes, and the 4096-byte value goes far past
        // it. Ignoring SIGXFSZ makes the oversized write fail with an error instead of killing the
        // child.
        const rlimit limit{sizeof kEditable + 16, sizeof kEditable + 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = WriteIniText("Fonts", "Name", std::string(4096, 'x'), path);
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write should have reported failure";
    // The old contents survive, and no temporary file is left behind.
    EXPECT_EQ(Contents(path), kEditable);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"edit.ini", "edit.ini.lock"}));
}

TEST_F(IniFileTest, WriteThroughSymbolicLinkReplacesTheLinkedFile)
{
    const std::string target = Create("real.ini", "[S]\nk=v\n");
    fs::create_symlink(target, PathOf("link.ini"));
    // The link stays a symbolic link, and the file it points to gets the new contents.
    ASSERT_TRUE(WriteIniText("S", "k", "w", PathOf("link.ini")));
    EXPECT_TRUE(fs::is_symlink(PathOf("link.ini")));
    EXPECT_EQ(Contents(target), "[S]\nk=w\n");
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKey)
{
    const std::string path = PathOf("shared.ini");
    // Two threads each write 40 keys of their own to the same file. All 80 must read back as 1, so
    // neither writer replaced what the other had written in between.
    constexpr int kKeysPerWriter = 40;
    auto writer = [&](const std::string &prefix) {
        for (int i = 0; i < kKeysPerWriter; ++i)
            WriteIniText("S", prefix + std::to_string(i), "1", path);
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    for (int i = 0; i < kKeysPerWriter; ++i) {
        EXPECT_EQ(ReadIniInt("S", "a" + std::to_string(i), 0, path), 1) << i;
        EXPECT_EQ(ReadIniInt("S", "b" + std::to_string(i), 0, path), 1) << i;
    }
}

// A key that is there is read and left alone; a missing one is stored, in a
// missing file as well.
TEST_F(IniFileTest, ReadOrStoreKeepsWhatIsThere)
{
    struct Case {
        const char *before; // nullptr: no file
        const char *value;
        const char *after;
    };
    // The cases are: no file, so 7 is stored; an existing 3, which is kept; a quoted value,
    // returned without its quotes with the file's bytes untouched; and only [T] present, so [S] is
    // appended after a blank line.
    for (const Case &c : {Case{nullptr, "7", "[S]\nk=7\n"}, Case{"[S]\nk=3\n", "3", "[S]\nk=3\n"},
                          Case{"[S]\nK=\"quoted \"\n", "quoted ", "[S]\nK=\"quoted \"\n"},
                          Case{"[T]\nk=1\n", "7", "[T]\nk=1\n\n[S]\nk=7\n"}}) {
        const std::string path = PathOf("store.ini");
        fs::remove(path);
        if (c.before)
            Create("store.ini", c.before);
        EXPECT_EQ(ReadOrStoreIniText("S", "k", "7", path), c.value) << (c.before ? c.before : "no file");
        EXPECT_EQ(Contents(path), c.after);
    }
}

// Storing what the file holds already changes nothing: the file is not
// replaced and no writer's lock is taken (nor its file made).
TEST_F(IniFileTest, StoringWhatIsThereLeavesTheFolderAsItIs)
{
    const std::string path = Create("same.ini", "[S]\nk=3\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The key here differs in case from the stored one and the value is equal, so nothing is
    // written.
    EXPECT_TRUE(WriteIniText("S", "K", "3", path));
    EXPECT_EQ(ReadOrStoreIniText("s", "k", "7", path), "3");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Only the ini file is there, so neither call made a lock file.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"same.ini"}));
    // A changed value is written as before, under the lock.
    EXPECT_TRUE(WriteIniText("S", "k", "4", path));
    EXPECT_EQ(Contents(path), "[S]\nk=4\n");
    // A changed value makes the lock file appear.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"same.ini", "same.ini.lock"}));
}

// The same between processes, as runs that share a profile are: each of
// them reads, edits and renames the file, and only the lock beside the file
// keeps one from replacing what another wrote meanwhile.
TEST_F(IniFileTest, WritersInSeveralProcessesLoseNoKey)
{
    const std::string path = PathOf("shared.ini");
    constexpr int kWriters = 8;
    // Eight processes write 25 keys each, 200 in all. Each process gives exit status 0 only if
    // every one of its writes returned true.
    constexpr int kKeysPerWriter = 25;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool written = true;
            for (int i = 0; i < kKeysPerWriter; ++i)
                written =
                    WriteIniText("S", "w" + std::to_string(writer) + "k" + std::to_string(i), "1", path) && written;
            ::_exit(written ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int writer = 0; writer < kWriters; ++writer)
        for (int i = 0; i < kKeysPerWriter; ++i)
            EXPECT_EQ(ReadIniInt("S", "w" + std::to_string(writer) + "k" + std::to_string(i), 0, path), 1)
                << writer << " " << i;
    // The lock file stays after all writers have finished.
    EXPECT_TRUE(fs::exists(path + ".lock"));
}

} // namespace
} // namespace lumora
