// Opening documents: handles, passwords, the page count, where the library's
// data files are found.
#include "engine/EngineHandle.h"
#include "engine/LibraryData.h"
#include "settings/ModulePath.h"
#include "support/PdfBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace lumora {
namespace {

namespace fs = std::filesystem;
using test::PdfBuilder;
using test::ScopedEnvironment;
using test::TempDir;

// SimplePdf always writes to the same simple.pdf, so each call replaces the file a previous call
// made.
class EngineHandleTest : public ::testing::Test {
protected:
    std::string SimplePdf(int pages = 2)
    {
        PdfBuilder pdf;
        for (int i = 0; i < pages; ++i)
            pdf.AddPage(200, 100);
        const std::string path = dir.File("simple.pdf");
        pdf.Save(path);
        return path;
    }
    TempDir dir;
};

TEST_F(EngineHandleTest, OpensADocumentAndCountsItsPages)
{
    EngineHandle handle = PDF_Open(SimplePdf(3).c_str(), nullptr, nullptr, 72);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PDF_GetPageCount(handle), 3);
    // Fields a fresh handle carries: the zoom is the last argument to PDF_Open, lastRenderedPage
    // starts at -1, and no owner password is set.
    EXPECT_EQ(handle->magic, 1.3f);
    EXPECT_STREQ(handle->versionText, "20020108");
    EXPECT_EQ(handle->zoom, 72);
    EXPECT_EQ(handle->lastRenderedPage, -1);
    EXPECT_FALSE(handle->ownerPassword);
    PDF_Close(handle);
}

TEST_F(EngineHandleTest, RefusesWhatIsNoReadablePdfAndKeepsWhy)
{
    const std::string garbage = dir.File("garbage.pdf");
    test::WriteFileBytes(garbage, "this is not a PDF at all\n");
    const std::string empty = dir.File("empty.pdf");
    test::WriteFileBytes(empty, "");
    struct Case {
        std::string path;
        OpenErrorKind kind;
        int systemError;
    };
    // A failure of the file system keeps its errno: a regular file used as a folder gives ENOTDIR,
    // a directory EISDIR, and an empty name ENOENT. Content that opens but is no PDF, including an
    // empty file, reports NotPdfOrDamaged with no errno. PDF_Open then returns null for every one
    // of them.
    for (const Case &c :
         {Case{dir.File("missing.pdf"), OpenErrorKind::System, ENOENT},
          Case{dir.File("missing/in/folder.pdf"), OpenErrorKind::System, ENOENT},
          Case{garbage + "/x.pdf", OpenErrorKind::System, ENOTDIR},
          Case{dir.Path().string(), OpenErrorKind::System, EISDIR}, Case{garbage, OpenErrorKind::NotPdfOrDamaged, 0},
          Case{empty, OpenErrorKind::NotPdfOrDamaged, 0}, Case{"", OpenErrorKind::System, ENOENT}}) {
        OpenError error;
        EXPECT_EQ(OpenEngineHandle(c.path.c_str(), nullptr, nullptr, 72, error), nullptr) << c.path;
        EXPECT_EQ(error.kind, c.kind) << c.path;
        EXPECT_EQ(error.systemError, c.systemError) << c.path;
        EXPECT_EQ(PDF_Open(c.path.c_str(), nullptr, nullptr, 72), nullptr) << c.path;
    }
    // Filled with stale values first, to show that a successful open resets both fields to None
    // and 0.
    OpenError error{OpenErrorKind::Internal, EIO};
    EngineHandle handle = OpenEngineHandle(SimplePdf().c_str(), nullptr, nullptr, 72, error);
    EXPECT_EQ(error.kind, OpenErrorKind::None);
    EXPECT_EQ(error.systemError, 0);
    PDF_Close(handle);
}

