// The program run as a user or a batch job runs it, against inputs and
// output folders that would make it touch files that are not its own, run
// without end, or leave litter in the temporary directory.
#include "app/RunGuards.h"
#include "settings/TemporaryFolder.h"

#include "AppTestEnvironment.h"
#include "support/RunawayPdfs.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace lumora::test {
namespace {

namespace fs = std::filesystem;

// Files planted to be overwritten through links; each holds its own name.
const std::vector<std::string> kSiteFiles = {"index.htm",    "pg_0001.htm",  "pg_0001.jpg", "pg_nav.htm",
                                             "pg_index.htm", "pg_bmark.htm", "pg_page.gif"};

// Gives each case paths inside the test's own environment and creates parent folders before
// writing, so nested names such as "in/....pdf" or "x/a/b/...pdf" can be laid out in one call.
class Workspace {
public:
    // Only a reference is kept, so the environment must outlive the workspace; the fixture
    // declares environment_ before files_, so it is built first and destroyed last.
    explicit Workspace(AppEnvironment &environment) : environment_(environment) {}
    std::string File(const std::string &name) const { return environment_.File(name); }
    std::string ModuleDir() const { return environment_.ModuleDir(); }
    // Returns the full path of the written document, so callers can pass it straight as the value
    // of "-i".
    std::string Pdf(const std::string &name, int pages = 1) const
    {
        fs::create_directories(fs::path(File(name)).parent_path());
        return environment_.WritePdf(name, pages);
    }
    // Writes the built document under the environment and returns its full path, like Pdf but for
    // hand-made documents.
    std::string Save(const PdfBuilder &pdf, const std::string &name) const
    {
        fs::create_directories(fs::path(File(name)).parent_path());
        pdf.Save(File(name));
        return File(name);
    }
    // A file elsewhere whose content says which link pointed at it.
    std::string Victim(const std::string &name) const
    {
        // The content "victim <name>" is what VictimsUntouched compares against, so any write
        // through a link shows up as a changed file.
        Touch(File("victims/" + name), "victim " + name);
        return File("victims/" + name);
    }
    // The victim is created first, then a symbolic link is made at the site path pointing to it.
    // create_symlink fails if something already sits at that path, so each name may be planted
    // only once per case.
    void PlantLink(const std::string &at, const std::string &victimName) const
    {
        fs::create_directories(fs::path(File(at)).parent_path());
        fs::create_symlink(Victim(victimName), File(at));
    }

private:
    // Borrowed, not owned; see the constructor.
    AppEnvironment &environment_;
};

// One row of the parameterized test: lay out the files, run the program, then compare exit code,
// output and the files left behind.
struct RunCase {
    const char *name;
    // Lays out the files; returns the options after "-q -m -r".
    std::function<std::vector<std::string>(const Workspace &)> arrange;
    // The exit code the run must end with: 0 when it should succeed, 1 for the refusals and
    // failures below.
    int exitCode;
    // std::string::find of an empty string returns 0, not npos, so an empty message passes the
    // output check for any output.
    const char *message; // what the output must hold; empty for nothing
    // Runs after the program has ended; the fixture then also requires the temporary directory to
    // be empty.
    std::function<void(const Workspace &)> check;
};

// Returns the names of victims whose content no longer reads "victim <name>". For example, a run
// that writes a page through out/a/index.htm onto victims/index.htm puts "index.htm" in the list.
// An empty list means no write went through a link.
std::vector<std::string> VictimsUntouched(const Workspace &files)
{
    std::vector<std::string> changed;
    std::error_code ignored;
    // The error_code form of the iterator does not throw: when no victims were planted the folder
    // is absent, the loop never runs, and the list stays empty.
    for (fs::directory_iterator it(files.File("victims"), ignored), end; !ignored && it != end; ++it)
        if (ReadFileBytes(it->path().string()) != "victim " + it->path().filename().string())
            changed.push_back(it->path().filename().string());
    return changed;
}

// A document with bookmarks and a DCT-encoded mask: both go through files in
// the temporary folder.
PdfBuilder BookmarksAndMask()
{
    PdfBuilder pdf;
    const std::string jpeg = EncodeJpeg(8, 8, std::string(64, '\x80'), 1);
    const std::string mask = pdf.AddImage(ImageSpec{8, 8, {}, 1, true, true, {}, jpeg});
    const int page = pdf.AddPage(200, 200, DrawImageOp(mask, 20, 100, 40, 30));
    // The single outline entry "Start" is what later checks look for, quoted, in pg_bmark.htm.
    pdf.SetOutline({OutlineEntry("Start", Dest::Page(page))});
    return pdf;
}

// Site templates beside the program, as an install has them.
void PlantSiteTemplates(const Workspace &files)
{
    // These go beside the program, not into the workspace. Cases that check the bookmark page or
    // link every site file plant them first; pg_bmark.htm holds a marker that the generated page
    // can be told apart from.
    Touch(files.ModuleDir() + "/pg_nav.htm", "nav");
    Touch(files.ModuleDir() + "/pg_index.htm", "index");
    Touch(files.ModuleDir() + "/pg_bmark.htm", "<script>");
    Touch(files.ModuleDir() + "/pg_page.gif", "GIF89a");
}

// A run that must have worked for the case to mean anything.
void ConvertBefore(std::vector<std::string> options)
{
    // Same fixed options as the fixture's Convert. ASSERT_EQ in a void helper returns only from
    // this helper, not from the test, so the arrange lambda carries on; the failure is still
    // recorded and fails the test.
    options.insert(options.begin(), {LUMORA_EXECUTABLE, "-q", "-m", "-r"});
    const ProgramResult run = RunProgram(options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// A document of pages that each say which document they belong to.
PdfBuilder DocumentSaying(const std::string &word, int pages)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    for (int page = 1; page <= pages; ++page)
        pdf.AddPage(200, 100, "BT /" + font + " 12 Tf 20 50 Td (" + word + ") Tj ET");
    return pdf;
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    // A missing folder sets the error code and yields an empty list rather than throwing.
    for (fs::directory_iterator it(folder, missing), end; !missing && it != end; ++it)
        names.push_back(it->path().filename().string());
    // Sorted so comparisons against literal vectors do not depend on directory order; "." sorts
    // before letters, which is why ".lumora-site" comes first below.
    std::sort(names.begin(), names.end());
    return names;
}

std::string PageName(int sitePage)
{
    char name[32];
    // Four digits are a minimum width, not a limit: 3 gives "pg_0003" and 12345 gives "pg_12345";
    // 32 bytes hold any int.
    std::snprintf(name, sizeof name, "pg_%04d", sitePage);
    return name;
}

// What a folder holds after a run over an older site: that site's files
// beyond the new one's are gone, the user's own note stays, and the start
// page claims the new page count.
void HoldsOnlyTheNewSite(const std::string &folder, int pages)
{
    // The note was written after the older run, so it must survive the new run untouched.
    EXPECT_EQ(ReadFileBytes(folder + "/notes.txt"), "the user's own");
    EXPECT_NE(ReadFileBytes(folder + "/index.htm").find("var lastpage = " + std::to_string(pages) + ";"),
              std::string::npos);
    // With pages = 2, pg_0002.htm must exist while pg_0003.htm and pg_0003.jpg must be gone. Only
    // the first page beyond the new count is checked.
    const std::string last = PageName(pages);
    const std::string beyond = PageName(pages + 1);
    EXPECT_TRUE(Exists(folder + "/" + last + ".htm"));
    for (const char *extension : {".htm", ".jpg"})
        EXPECT_FALSE(Exists(folder + "/" + beyond + extension)) << beyond << extension;
}

// Every case runs with "-q -m -r" before its own options; the names become test names, so each
// must be unique and made only of letters, digits and underscores.
const RunCase kRunCases[] = {
    {"UserFilesBesideContinuousOutput",
     [](const Workspace &files) {
         // The user's file and subfolder sit in p/, the folder that belongs to p.htm; a continuous
         // run must leave both alone and write no site start page there.
         Touch(files.File("p/thesis.tex"), "years of work");
         fs::create_directories(files.File("p/sub"));
         return std::vector<std::string>{"-c", "-d", "-i", files.Pdf("a.pdf"), "-o", files.File("p.htm")};
     },
     0, "",
     [](const Workspace &files) {
         EXPECT_EQ(ReadFileBytes(files.File("p/thesis.tex")), "years of work");
         EXPECT_TRUE(fs::is_directory(files.File("p/sub")));
         EXPECT_TRUE(Exists(files.File("p.htm")));
         EXPECT_FALSE(Exists(files.File("p/index.htm")));
     }},
    {"ContinuousOutputIntoAFolderOfItsOwn",
     [](const Workspace &files) {
         // A continuous page into a fresh folder must not leave a sibling folder named after the
         // page behind.
         return std::vector<std::string>{"-c", "-d", "-i", files.Pdf("a.pdf"), "-o", files.File("web/a.htm")};
     },
     0, "",
     [](const Workspace &files) {
         EXPECT_TRUE(Exists(files.File("web/a.htm")));
         EXPECT_FALSE(Exists(files.File("web/a")));
     }},
    {"InputNamedDotDotDotPdfAmongOthers",
     [](const Workspace &files) {
         // "....pdf" minus ".pdf" is "...", an ordinary name, so it is still converted into
         // srv/site/.../. "...pdf" minus ".pdf" is "..", and srv/site/.. would be srv itself,
         // whose start page must stay and where no page may appear.
         files.Pdf("in/....pdf"); // its base name is "..."; a folder of its own
         files.Pdf("in/...pdf");
         Touch(files.File("srv/index.htm"), "the server's own start page");
         return std::vector<std::string>{"-i", files.File("in/*.pdf"), "-o", files.File("srv/site/*.htm")};
     },
     1, "which is not a folder of its own",
     [](const Workspace &files) {
         EXPECT_EQ(ReadFileBytes(files.File("srv/index.htm")), "the server's own start page");
         EXPECT_FALSE(Exists(files.File("srv/pg_0001.htm")));
         EXPECT_TRUE(Exists(files.File("srv/site/.../pg_0001.htm")));
     }},
    {"InputNamedDotDotDotPdfWithContinuousOutput",
     [](const Workspace &files) {
         Touch(files.File("x/a/keep.txt"), "keep");
         // The base name is "..", so a folder named after the input would be x/a; the user's
         // keep.txt there and the input itself must survive, and no "...htm" may be written.
         return std::vector<std::string>{"-c", "-d", "-i", files.Save(PageOfPoints(200, 100), "x/a/b/...pdf")};
     },
     1, "which is not a folder of its own",
     [](const Workspace &files) {
         EXPECT_EQ(ReadFileBytes(files.File("x/a/keep.txt")), "keep");
         EXPECT_TRUE(Exists(files.File("x/a/b/...pdf")));
         EXPECT_FALSE(Exists(files.File("x/a/b/...htm")));
     }},
    {"InputNamedDotDotPdf",
     [](const Workspace &files) {
         // The base name is ".", which would be the output folder itself; nothing may be written
         // there.
         return std::vector<std::string>{"-i", files.Save(PageOfPoints(200, 100), "in/..pdf"), "-o",
                                         files.File("out/")};
     },
     1, "which is not a folder of its own",
     [](const Workspace &files) { EXPECT_FALSE(Exists(files.File("out/index.htm"))); }},
    {"ShorterDocumentOverAnOlderSite",
     [](const Workspace &files) {
         // A 4-page site is made first, then a 2-page document goes to the same output, so pages 3
         // and 4 belong only to the older site.
         ConvertBefore({"-i", files.Save(DocumentSaying("Long", 4), "long/doc.pdf"), "-o", files.File("out/doc.htm")});
         Touch(files.File("out/doc/notes.txt"), "the user's own");
         return std::vector<std::string>{"-i", files.Save(DocumentSaying("Short", 2), "short/doc.pdf"), "-o",
                                         files.File("out/doc.htm")};
     },
     0, "", [](const Workspace &files) { HoldsOnlyTheNewSite(files.File("out/doc"), 2); }},
    {"TwoDocumentsIntoOneFolder",
     [](const Workspace &files) {
         // Sites of 4, then 3, then 1 pages pile up in one folder; the last run must leave a site
         // of one page with pg_0002 gone.
         ConvertBefore({"-i", files.Save(DocumentSaying("Four", 4), "a.pdf"), "-o", files.File("out/site.htm")});
         ConvertBefore({"-i", files.Save(DocumentSaying("Three", 3), "b.pdf"), "-o", files.File("out/site.htm")});
         Touch(files.File("out/site/notes.txt"), "the user's own");
         return std::vector<std::string>{"-i", files.Save(DocumentSaying("One", 1), "c.pdf"), "-o",
                                         files.File("out/site.htm")};
     },
     0, "", [](const Workspace &files) { HoldsOnlyTheNewSite(files.File("out/site"), 1); }},
    {"ContinuousPageOverAnOlderSite",
     [](const Workspace &files) {
         // A 3-page site precedes a 2-page continuous page; afterwards the folder must hold only
         // the continuous page's pictures, the marker, the start page and the user's note.
         ConvertBefore({"-i", files.Pdf("a.pdf", 3), "-o", files.File("out/a.htm")});
         Touch(files.File("out/a/notes.txt"), "the user's own");
         return std::vector<std::string>{"-c", "-i", files.Pdf("a.pdf", 2), "-o", files.File("out/a.htm")};
     },
     0, "",
     [](const Workspace &files) {
         // The continuous page and its pictures, nothing of the site before.
         EXPECT_EQ(NamesIn(files.File("out/a")),
                   (std::vector<std::string>{".lumora-site", "index.htm", "notes.txt", "pg_0001.jpg", "pg_0002.jpg"}));
     }},
    {"UnopenableFileIntoAnExistingSite",
     [](const Workspace &files) {
         // A good site with bookmarks is built first; the failing run that follows must not damage
         // it.
         PlantSiteTemplates(files);
         ConvertBefore({"-i", files.Save(BookmarksAndMask(), "marked.pdf"), "-o", files.File("out/marked.htm")});
         Touch(files.File("notes.pdf"), "plain text, not a PDF\n");
         // The input is plain text under a .pdf name, so opening fails before anything is written.
         return std::vector<std::string>{"-i", files.File("notes.pdf"), "-o", files.File("out/marked.htm")};
     },
     1, "(not a PDF file, or damaged)",
     [](const Workspace &files) {
         EXPECT_NE(ReadFileBytes(files.File("out/marked/pg_bmark.htm")).find("\"Start\""), std::string::npos);
         EXPECT_TRUE(Exists(files.File("out/marked/index.htm")));
         EXPECT_TRUE(Exists(files.File("out/marked/pg_0001.htm")));
     }},
    {"WrongPasswordIntoAnExistingSite",
     [](const Workspace &files) {
         PlantSiteTemplates(files);
         ConvertBefore({"-i", files.Save(BookmarksAndMask(), "marked.pdf"), "-o", files.File("out/marked.htm")});
         // The call returns an empty string when the document was written encrypted; a non-empty
         // string is shown as the failure.
         EXPECT_EQ(EncryptPdf(files.File("marked.pdf"), files.File("locked.pdf"), "user", "owner"), "");
         return std::vector<std::string>{
             "-u", "wrong", "-i", files.File("locked.pdf"), "-o", files.File("out/marked.htm")};
     },
     1, "(wrong password)",
     [](const Workspace &files) {
         EXPECT_NE(ReadFileBytes(files.File("out/marked/pg_bmark.htm")).find("\"Start\""), std::string::npos);
         EXPECT_TRUE(Exists(files.File("out/marked/index.htm")));
     }},
    {"UnopenableFilesMakeNoFolder",
     [](const Workspace &files) {
         // Only an unreadable document matches the pattern and no -o is given; afterwards the
         // input folder must hold nothing but that file.
         Touch(files.File("in/notes.pdf"), "plain text, not a PDF\n");
         return std::vector<std::string>{"-i", files.File("in/*.pdf")};
     },
     1, "(not a PDF file, or damaged)",
     [](const Workspace &files) { EXPECT_EQ(NamesIn(files.File("in")), std::vector<std::string>{"notes.pdf"}); }},
    {"InputNamedOnlyTheExtension",
     [](const Workspace &files) {
         // The base name is empty, so a folder named after the input would be in/ itself, where
         // the user's start page lies.
         files.Pdf("in/.pdf");
         Touch(files.File("in/index.htm"), "the user's own start page");
         return std::vector<std::string>{"-i", files.File("in/*.pdf")};
     },
     1, "which is not a folder of its own",
     [](const Workspace &files) {
         EXPECT_EQ(ReadFileBytes(files.File("in/index.htm")), "the user's own start page");
         EXPECT_EQ(NamesIn(files.File("in")), (std::vector<std::string>{".pdf", "index.htm"}));
     }},
    {"InputNamedOnlyTheExtensionWithContinuousOutput",
     [](const Workspace &files) {
         files.Pdf("in/.pdf");
         Touch(files.File("in/index.htm"), "the user's own start page");
         // Same refusal with continuous output; the output folder must not even be created.
         return std::vector<std::string>{"-c", "-d", "-i", files.File("in/.pdf"), "-o", files.File("out/")};
     },
     1, "which is not a folder of its own",
     [](const Workspace &files) {
         EXPECT_EQ(ReadFileBytes(files.File("in/index.htm")), "the user's own start page");
         EXPECT_FALSE(Exists(files.File("out")));
     }},
    {"ContinuousOutputThroughALinkedFolder",
     [](const Workspace &files) {
         Touch(files.File("elsewhere/index.htm"), "the user's own start page");
         fs::create_directories(files.File("out"));
         // out/a is a link to elsewhere, so writing into the folder of out/a.htm would land in
         // elsewhere.
         fs::create_directory_symlink(files.File("elsewhere"), files.File("out/a"));
         return std::vector<std::string>{"-c", "-d", "-i", files.Pdf("a.pdf"), "-o", files.File("out/a.htm")};
     },
     1, "a link to another folder",
     [](const Workspace &files) {
         EXPECT_EQ(NamesIn(files.File("elsewhere")), std::vector<std::string>{"index.htm"});
         EXPECT_EQ(ReadFileBytes(files.File("elsewhere/index.htm")), "the user's own start page");
     }},
    {"ContinuousOutputTakesThePicturesItOverwrote",
     [](const Workspace &files) {
         // The old picture sits where the new first picture would go; after the run the whole
         // folder must be gone, old picture included.
         Touch(files.File("p/pg_0001.jpg"), "an old picture");
         return std::vector<std::string>{"-c", "-d", "-i", files.Pdf("a.pdf", 2), "-o", files.File("p.htm")};
     },
     0, "",
     [](const Workspace &files) {
         EXPECT_TRUE(Exists(files.File("p.htm")));
         EXPECT_FALSE(Exists(files.File("p")));
     }},
    {"LinksPlantedForEverySiteFile",
     [](const Workspace &files) {
         PlantSiteTemplates(files);
         // Every file name a site run writes gets a link pointing at a victim of the same name.
         for (const std::string &name : kSiteFiles)
             files.PlantLink("out/a/" + name, name);
         return std::vector<std::string>{"-i", files.Pdf("a.pdf"), "-o", files.File("out/a.htm")};
     },
     0, "",
     [](const Workspace &files) {
         EXPECT_EQ(VictimsUntouched(files), std::vector<std::string>{});
         for (const std::string &name : kSiteFiles)
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(files.File("out/a/" + name)))) << name;
     }},
    {"LinksPlantedForTheContinuousPage",
     [](const Workspace &files) {
         // Both the folder's start page and the continuous page itself are links to victims.
         files.PlantLink("out/a/index.htm", "index.htm");
         files.PlantLink("out/a.htm", "a.htm");
         return std::vector<std::string>{"-c", "-d", "-i", files.Pdf("a.pdf"), "-o", files.File("out/a.htm")};
     },
     0, "",
     [](const Workspace &files) {
         EXPECT_EQ(VictimsUntouched(files), std::vector<std::string>{});
         // The continuous page must have been written as a new file at out/a.htm holding the
         // document's text.
         EXPECT_NE(ReadFileBytes(files.File("out/a.htm")).find("Page 1"), std::string::npos);
     }},
    {"PageOverThePixelBudget",
     [](const Workspace &files) {
         return std::vector<std::string>{
             "-z", "115", "-i", files.Save(PageOfPoints(14400, 14400), "huge.pdf"), "-o", files.File("out/huge.htm")};
     },
     1, "Page 1 of the '", [](const Workspace &files) { EXPECT_FALSE(Exists(files.File("out/huge/pg_0001.htm"))); }},
    {"FormFanOutStoppedByTheTimeBudget",
     [](const Workspace &files) {
         // The fixture sets a page budget of 1 second, which is the number the expected message
         // names.
         return std::vector<std::string>{"-i", files.Save(FormFanOut(30), "fan.pdf"), "-o", files.File("out/fan.htm")};
     },
     1, "took longer than 1 seconds", [](const Workspace &files) {}},
    {"PipeAsInput",
     [](const Workspace &files) {
         ::mkfifo(files.File("pipe.pdf").c_str(), 0600);
         // Opening a FIFO for reading blocks until a writer appears, so the run must reject it as
         // not a regular file instead of hanging; no output folder may be made.
         return std::vector<std::string>{"-i", files.File("pipe.pdf"), "-o", files.File("out/pipe.htm")};
     },
     1, "is not a regular file", [](const Workspace &files) { EXPECT_FALSE(Exists(files.File("out/pipe"))); }},
    {"FolderAsInput",
     [](const Workspace &files) {
         // A folder whose name ends in .pdf must be refused as a folder, not read as a document.
         fs::create_directories(files.File("folder.pdf"));
         return std::vector<std::string>{"-i", files.File("folder.pdf"), "-o", files.File("out/f.htm")};
     },
     1, "is a folder", [](const Workspace &files) {}},
    {"BookmarksAndDctMasks",
     [](const Workspace &files) {
         return std::vector<std::string>{"-i", files.Save(BookmarksAndMask(), "marked.pdf"), "-o",
                                         files.File("out/marked.htm")};
     },
     0, "",
     [](const Workspace &files) {
         // Bookmarks and a DCT-encoded mask both pass through the temporary folder; the bookmark
         // page must still carry the entry "Start".
         EXPECT_NE(ReadFileBytes(files.File("out/marked/pg_bmark.htm")).find("\"Start\""), std::string::npos);
     }},
    {"BookmarksWithoutATemporaryDirectory",
     [](const Workspace &files) {
         const std::string pdf = files.Save(BookmarksAndMask(), "marked.pdf");
         // TMPDIR still points here, so the run has no temporary directory; the bookmark page is
         // the one that fails.
         fs::remove_all(files.File("tmp")); // as full as it gets
         return std::vector<std::string>{"-i", pdf, "-o", files.File("out/marked.htm")};
     },
     1, "pg_bmark.htm' of the '", [](const Workspace &files) {}},
    {"LeftoversOfAKilledRun",
     [](const Workspace &files) {
         // pid_max is at most 2^22: this pid is never alive.
         Touch(files.File("tmp/" + TemporaryFolderPrefix(4194305) + "Ab12Cd/outlines.txt"), "stale");
         // A leftover folder of a run that cannot be alive is planted; the fixture's final check
         // that the temporary directory is empty holds only if this run removes it.
         return std::vector<std::string>{"-i", files.Pdf("a.pdf"), "-o", files.File("out/a.htm")};
     },
     0, "", [](const Workspace &files) {}},
};

