// The record of a site's files: what the next run deletes by it, so a record
// someone else wrote must not reach outside its folder or at the user's files.
#include "app/SiteRecord.h"

#include "AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumora::app {
namespace {

TEST(SiteRecord, NamesOutsideTheFolderAreDropped)
{
    const std::optional<SiteRecord> record =
        ParseSiteRecord("lumora site record 1\nincomplete\npg_0001.htm\n../"
                        "thesis.tex\nsub/file\n..\n.\n\n.lumora-site\nindex.htm\n");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->complete);
    EXPECT_EQ(record->files, (std::set<std::string>{"index.htm", "pg_0001.htm"}));
}

TEST(SiteRecord, OtherFilesAreNoRecord)
{
    for (const char *text : {"", "index.htm\n", "lumora site record 2\ncomplete\n", "lumora site record 1\ndone\n"})
        EXPECT_FALSE(ParseSiteRecord(text)) << text;
}

TEST(SiteRecord, WrittenAndReadBackThroughTheFolder)
{
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    const SiteRecord written{true, {"index.htm", "pg_0001.htm", "pg_0001.jpg"}};
    ASSERT_TRUE(WriteSiteRecord(folder, written));
    const std::optional<SiteRecord> read = ReadSiteRecord(folder);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->complete);
    EXPECT_EQ(read->files, written.files);
    EXPECT_FALSE(test::Exists(folder + "/.lumora-site.new"));
}

// A start page without a record is an older site of ours or the user's: it
// counts as converted, as it did before records; a broken-off record does not.
TEST(SiteRecord, ABrokenOffSiteDoesNotLookConverted)
{
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    EXPECT_FALSE(SiteLooksConverted(folder + "/index.htm"));
    test::Touch(folder + "/index.htm", "start page");
    EXPECT_TRUE(SiteLooksConverted(folder + "/index.htm"));
    ASSERT_TRUE(WriteSiteRecord(folder, {false, {"index.htm"}}));
    EXPECT_FALSE(SiteLooksConverted(folder + "/index.htm"));
    ASSERT_TRUE(WriteSiteRecord(folder, {true, {"index.htm"}}));
    EXPECT_TRUE(SiteLooksConverted(folder + "/index.htm"));
}

} // namespace
} // namespace lumora::app