// What cannot be a PDF is refused from its first and last KB, however large
// it is (the files are sparse: gigabytes that take no disk); a header after
// some leading junk still opens.
TEST_F(EngineHandleTest, RefusesHugeFilesThatAreNoPdfWithoutReadingThem)
{
    const std::string pdfBytes = test::ReadFileBytes(SimplePdf());
    // Writes the start and then extends the file with truncate, so the rest reads as zeros without
    // taking disk space.
    const auto sparse = [&](const std::string &name, const std::string &start, off_t size) {
        const std::string path = dir.File(name);
        test::WriteFileBytes(path, start);
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    struct Case {
        std::string path;
        OpenErrorKind kind;
    };
    const std::string junkFirst = dir.File("junk-first.pdf");
    test::WriteFileBytes(junkFirst, std::string(900, '\n') + pdfBytes);
    // Sizes: 2 << 30 is 2 GiB, 8 << 30 is 8 GiB, and 2 << 20 is 2 MiB. The padded file begins like
    // a PDF, but its last KB holds only zeros. The late header sits 1100 bytes in, past the first
    // KB. The 900 newlines of junkFirst keep its header inside the first KB, and the file still
    // ends as a PDF, so it opens.
    for (const Case &c : {Case{sparse("zeros.pdf", "", off_t(2) << 30), OpenErrorKind::NotPdfOrDamaged},
                          Case{sparse("padded.pdf", pdfBytes, off_t(8) << 30), OpenErrorKind::NotPdfOrDamaged},
                          Case{sparse("late-header.pdf", std::string(1100, ' ') + pdfBytes, off_t(2) << 20),
                               OpenErrorKind::NotPdfOrDamaged},
                          Case{junkFirst, OpenErrorKind::None}}) {
        const auto start = std::chrono::steady_clock::now();
        OpenError error;
        EngineHandle handle = OpenEngineHandle(c.path.c_str(), nullptr, nullptr, 72, error);
        EXPECT_EQ(error.kind, c.kind) << c.path;
        // A five-second bound shows that the gigabytes were never read through.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        // Refused cases leave the handle null, and PDF_Close ignores null, as
        // InvalidHandlesAreRefused checks.
        PDF_Close(handle);
    }
}

// Small documents are read from memory, large ones from disk; both read
// alike, damaged ones included.
TEST_F(EngineHandleTest, LargeAndDamagedDocumentsOpenAsSmallOnesDo)
{
    PdfBuilder pdf;
    for (int i = 0; i < 3; ++i)
        pdf.AddPage(200, 100);
    const std::string small = dir.File("small.pdf");
    pdf.Save(small);
    std::string bytes = test::ReadFileBytes(small);
    const std::string large = dir.File("large.pdf");
    // Trailing blanks past its end make a file larger than any read into
    // memory; the library then also has to find its objects again.
    test::WriteFileBytes(large, bytes + std::string(17u << 20, ' '));
    const std::string damaged = dir.File("damaged.pdf");
    // Cutting at the last "xref" drops the cross-reference table and everything after it, yet
    // three pages must still be found.
    test::WriteFileBytes(damaged, bytes.substr(0, bytes.rfind("xref")));
    for (const std::string &path : {small, large, damaged}) {
        EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 72);
        ASSERT_NE(handle, nullptr) << path;
        EXPECT_EQ(PDF_GetPageCount(handle), 3) << path;
        // Only the large file leaves documentBytes empty; the small and the damaged file are held
        // in memory.
        EXPECT_EQ(handle->documentBytes.empty(), path == large) << path;
        // Page 3, the last one, shows the objects were found to the end, not merely counted.
        PageObject *page = PDF_GetPageObject(handle, 3);
        EXPECT_NE(page, nullptr) << path;
        PDF_DestroyPageObject(page);
        PDF_Close(handle);
    }
}

TEST_F(EngineHandleTest, ANullOrEmptyNameFailsButStillFindsTheModuleDirectory)
{
    // The module directory comes from this variable even for opens that fail, and the handle
    // stores it with a trailing slash.
    ScopedEnvironment module(kModuleDirectoryVariable, dir.Path().string());
    EXPECT_EQ(PDF_Open(nullptr, nullptr, nullptr, 72), nullptr);
    EXPECT_EQ(PDF_Open("", nullptr, nullptr, 72), nullptr);
    EngineHandle handle = PDF_Open(SimplePdf().c_str(), nullptr, nullptr, 72);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->moduleDirectory, dir.Path().string() + "/");
    PDF_Close(handle);
}