// Each test gets a fresh environment. Members are built in declaration order, so environment_
// exists before files_ and before the variables that use its paths.
class RunSafetyTest : public ::testing::TestWithParam<RunCase> {
protected:
    // The body runs after all members, so TMPDIR already names this folder; creating it gives runs
    // a temporary directory to use.
    RunSafetyTest() { fs::create_directories(environment_.File("tmp")); }

    // Unlike ConvertBefore, this returns the result so each test can judge exit code and output
    // itself.
    ProgramResult Convert(std::vector<std::string> options)
    {
        options.insert(options.begin(), {LUMORA_EXECUTABLE, "-q", "-m", "-r"});
        return RunProgram(options);
    }
    // What the runs left in the temporary directory.
    std::vector<std::string> TemporaryLeftovers() const
    {
        std::vector<std::string> names;
        std::error_code missing;
        for (fs::directory_iterator it(environment_.File("tmp"), missing), end; !missing && it != end; ++it)
            names.push_back(it->path().filename().string());
        return names;
    }

    // The process of the run that made its temporary folder, found by that
    // folder's name once it is there; 0 when none came.
    pid_t RunningLumora() const
    {
        for (int wait = 0; wait < 200; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string &name : TemporaryLeftovers())
                if (name.rfind("lumora-", 0) == 0)
                    return pid_t(std::stol(name.substr(7)));
        }
        return 0;
    }

    AppEnvironment environment_;
    Workspace files_{environment_};
    // Both display variables are emptied so the child finds no display server.
    ScopedVariable display_{"DISPLAY", ""};
    ScopedVariable wayland_{"WAYLAND_DISPLAY", ""};
    // Points the child's temporary files at the workspace, where TemporaryLeftovers can count
    // them.
    ScopedVariable tmp_{"TMPDIR", environment_.File("tmp")};
    // Qt's runtime folder would otherwise land in the temporary directory.
    ScopedVariable runtime_{"XDG_RUNTIME_DIR", environment_.File("runtime")};
    // Tests that need a run to stay busy override this with a local ScopedVariable set to 600.
    ScopedVariable seconds_{"LUMORA_PAGE_SECONDS", "1"};
};

