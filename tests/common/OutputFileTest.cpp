// Output files are never written through what lies at their name.
#include "common/OutputFile.h"

#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace lumora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// One thing that may lie at the output name before writing, together with the mode, whether the
// write should succeed, and the expected content.
struct PlantCase {
    const char *name;
    // Puts something at dir/"out" (and perhaps a victim elsewhere in dir).
    std::function<void(const TempDir &)> plant;
    OutputMode mode;
    bool opens;
    const char *content; // of "out" afterwards, when it opens
};

// Replace truncates an own, longer file, and Append extends one. A symbolic link (dangling or not)
// and a hard link are replaced by a new regular file holding only "new", even in Append mode, so
// "victim" never changes. A FIFO or a folder makes the write fail.
const PlantCase kPlantCases[] = {
    {"Nothing", [](const TempDir &) {}, OutputMode::Replace, true, "new"},
    {"OwnEarlierFile", [](const TempDir &dir) { WriteFileBytes(dir.File("out"), "older and longer"); },
     OutputMode::Replace, true, "new"},
    {"OwnEarlierFileAppended", [](const TempDir &dir) { WriteFileBytes(dir.File("out"), "old+"); }, OutputMode::Append,
     true, "old+new"},
    {"SymbolicLink", [](const TempDir &dir) { fs::create_symlink(dir.File("victim"), dir.File("out")); },
     OutputMode::Replace, true, "new"},
    {"SymbolicLinkAppended", [](const TempDir &dir) { fs::create_symlink(dir.File("victim"), dir.File("out")); },
     OutputMode::Append, true, "new"},
    {"DanglingLink", [](const TempDir &dir) { fs::create_symlink(dir.File("nowhere"), dir.File("out")); },
     OutputMode::Replace, true, "new"},
    {"HardLink", [](const TempDir &dir) { fs::create_hard_link(dir.File("victim"), dir.File("out")); },
     OutputMode::Append, true, "new"},
    {"Pipe", [](const TempDir &dir) { ::mkfifo(dir.File("out").c_str(), 0600); }, OutputMode::Replace, false, ""},
    {"Folder", [](const TempDir &dir) { fs::create_directories(dir.File("out")); }, OutputMode::Append, false, ""},
};

class OutputFileTest : public ::testing::TestWithParam<PlantCase> {};

TEST_P(OutputFileTest, WritesItsOwnFileOrNone)
{
    const PlantCase &c = GetParam();
    TempDir dir;
    // The victim is written before planting, so links have a real target whose content can be
    // checked in every case.
    WriteFileBytes(dir.File("victim"), "victim");
    c.plant(dir);

    EXPECT_EQ(WriteOutputFile(dir.File("out"), "new", c.mode), c.opens);
    EXPECT_EQ(ReadFileBytes(dir.File("victim")), "victim");
    if (c.opens) {
        // symlink_status looks at the name itself, so a link left at "out" would fail here even if
        // its target were a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("out"))));
        EXPECT_EQ(ReadFileBytes(dir.File("out")), c.content);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFileTest, ::testing::ValuesIn(kPlantCases),
                         [](const ::testing::TestParamInfo<PlantCase> &info) { return std::string(info.param.name); });

TEST(OutputFileCopy, CopiesAPlainFileOnlyAndNeverThroughALink)
{
    TempDir dir;
    WriteFileBytes(dir.File("source"), std::string(100000, 's'));
    WriteFileBytes(dir.File("victim"), "victim");
    // The target is a link to the victim; the copy must replace the link with a plain file and
    // leave the victim alone.
    fs::create_symlink(dir.File("victim"), dir.File("target"));
    EXPECT_TRUE(CopyToOutputFile(dir.File("source"), dir.File("target")));
    EXPECT_EQ(ReadFileBytes(dir.File("target")), std::string(100000, 's'));
    EXPECT_EQ(ReadFileBytes(dir.File("victim")), "victim");

    fs::create_symlink(dir.File("victim"), dir.File("linked-source"));
    // A source that is a link and a missing source are both refused, and neither failed attempt
    // leaves a "copy" behind.
    EXPECT_FALSE(CopyToOutputFile(dir.File("linked-source"), dir.File("copy")));
    EXPECT_FALSE(CopyToOutputFile(dir.File("missing"), dir.File("copy")));
    EXPECT_FALSE(fs::exists(dir.File("copy")));
}

} // namespace
} // namespace lumora