TEST_F(EngineHandleTest, EmptyPasswordsAreTheSameAsNone)
{
    // Empty strings for both passwords leave the same unset state as null.
    EngineHandle handle = PDF_Open(SimplePdf().c_str(), "", "", 72);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->ownerPassword);
    EXPECT_FALSE(handle->userPassword);
    PDF_Close(handle);
}

TEST_F(EngineHandleTest, EncryptedDocumentsNeedTheirPassword)
{
    const std::string encrypted = dir.File("encrypted.pdf");
    // EncryptPdf returns an empty string on success.
    ASSERT_EQ(test::EncryptPdf(SimplePdf(), encrypted, "user-secret", "owner-secret"), "");
    struct Case {
        const char *owner;
        const char *user;
        OpenErrorKind error; // None: it opens
    };
    // No password, or empty ones, gives NeedsPassword; a wrong one in either slot gives
    // WrongPassword; the right user or the right owner password alone opens it.
    for (const Case &attempt :
         {Case{nullptr, nullptr, OpenErrorKind::NeedsPassword}, Case{"", "", OpenErrorKind::NeedsPassword},
          Case{nullptr, "wrong", OpenErrorKind::WrongPassword}, Case{"wrong", nullptr, OpenErrorKind::WrongPassword},
          Case{nullptr, "user-secret", OpenErrorKind::None}, Case{"owner-secret", nullptr, OpenErrorKind::None}}) {
        OpenError error;
        EngineHandle handle = OpenEngineHandle(encrypted.c_str(), attempt.owner, attempt.user, 72, error);
        // Null passwords print as "-" so each failing attempt can be told apart.
        EXPECT_EQ(handle != nullptr, attempt.error == OpenErrorKind::None)
            << (attempt.owner ? attempt.owner : "-") << " / " << (attempt.user ? attempt.user : "-");
        EXPECT_EQ(error.kind, attempt.error)
            << (attempt.owner ? attempt.owner : "-") << " / " << (attempt.user ? attempt.user : "-");
        if (handle) {
            EXPECT_EQ(PDF_GetPageCount(handle), 2);
            PDF_Close(handle);
        }
    }
}

TEST_F(EngineHandleTest, InvalidHandlesAreRefused)
{
    EXPECT_EQ(PDF_GetPageCount(nullptr), -1);
    // A block of floats whose first value is 1.25 rather than the 1.3 a real handle holds in
    // magic. Every call given it returns its failure value, and PDF_Close leaves it alone.
    float notAHandle[8] = {1.25f};
    auto fake = reinterpret_cast<EngineHandle>(notAHandle);
    EXPECT_EQ(PDF_GetPageCount(fake), -1);
    EXPECT_EQ(PDF_GetPageObject(fake, 1), nullptr);
    EXPECT_EQ(PDF_GetPageBmp(fake, 1), nullptr);
    PDF_Close(fake);    // does nothing
    PDF_Close(nullptr); // does nothing
}

// Each handle draws on a surface of its own: a page of one document never
// lands in another's bitmap or page object.
TEST_F(EngineHandleTest, TwoOpenHandlesDrawOnSurfacesOfTheirOwn)
{
    PdfBuilder wide;
    wide.AddPage(300, 100, "0 0 1 rg 0 0 300 100 re f");
    const std::string widePath = dir.File("wide.pdf");
    wide.Save(widePath);
    EngineHandle first = PDF_Open(SimplePdf().c_str(), nullptr, nullptr, 72);
    EngineHandle second = PDF_Open(widePath.c_str(), nullptr, nullptr, 72);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PageObject *captured = PDF_GetPageObject(first, 1);
    ASSERT_NE(captured, nullptr);
    // Rendering the second document's bitmap must not touch the page object already taken from the
    // first.
    const int32_t blocks = captured->blockCount;
    PDF_DestroyPageBmp(PDF_GetPageBmp(second, 1));
    EXPECT_EQ(captured->blockCount, blocks);
    EXPECT_EQ(first->surface.CapturedPage(), nullptr) << "a page handed out is never written into again";
    // Each surface takes its own page's width: 300 for the wide document and not for the simple
    // one.
    EXPECT_EQ(second->surface.GetWidth(), 300);
    EXPECT_NE(first->surface.GetWidth(), 300);
    PDF_DestroyPageObject(captured);
    PDF_Close(second);
    // The first document still renders once the second is gone.
    PageBmp bitmap = PDF_GetPageBmp(first, 1);
    EXPECT_NE(bitmap, nullptr);
    PDF_DestroyPageBmp(bitmap);
    PDF_Close(first);
}