TEST_P(RunSafetyTest, TouchesOnlyItsOwnFilesAndLeavesNoTemporaryFiles)
{
    const RunCase &c = GetParam();
    // The case's files are laid out first; its returned options follow the fixed "-q -m -r".
    const ProgramResult run = Convert(c.arrange(files_));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    c.check(files_);
    // Every case, failed or not, must leave the temporary directory empty.
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

// The fourth argument names each instance after RunCase::name instead of a running index.
INSTANTIATE_TEST_SUITE_P(Cases, RunSafetyTest, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Runs that meet other runs

class RunsMeetingTest : public RunSafetyTest {};

TEST_F(RunsMeetingTest, ASecondRunIntoTheSameFolderWaitsForTheFirst)
{
    const std::string pdf = environment_.WritePdf("a.pdf", 2);
    const std::string folder = environment_.File("out/a");
    fs::create_directories(folder);
    // The test holds the output folder's lock itself, so the run has to wait for it.
    auto lock = app::OutputFolderLock::Acquire(
        folder, [] { return false; }, nullptr);
    ASSERT_TRUE(lock);

    // std::launch::async starts a real thread, so wait_for below can time out while the run waits
    // for the folder.
    auto run = std::async(std::launch::async, [&] {
        return Convert({"-i", pdf, "-o", environment_.File("out/a.htm")});
    });
    // A timeout after 2 seconds shows the run is still waiting, not finished.
    EXPECT_EQ(run.wait_for(std::chrono::seconds(2)), std::future_status::timeout);
    EXPECT_FALSE(Exists(folder + "/pg_0001.htm")) << "nothing is written while the folder is taken";
    // Dropping the lock lets the waiting run take the folder and convert.
    lock.reset();

    const ProgramResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(app::WaitingForFolderMessage(folder)), std::string::npos);
    // The document has 2 pages, so pg_0002.htm exists only if the run went all the way through.
    EXPECT_TRUE(Exists(folder + "/pg_0002.htm"));
}

TEST_F(RunsMeetingTest, TwoRunsAtOnceLeaveOneWholeSite)
{
    const std::string first = files_.Save(DocumentSaying("Three", 3), "one/doc.pdf");
    const std::string second = files_.Save(DocumentSaying("Single", 1), "two/doc.pdf");
    const std::string output = environment_.File("out/doc.htm");
    // Three rounds give the two runs several chances to interleave.
    for (int round = 0; round < 3; ++round) {
        auto a = std::async(std::launch::async, [&] { return Convert({"-i", first, "-o", output}); });
        auto b = std::async(std::launch::async, [&] { return Convert({"-i", second, "-o", output}); });
        EXPECT_EQ(a.get().exitCode, 0);
        EXPECT_EQ(b.get().exitCode, 0);
        // Whichever ran last wrote the start page and the first page after
        // the other was done with them: both are of one document.
        const std::string index = ReadFileBytes(environment_.File("out/doc/index.htm"));
        const std::string page = ReadFileBytes(environment_.File("out/doc/pg_0001.htm"));
        // The start page decides which document should have won; the first page must then say the
        // same word, Three for 3 pages or Single for 1.
        const bool three = index.find("var lastpage = 3;") != std::string::npos;
        EXPECT_NE(index.find(three ? "var lastpage = 3;" : "var lastpage = 1;"), std::string::npos);
        EXPECT_NE(page.find(three ? "Three" : "Single"), std::string::npos) << round;
    }
}

TEST_F(RunsMeetingTest, AnInterruptedRunRemovesItsTemporaryFolder)
{
    const std::string pdf = files_.Save(FormFanOut(30), "fan.pdf");
    // Overrides the fixture's 1-second budget so the run stays busy until the signal arrives.
    ScopedVariable longBudget("LUMORA_PAGE_SECONDS", "600");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto run = std::async(std::launch::async, [&] {
            return Convert({"-i", pdf, "-o", environment_.File("out/fan.htm")});
        });
        // The run makes its folder before the page, and is then busy for hours.
        const pid_t pid = RunningLumora();
        ASSERT_NE(pid, 0) << "the run made no temporary folder";
        ::kill(pid, signal);
        // Up to 30 seconds for the run to handle the signal and end; after that its temporary
        // folder must be gone.
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
    }
}

