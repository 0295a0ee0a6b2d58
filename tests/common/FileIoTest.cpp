/*
 * Tests the low-level file helpers against real kernel objects: a pipe, /dev/full, a FIFO and
 * temporary folders. The tests check that WriteAll keeps going after short writes and reports a
 * full device, and that ReadRegularFile returns a whole regular file only when it fits a size
 * limit. UniqueFd must hold exactly one descriptor as it is moved and reset. TemporaryFile creates
 * its file beside a target or inside a folder, and removes it on destruction unless it has been
 * renamed over the target.
 */
#include "common/FileIo.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace lumora {
namespace {

namespace fs = std::filesystem;

TEST(WriteAllTest, EveryByteGoesThroughWritesThatComeBackShort)
{
    // A pipe takes only part of a large write at a time.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Both ends are owned, so they are closed even when an assertion leaves the test early.
    UniqueFd reading(ends[0]), writing(ends[1]);
    // One MiB is more than a pipe holds, so writes come back short and the reader thread must
    // drain the pipe while WriteAll runs.
    const std::string bytes(1 << 20, 'x');
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t count;
        while ((count = ::read(reading.get(), chunk, sizeof chunk)) > 0)
            received.append(chunk, size_t(count));
    });
    EXPECT_TRUE(WriteAll(writing.get(), bytes));
    // Closing the write end gives the reader end-of-file, which ends its loop; without this, join
    // would wait forever.
    writing.Close();
    reader.join();
    EXPECT_EQ(received.size(), bytes.size());
}

TEST(WriteAllTest, AFullDiskIsAFailure)
{
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.IsOpen());
    // Every write to /dev/full fails for lack of space, so both overloads must report failure.
    EXPECT_FALSE(WriteAll(full.get(), std::string_view("page")));

    FilePtr file(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(file);
    // With the stream unbuffered, the write reaches the device at once and its failure shows on
    // this call rather than at a later flush.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(WriteAll(file.get(), "page", 4));
    EXPECT_TRUE(WriteAll(file.get(), "", 0)); // nothing to write cannot fail
}

TEST(ReadRegularFileTest, ReadsWholeSmallRegularFilesOnly)
{
    test::TempDir dir;
    const std::string small = dir.File("small.pdf");
    test::WriteFileBytes(small, "%PDF-1.4 twenty bytes");
    const std::string empty = dir.File("empty.pdf");
    test::WriteFileBytes(empty, "");
    const std::string pipe = dir.File("pipe.pdf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::size_t largest;
        std::optional<std::string> read;
    };
    // The 21-byte file is read with a limit of 21 but refused with 20, so the limit includes its
    // own value. An empty file gives an empty string, not nullopt, while a FIFO, a folder and a
    // missing path each give nullopt.
    const Case cases[] = {
        {small, 21, "%PDF-1.4 twenty bytes"},
        {small, 1 << 20, "%PDF-1.4 twenty bytes"},
        {small, 20, std::nullopt},
        {empty, 0, ""},
        {pipe, 1 << 20, std::nullopt},
        {dir.Path().string(), 1 << 20, std::nullopt},
        {dir.File("missing.pdf"), 1 << 20, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadRegularFile(c.path, c.largest), c.read) << c.path << " up to " << c.largest;
}

TEST(UniqueFdTest, OwnsOneDescriptorAcrossMovesAndResets)
{
    UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = first.get();
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.get(), fd);
    second.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // fcntl with F_GETFD returns -1 for a descriptor that is not open, which shows Reset closed
    // the old one.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor it held before is closed";
    EXPECT_TRUE(second.Close());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(second.Close()) << "closing twice is harmless";
}

TEST(TemporaryFileTest, BesideTheTargetIsRemovedUnlessRenamedOverIt)
{
    test::TempDir dir;
    const std::string target = dir.File("settings.ini");
    std::string abandoned;
    {
        TemporaryFile temporary = TemporaryFile::Beside(target, 0600);
        ASSERT_TRUE(temporary.IsOpen());
        abandoned = temporary.Path();
        // The temporary file is made in the target's own folder, so the later rename stays within
        // one file system.
        EXPECT_EQ(fs::path(abandoned).parent_path(), dir.Path());
        EXPECT_TRUE(fs::exists(abandoned));
    }
    // Destroying the object without a rename deletes the file it created.
    EXPECT_FALSE(fs::exists(abandoned));

    TemporaryFile temporary = TemporaryFile::Beside(target, 0600);
    ASSERT_TRUE(WriteAll(temporary.Descriptor(), std::string_view("[QUILLON]\n")));
    ASSERT_TRUE(temporary.FinishWriting());
    ASSERT_TRUE(temporary.RenameOver(target));
    EXPECT_EQ(test::ReadFileBytes(target), "[QUILLON]\n");
}

TEST(TemporaryFileTest, ALeftoverNameIsSkippedAndNotRemoved)
{
    test::TempDir dir;
    const std::string target = dir.File("settings.ini");
    // This name uses the pattern ".<target>.tmp<pid>.0", which the test expects to be the first
    // name Beside tries in this process, so Beside has to choose another name.
    const std::string leftover = dir.File(".settings.ini.tmp" + std::to_string(::getpid()) + ".0");
    test::WriteFileBytes(leftover, "someone else's");
    {
        TemporaryFile temporary = TemporaryFile::Beside(target, 0600);
        ASSERT_TRUE(temporary.IsOpen());
        EXPECT_NE(temporary.Path(), leftover);
    }
    // A name that was skipped belongs to no TemporaryFile and is left as it was.
    EXPECT_EQ(test::ReadFileBytes(leftover), "someone else's");
}

TEST(TemporaryFileTest, InAFolderCarriesPrefixAndSuffixAndFailsWhereNothingCanBeCreated)
{
    test::TempDir dir;
    TemporaryFile temporary = TemporaryFile::In(dir.Path().string(), "lumora-page-", ".bmp");
    ASSERT_TRUE(temporary.IsOpen());
    const std::string name = fs::path(temporary.Path()).filename().string();
    EXPECT_EQ(name.rfind("lumora-page-", 0), 0u);
    EXPECT_EQ(fs::path(name).extension(), ".bmp");

    // A folder that does not exist gives a TemporaryFile that is not open, rather than one at some
    // other place.
    EXPECT_FALSE(TemporaryFile::In(dir.File("missing"), "x", ".bmp").IsOpen());
}

} // namespace
} // namespace lumora
