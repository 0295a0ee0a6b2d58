// The user's trash: where a file goes, what a file manager reads about it,
// and that a failed move leaves everything as it was.
#include "app/UserTrash.h"

#include "AppTestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <regex>

namespace lumora::app {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::Touch;

class UserTrashTest : public ::testing::Test {
protected:
    // Reads the information file that a move writes under info/, named after the trashed file plus
    // ".trashinfo".
    std::string Info(const std::string &name) const
    {
        return test::ReadFileBytes(trash_ + "/info/" + name + ".trashinfo");
    }

    test::AppEnvironment environment_;
    // Declared after environment_, so the folder is computed once the environment exists; the
    // first test expects it to be the data folder's "Trash".
    const std::string trash_ = UserTrashFolder().string();
};

TEST_F(UserTrashTest, TheTrashOfTheDataFolderTakesFilesOfTheHomeDisk)
{
    EXPECT_EQ(trash_, environment_.File("data") + "/Trash");
    const std::string page = environment_.File("site/pg_index.htm");
    Touch(page);
    EXPECT_TRUE(UserTrashTakes(page));
    // With the trash folder removed, the same file is no longer taken, so UserTrashTakes depends
    // on the trash being there.
    environment_.RemoveTrash();
    EXPECT_FALSE(UserTrashTakes(page));
}

TEST_F(UserTrashTest, AMovedFileIsNamedInItsInformationFile)
{
    const std::string page = environment_.File("my site/pg_index.htm");
    Touch(page, "the index");
    ASSERT_TRUE(MoveToTrash(page, trash_));
    EXPECT_FALSE(Exists(page));
    EXPECT_EQ(test::ReadFileBytes(trash_ + "/files/pg_index.htm"), "the index");
    const std::regex expected(
        "\\[Trash Info\\]\nPath=" + std::regex_replace(environment_.File(""), std::regex("[.]"), "[.]") +
        "my%20site/pg_index[.]htm\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(Info("pg_index.htm"), expected)) << Info("pg_index.htm");
}

TEST_F(UserTrashTest, ATrashedNameIsNeverReused)
{
    for (const char *content : {"first", "second", "third"}) {
        const std::string page = environment_.File("site/pg_nav.htm");
        Touch(page, content);
        ASSERT_TRUE(MoveToTrash(page, trash_)) << content;
    }
    EXPECT_EQ(test::ReadFileBytes(trash_ + "/files/pg_nav.htm"), "first");
    // Later moves of the same name get the suffixes -0001 and -0002 and never replace the first
    // file.
    EXPECT_EQ(test::ReadFileBytes(trash_ + "/files/pg_nav.htm-0001"), "second");
    EXPECT_EQ(test::ReadFileBytes(trash_ + "/files/pg_nav.htm-0002"), "third");
    EXPECT_NE(Info("pg_nav.htm-0002").find("Path="), std::string::npos);
}

TEST_F(UserTrashTest, PathsAreWrittenPercentEncoded)
{
    // Letters, digits, "/", "_", "-", "~" and "." stay as they are, while UTF-8 bytes, the space
    // and "#" become %XX with upper-case hex digits.
    EXPECT_EQ(TrashInfo("/home/ann/r\xC3\xA9sum\xC3\xA9 #1/a_b-c~.htm", "2026-01-02T03:04:05"),
              "[Trash Info]\nPath=/home/ann/r%C3%A9sum%C3%A9%20%231/a_b-c~.htm\nDeletionDate=2026-01-02T03:04:05\n");
}

TEST_F(UserTrashTest, AFileThatCannotBeMovedStaysWithoutInformationLeftBehind)
{
    const std::string missing = environment_.File("site/gone.htm");
    EXPECT_FALSE(MoveToTrash(missing, trash_));
    EXPECT_FALSE(Exists(trash_ + "/info/gone.htm.trashinfo"));

    // A trash whose folders cannot be made (below a file).
    const std::string page = environment_.File("site/pg_index.htm");
    Touch(page);
    // The trash path lies below a regular file, so its folders cannot be made; the move fails and
    // the page stays where it was.
    EXPECT_FALSE(MoveToTrash(page, environment_.File("site/pg_index.htm/not-a-folder")));
    EXPECT_TRUE(Exists(page));
}

} // namespace
} // namespace lumora::app