// A run killed outright leaves no start page claiming pages that are not
// there; the next run without -r sees that and converts, and it removes
// what the killed run wrote by its record, with or without -c -d.
TEST_F(RunsMeetingTest, AKilledRunLeavesNoStartPageAndTheNextRunConvertsOverIt)
{
    ScopedVariable longBudget("LUMORA_PAGE_SECONDS", "600");
    // A slow document whose earlier pages convert quickly, so pages can be on disk before the run
    // is killed.
    const std::string slow = files_.Save(FormFanOut(30, 3), "slow/doc.pdf");
    const std::string quick = files_.Save(DocumentSaying("Quick", 1), "quick/doc.pdf");
    const std::string folder = environment_.File("out/doc");
    // The first pass builds a site, the second a continuous page with -c -d; both must recover
    // from the kill.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{}, std::vector<std::string>{"-c", "-d"}}) {
        SCOPED_TRACE(extra.empty() ? "site" : "-c -d");
        auto run = std::async(std::launch::async, [&] {
            std::vector<std::string> options = extra;
            options.insert(options.end(), {"-i", slow, "-o", environment_.File("out/doc.htm")});
            return Convert(options);
        });
        const pid_t pid = RunningLumora();
        ASSERT_NE(pid, 0) << "the run made no temporary folder";
        // The quick pages are written before the runaway one holds the run.
        for (int wait = 0; wait < 400 && !Exists(folder + "/pg_0003.jpg"); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        ASSERT_TRUE(Exists(folder + "/pg_0003.jpg"));
        if (extra.empty()) {
            // A site run that dies before finishing must not have left a start page claiming the
            // pages.
            EXPECT_FALSE(Exists(folder + "/index.htm"));
        }
        // SIGKILL gives the run no chance to remove its temporary folder, so it is cleared here
        // before the next run.
        RemoveStaleTemporaryFolders(environment_.File("tmp"));
        Touch(folder + "/notes.txt", "the user's own");

        // No "-r" here: the next run has to notice the unfinished folder on its own and convert
        // over it.
        std::vector<std::string> again{LUMORA_EXECUTABLE, "-q", "-m"};
        again.insert(again.end(), extra.begin(), extra.end());
        again.insert(again.end(), {"-i", quick, "-o", environment_.File("out/doc.htm")});
        const ProgramResult next = RunProgram(again);
        EXPECT_EQ(next.exitCode, 0) << next.output;
        if (extra.empty()) {
            HoldsOnlyTheNewSite(folder, 1);
        } else {
            // With -c -d only the user's note may stay in the folder; the killed run's pictures
            // are gone.
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"notes.txt"});
            EXPECT_TRUE(Exists(environment_.File("out/doc.htm")));
        }
        // Clears the folder so the second pass starts from nothing.
        fs::remove_all(folder);
    }
}