// Where a data file of the library is looked for, in order.
class DataFileLookup : public ::testing::Test {
protected:
    // Creates any missing folders, then writes the file.
    void Place(const fs::path &folder, const std::string &name, const std::string &content)
    {
        fs::create_directories(folder);
        test::WriteFileBytes((folder / name).string(), content);
    }
    std::string ReadThroughLookup(const std::string &name)
    {
        // The module directory is passed with a trailing slash. The read stops at 63 bytes so the
        // text stays zero-terminated, and "(none)" stands for no file found.
        FilePtr file = OpenDataFile(moduleDir.Path().string() + "/", name, "rb");
        if (!file)
            return "(none)";
        char text[64] = {};
        std::fread(text, 1, sizeof text - 1, file.get());
        return text;
    }
    TempDir moduleDir, tempDir;
    // Points TMPDIR at tempDir, so the temporary-directory step of the lookup lands in a folder of
    // the test's own.
    ScopedEnvironment tmp{"TMPDIR", tempDir.Path().string()};
};

// Each placement is in a folder that ranks above the previous one: the temporary directory, then
// Resource/CMap, then Resource.
TEST_F(DataFileLookup, FindsFilesInTheSpecifiedOrder)
{
    Place(tempDir.Path(), "map.txt", "temporary");
    EXPECT_EQ(ReadThroughLookup("map.txt"), "temporary");
    Place(moduleDir.Path() / "Resource" / "CMap", "map.txt", "cmap");
    EXPECT_EQ(ReadThroughLookup("map.txt"), "cmap");
    Place(moduleDir.Path() / "Resource", "map.txt", "resource");
    EXPECT_EQ(ReadThroughLookup("map.txt"), "resource");
    // A name with a folder part is looked up by its file part beside the executable.
    EXPECT_EQ(ReadThroughLookup("some/where/map.txt"), "resource");
    EXPECT_EQ(ReadThroughLookup("absent.txt"), "(none)");
    // An empty name finds nothing, even though map.txt files exist in every folder.
    EXPECT_EQ(ReadThroughLookup(""), "(none)");
}

// The working directory and the temporary directory are open to others: a
// file there counts only when it is the user's (or root's) and not
// writable by everybody.
struct PlantedDataCase {
    // Case name, also used as the test's name.
    const char *name;
    // kUs stands for whoever runs the test, so no chown is needed for it.
    uid_t owner; // kUs for the user running the test
    mode_t mode;
    // The lookup then opens a symlink whose own owner is kNobody.
    bool linkedByOther; // reached through a link that somebody else owns
    // Whether the lookup must return the planted text.
    bool found;
};
// A value no real owner takes here, chosen as the marker for the current user.
constexpr uid_t kUs = uid_t(-1);
constexpr uid_t kNobody = 65534;

class PlantedDataFile : public DataFileLookup, public ::testing::WithParamInterface<PlantedDataCase> {};

