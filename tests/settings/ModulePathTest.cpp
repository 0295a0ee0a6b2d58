// Where "beside the executable" is: the first folder that holds the
// program's files.
#include "settings/ModulePath.h"
#include "common/PathParts.h"
#include "support/PdfBuilder.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumora {
namespace {

using test::TempDir;

TEST(ModulePath, TheFirstFolderHoldingTheProgramsFilesWins)
{
    TempDir dir;
    const std::string empty = dir.File("bin/");
    const std::string installed = dir.File("share/lumora/");
    const std::string other = dir.File("other/");
    for (const std::string &folder : {empty, installed, other})
        std::filesystem::create_directories(folder);
    // Only installed and other hold the marker file.
    std::ofstream(installed + kProgramFileMarker) << "x";
    std::ofstream(other + kProgramFileMarker) << "x";

    // The first folder in list order that holds the marker wins, so swapping the order makes other
    // win. A list with none of them gives an empty string.
    EXPECT_EQ(FirstHoldingProgramFiles({empty, installed, other}), installed);
    EXPECT_EQ(FirstHoldingProgramFiles({other, installed}), other);
    EXPECT_EQ(FirstHoldingProgramFiles({empty}), "");
}

TEST(ModulePath, InstallFoldersFollowTheExecutablesOwn)
{
    const std::vector<std::string> candidates = ProgramFileCandidates();
    ASSERT_GE(candidates.size(), 3u);
    std::error_code error;
    const std::string executable =
        WithTrailingSlash(std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string());
    EXPECT_EQ(candidates.front(), executable);
    // The last candidate must end in the 13-character share suffix compared here, and every
    // candidate ends in a slash.
    EXPECT_EQ(candidates.back().substr(candidates.back().size() - 13), "share/lumora/");
    for (const std::string &candidate : candidates)
        EXPECT_EQ(candidate.back(), '/') << candidate;
}

TEST(ModulePath, TheVariableOverridesTheSearch)
{
    TempDir dir;
    // The variable names the folder outright, and the result gets a trailing slash.
    test::ScopedEnvironment module(kModuleDirectoryVariable, dir.Path().string());
    EXPECT_EQ(ExecutableDirectory(), dir.Path().string() + "/");
}

} // namespace
} // namespace lumora