TEST(StaleTemporaryFolders, OnlyThoseOfEndedRunsOfThisUserGo)
{
    TempDir dir;
    // 4194305 lies above the largest pid Linux allows, 2^22 = 4194304, so that run is always
    // ended.
    const std::string dead = dir.File(TemporaryFolderPrefix(4194305) + "Ab12Cd");
    // Pid 1 always exists; when the test itself is pid 1, pid 2 is used so this folder is not also
    // ours.
    const std::string alive = dir.File(TemporaryFolderPrefix(::getpid() == 1 ? 2 : 1) + "Ab12Cd");
    const std::string ours = dir.File(TemporaryFolderPrefix(::getpid()) + "Ab12Cd");
    const std::string unlike = dir.File("lumora-test-Ab12Cd");
    // A plain file with a dead run's prefix must be kept, since only folders count.
    const std::string file = dir.File(TemporaryFolderPrefix(4194306) + "Ab12Cd");
    for (const std::string &folder : {dead, alive, ours, unlike})
        Touch(folder + "/inside", "x");
    Touch(file, "a file, not a folder");

    // Of the five entries only the dead run's folder goes, so the count is 1.
    EXPECT_EQ(RemoveStaleTemporaryFolders(dir.Path().string()), 1);
    EXPECT_FALSE(Exists(dead));
    for (const std::string &kept : {alive, ours, unlike, file})
        EXPECT_TRUE(Exists(kept)) << kept;
}

} // namespace
} // namespace lumora::test