TEST_P(PlantedDataFile, CountsOnlyWhenTheUserControlsIt)
{
    const PlantedDataCase &c = GetParam();
    // Root's file counts as foreign only when the test itself does not run as root.
    const bool foreign = c.owner != kUs && c.owner != ::geteuid();
    if ((foreign || c.linkedByOther) && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    // Each case runs twice, once with the file in the working directory and once in the temporary
    // directory.
    for (const bool inWorkingDirectory : {false, true}) {
        SCOPED_TRACE(inWorkingDirectory ? "working directory" : "temporary directory");
        const fs::path folder = inWorkingDirectory ? moduleDir.Path() / "work" : tempDir.Path();
        // The link case looks up link.lst, which points at config.lst.
        const std::string name = c.linkedByOther ? "link.lst" : "config.lst";
        Place(folder, "config.lst", "planted");
        const std::string file = (folder / "config.lst").string();
        // The mode is set while the file still belongs to the test, and only then is it given
        // away.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (foreign) {
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        }
        if (c.linkedByOther) {
            fs::create_symlink(file, folder / name);
            // lchown changes the owner of the link itself, not of the file it points at.
            ASSERT_EQ(::lchown((folder / name).c_str(), kNobody, kNobody), 0);
        }
        const fs::path previous = fs::current_path();
        // In the temporary-directory run the working directory is moduleDir, which holds no
        // config.lst at its top, so only the planted file can be found.
        fs::current_path(inWorkingDirectory ? folder : moduleDir.Path());
        const std::string read = ReadThroughLookup(name);
        // Restored right away, so later iterations and tests resolve relative paths from the
        // original directory.
        fs::current_path(previous);
        EXPECT_EQ(read, c.found ? "planted" : "(none)");
        // Both names are removed so the next run starts from an empty folder.
        fs::remove(folder / name);
        fs::remove(folder / "config.lst");
    }
}

// The generator names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, PlantedDataFile,
                         ::testing::Values(PlantedDataCase{"OwnFile", kUs, 0644, false, true},
                                           PlantedDataCase{"OwnFileWritableByAll", kUs, 0666, false, false},
                                           PlantedDataCase{"RootsFile", 0, 0644, false, true},
                                           PlantedDataCase{"AnotherOwnersFile", kNobody, 0644, false, false},
                                           PlantedDataCase{"OwnFileLinkedByAnother", kUs, 0644, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataFileLookup, ConfigurationNamesDataFilesForTheLibrary)
{
    // Four entry types, each with an optional collection name before the file. The cidToUnicode
    // entry names a file that is never created.
    Place(moduleDir.Path() / "Resource", "config.lst",
          "# data beside the executable\n"
          "unicodeMap  Lumora-Test  lumora-test.map\n"
          "cMapDir     Lumora-Collection  cmaps\n"
          "nameToUnicode  extra-names.txt\n"
          "cidToUnicode  Missing-Collection  missing.cidToUnicode\n");
    Place(moduleDir.Path() / "Resource", "lumora-test.map", "");
    // extra-names.txt lives only in Resource/CMap, so the configured name resolves through the
    // same lookup order as other data files.
    Place(moduleDir.Path() / "Resource" / "CMap", "extra-names.txt", "");
    fs::create_directories(moduleDir.Path() / "Resource" / "cmaps");

    // Kept outside the block so that the folder can be checked once the parameters are gone.
    std::string folder;
    {
        LibraryParameters parameters(moduleDir.Path().string() + "/");
        folder = parameters.DataFolder();
        ASSERT_FALSE(folder.empty());
        // Each entry becomes a symlink in the data folder, named after its collection, in a
        // subfolder for its entry type.
        EXPECT_EQ(fs::read_symlink(fs::path(folder) / "unicodeMap" / "Lumora-Test"),
                  moduleDir.Path() / "Resource" / "lumora-test.map");
        EXPECT_EQ(fs::read_symlink(fs::path(folder) / "cMap" / "Lumora-Collection"),
                  moduleDir.Path() / "Resource" / "cmaps");
        EXPECT_TRUE(fs::is_symlink(fs::path(folder) / "nameToUnicode" / "extra-names.txt"));
        // An entry whose file cannot be found is left out rather than linked.
        EXPECT_FALSE(fs::exists(fs::path(folder) / "cidToUnicode" / "Missing-Collection"));
        // The library's own data stays available underneath.
        EXPECT_TRUE(fs::exists(fs::path(folder) / "cMap" / "Adobe-Japan1"));
    }
    // The data folder lives only as long as the LibraryParameters that made it.
    EXPECT_FALSE(fs::exists(folder)); // removed with the parameters
}

TEST_F(DataFileLookup, WithoutConfigurationTheLibraryKeepsItsOwnData)
{
    // Without a config.lst, no data folder is made and DataFolder returns an empty string.
    LibraryParameters parameters(moduleDir.Path().string() + "/");
    EXPECT_TRUE(parameters.DataFolder().empty());
}

} // namespace
} // namespace lumora
