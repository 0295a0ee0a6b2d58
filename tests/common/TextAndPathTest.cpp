/*
 * Tests the ASCII text helpers and slash-path splitting. The text cases cover case folding that
 * leaves non-ASCII bytes alone, clamping 64-bit values into the 32-bit range, and reading a
 * leading decimal number with either clamping or wrapping on overflow. The path cases check that
 * FolderWithSlash, FolderOf, ParentOf, FileNameOf, BaseNameOf and ExtensionOf agree on each
 * sample.
 */
#include "common/AsciiText.h"
#include "common/PathParts.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace lumora {
namespace {

TEST(AsciiTextTest, CaseFoldsAsciiLettersOnly)
{
    EXPECT_TRUE(EqualsIgnoringAsciiCase("QUILLON", "quillon"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Arial", "Arial "));
    // Bytes of other scripts stay as they are, whatever the C locale says.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC4", "\xE4"));
    EXPECT_EQ(AsciiLowered("Book*.PDF\xC4"), "book*.pdf\xC4");
    EXPECT_EQ(AsciiLower('@'), '@');
    // '@' comes just before 'A' and '[' just after 'Z', so these two characters check the ends of
    // the folded range.
    EXPECT_EQ(AsciiLower('['), '[');
}

TEST(AsciiTextTest, ClampToInt32HoldsTheEnds)
{
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MAX) + 1), INT32_MAX);
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MIN) - 1), INT32_MIN);
    EXPECT_EQ(ClampToInt32(-7), -7);
}

TEST(AsciiTextTest, LeadingDecimalNumber)
{
    struct Case {
        const char *text;
        NumberOverflow overflow;
        std::optional<int32_t> expected;
    };
    // Leading spaces are not skipped, and a sign with no digits gives nothing. Clamp holds huge
    // values at the int32 ends, while Wrap keeps the low 32 bits: 2147483648 is 2^31 and becomes
    // INT32_MIN, and 4294967297 is 2^32+1 and becomes 1.
    const Case cases[] = {
        {"12abc", NumberOverflow::Clamp, 12},
        {"+5", NumberOverflow::Clamp, 5},
        {"-0042", NumberOverflow::Clamp, -42},
        {"", NumberOverflow::Clamp, std::nullopt},
        {"-", NumberOverflow::Clamp, std::nullopt},
        {" 7", NumberOverflow::Clamp, std::nullopt},
        {"x7", NumberOverflow::Wrap, std::nullopt},
        {"99999999999999999999999", NumberOverflow::Clamp, INT32_MAX},
        {"-99999999999999999999999", NumberOverflow::Clamp, INT32_MIN},
        {"2147483648", NumberOverflow::Wrap, INT32_MIN},
        {"4294967297", NumberOverflow::Wrap, 1},
        {"-1", NumberOverflow::Wrap, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeadingDecimalNumber(c.text, c.overflow), c.expected);
    }
}

TEST(PathPartsTest, SplitsSlashSeparatedPaths)
{
    struct Case {
        std::string path, folderWithSlash, folder, parent, fileName, baseName, extension;
    };
    // For "/book.pdf", FolderOf gives "" while ParentOf gives "/", and a bare name has ParentOf
    // ".". The extension comes only from the file name, from its last dot, so "/a.b/book" has none
    // and "book.v2.pdf" gives ".pdf".
    const Case cases[] = {
        {"/out/book.v2.pdf", "/out/", "/out", "/out", "book.v2.pdf", "book.v2", ".pdf"},
        {"book", "", "", ".", "book", "book", ""},
        {"/book.pdf", "/", "", "/", "book.pdf", "book", ".pdf"},
        {"out/", "out/", "out", "out", "", "", ""},
        {"/a.b/book", "/a.b/", "/a.b", "/a.b", "book", "book", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderWithSlash(c.path), c.folderWithSlash);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(ParentOf(c.path), c.parent);
        EXPECT_EQ(FileNameOf(c.path), c.fileName);
        EXPECT_EQ(BaseNameOf(c.path), c.baseName);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
    }
    EXPECT_EQ(WithTrailingSlash("/tmp"), "/tmp/");
    EXPECT_EQ(WithTrailingSlash("/tmp/"), "/tmp/");
    // An empty path stays empty rather than becoming "/".
    EXPECT_EQ(WithTrailingSlash(""), "");
}

} // namespace
} // namespace lumora
