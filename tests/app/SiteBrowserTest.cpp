// The generated site in a real browser. Served from a local HTTP server, the
// frames are of one origin: headless Chromium loads a check page beside the
// site, which drives the frames from script and writes its verdict into its
// own DOM. Opened from disk, every file is an origin of its own and nothing
// inside the browser may look into the frames: a driver script then uses the
// browser's debugging interface to click as a user would and to read what
// each frame shows, over HTTP and from disk alike.
#include "app/SiteGenerator.h"
#include "engine/HtmlPageWriter.h"

#include "SiteTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace lumora::site {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *kChromium = "/usr/bin/chromium";

// A child process started from an argument vector; ended and reaped when the
// object goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &arguments, const std::string &outputPath)
    {
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (outputPath + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess()
    {
        if (!pid_)
            return;
        ::kill(*pid_, SIGKILL);
        ::waitpid(*pid_, nullptr, 0);
    }

    bool Started() const { return pid_.has_value(); }

    // Waits at most `limit` for the process to end by itself.
    bool WaitForExit(std::chrono::milliseconds limit)
    {
        for (auto waited = 0ms; pid_ && waited < limit; waited += 100ms) {
            if (::waitpid(*pid_, nullptr, WNOHANG) == *pid_) {
                pid_.reset();
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return !pid_;
    }

private:
    std::optional<pid_t> pid_;
};

bool ProgramRuns(const std::string &program, const std::string &output)
{
    ChildProcess probe({program, "--version"}, output);
    return probe.Started() && probe.WaitForExit(10000ms);
}

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

bool Accepts(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

bool WaitUntilAccepting(int port)
{
    for (int attempt = 0; attempt < 150; ++attempt) {
        if (Accepts(port))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A server for the site's folder on a free port of 127.0.0.1.
class SiteServer {
public:
    SiteServer(const std::string &folder, const std::string &log)
        : port_(FreePort()), process_({"python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1",
                                       "--directory", folder},
                                      log)
    {}
    bool Running() { return port_ != 0 && process_.Started() && WaitUntilAccepting(port_); }
    std::string Address(const std::string &file) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }

private:
    int port_;
    ChildProcess process_;
};

// Drives the site in an inner frame, one step after the other, each step
// waiting (a bounded number of polls) for the state it needs.
constexpr const char *kCheckPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Site check</title></head><body>
<div id="result">SITE-CHECK: RUNNING</div>
<iframe id="site" src="index.htm" width="900" height="600"></iframe>
<script>
var site = document.getElementById("site");
function frame(name) { return site.contentWindow.frames[name]; }
function doc(name) { return frame(name).document; }
function shown() { return frame("contents").location.pathname.split("/").pop(); }
function loaded(name) { return doc(name).readyState === "complete"; }
function finish(text) { document.getElementById("result").textContent = "SITE-CHECK: " + text; }
function when(what, test, then, polls) {
  polls = polls || 0;
  var ok = false;
  try { ok = test(); } catch (e) {}
  if (ok) {
    try { then(); } catch (e) { finish("FAIL after " + what + ": " + e); }
    return;
  }
  if (polls > 200) { finish("FAIL waiting for " + what); return; }
  setTimeout(function () { when(what, test, then, polls + 1); }, 50);
}
function pageIs(file) { return function () { return shown() === file && loaded("contents"); }; }

when("the start page", function () {
  return loaded("ltop") && loaded("lbottom") && pageIs("pg_0001.htm")() &&
         doc("lbottom").querySelectorAll("#pages a").length > 0;
}, function () {
  var links = doc("lbottom").querySelectorAll("#pages a");
  if (links.length !== 3 || links[2].getAttribute("href") !== "pg_0003.htm" || links[2].target !== "contents")
    return finish("FAIL page index has " + links.length + " links");
  doc("ltop").getElementById("next").click();
  when("next page", pageIs("pg_0002.htm"), function () {
    doc("ltop").getElementById("zoomIn").click();
    var zoom = doc("contents").body.style.zoom;
    if (frame("ltop").currentZoom !== 110 || Math.abs(parseFloat(zoom) - 1.1) > 1e-6)
      return finish("FAIL zoom in gave " + frame("ltop").currentZoom + " and " + zoom);
    doc("ltop").getElementById("first").click();
    when("first page", pageIs("pg_0001.htm"), function () {
      if (Math.abs(parseFloat(doc("contents").body.style.zoom) - 1.1) > 1e-6)
        return finish("FAIL a page loaded later did not take the zoom");
      frame("lbottom").location.href = "pg_bmark.htm";
      when("the bookmark tree", function () {
        return frame("lbottom").location.pathname.endsWith("pg_bmark.htm") && loaded("lbottom") &&
               doc("lbottom").querySelectorAll("#tree a").length > 0;
      }, function () {
        var tree = doc("lbottom");
        var toggle = tree.querySelector(".folder.closed .toggle");
        if (!toggle) return finish("FAIL no closed folder");
        var folder = toggle.closest(".folder");
        toggle.click();
        if (folder.classList.contains("closed")) return finish("FAIL the folder did not open");
        var leaf = Array.prototype.find.call(tree.querySelectorAll("#tree a"), function (a) {
          return a.textContent === "Leaf <3>";
        });
        if (!leaf) return finish("FAIL no leaf: " + tree.getElementById("tree").textContent);
        var icon = tree.querySelector("#tree img");
        if (!icon.complete || icon.naturalWidth !== 16) return finish("FAIL tree picture not drawn");
        leaf.click();
        when("the bookmarked page", pageIs("pg_0003.htm"), function () { finish("PASS"); });
      });
    });
  });
});
</script></body></html>
)";

class SiteBrowserTest : public sitetest::SiteTest {
protected:
    void CopyTemplates()
    {
        for (const auto &entry : fs::directory_iterator(lumora::test::ShippedFolder())) {
            const std::string name = entry.path().filename().string();
            const std::string extension = entry.path().extension().string();
            if (name.starts_with("pg_") && (extension == ".htm" || extension == ".gif"))
                fs::copy_file(entry.path(), InFolder(name), fs::copy_options::overwrite_existing);
        }
    }

    // The page files of a three-page document as the page writer writes
    // them: "Page N" on every page, and on the first "Last page" under a
    // link to the third.
    void WritePages()
    {
        fs::create_symlink("/usr/bin/cjpeg", dir_.File("bin/jpeg"));
        lumora::test::PdfBuilder pdf;
        const std::string font = pdf.AddFont("Helvetica");
        for (int n = 1; n <= 3; ++n) {
            std::string content = "BT /" + font + " 20 Tf 20 150 Td (Page " + std::to_string(n) + ") Tj ET";
            if (n == 1)
                content += " BT /" + font + " 20 Tf 20 80 Td (Last page) Tj ET";
            pdf.AddPage(200, 200, content);
        }
        pdf.AddLink(1, {15, 70, 140, 100}, lumora::test::Action::GoTo(lumora::test::Dest::Page(3)));
        pdf.Save(dir_.File("pages.pdf"));
        EngineHandle handle = PDF_Open(dir_.File("pages.pdf").c_str(), "", "", 72);
        ASSERT_NE(handle, nullptr);
        for (int n = 1; n <= 3; ++n) {
            PageObject *page = PDF_GetPageObject(handle, n);
            ASSERT_NE(page, nullptr);
            HtmLink *links = PDF_GetPageHtmLink(handle, n);
            PDF_ConvertToHtmlFile(page, links, InFolder("pg_000" + std::to_string(n) + ".htm").c_str());
            PDF_DestroyHtmLink(links);
            PDF_DestroyPageObject(page);
        }
        PDF_Close(handle);
    }

    // The site of pages 4 to 6 of a six-page document whose outline leads
    // to page 6.
    void WriteSite()
    {
        CopyTemplates();
        lumora::test::PdfBuilder pdf;
        for (int n = 0; n < 6; ++n)
            pdf.AddPage(200, 200);
        pdf.SetOutline(
            {lumora::test::OutlineEntry("Part", lumora::test::Dest::Page(4),
                                        {lumora::test::OutlineEntry("Leaf <3>", lumora::test::Dest::Page(6))})});
        pdf.Save(dir_.File("in.pdf"));
        EngineHandle handle = PDF_Open(dir_.File("in.pdf").c_str(), "", "", 72);
        ASSERT_NE(handle, nullptr);
        WriteFrameset(Folder(), "book", 4, 6);
        AppendHomeLink(Folder());
        AppendBookmarkTree(handle, Folder(), "book", 4, 6);
        PDF_Close(handle);
        ASSERT_NO_FATAL_FAILURE(WritePages());
        lumora::test::WriteFileBytes(InFolder("check.htm"), kCheckPage);
    }

    // The verdict line ("<prefix>PASS" or what failed) that a check page of
    // the site writes into its DOM once headless Chromium has run it over
    // HTTP; empty, with a failure, when the browser did not finish.
    std::string VerdictOf(const SiteServer &server, const std::string &page, const std::string &prefix,
                          std::chrono::milliseconds limit)
    {
        return VerdictAt(server.Address(page), prefix, limit);
    }
    // The same for a check page at an address of its own: over HTTP, or
    // from disk, where the browser lets the check page look into the site's
    // files as it lets files read files.
    std::string VerdictAt(const std::string &address, const std::string &prefix, std::chrono::milliseconds limit)
    {
        const std::string dom = dir_.File("dom.html");
        std::vector<std::string> arguments{kChromium,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--no-first-run",
                                           "--user-data-dir=" + dir_.File("profile"),
                                           "--virtual-time-budget=10000",
                                           "--dump-dom"};
        if (address.starts_with("file://"))
            arguments.push_back("--allow-file-access-from-files");
        arguments.push_back(address);
        ChildProcess browser(arguments, dom);
        if (!browser.Started() || !browser.WaitForExit(limit)) {
            ADD_FAILURE() << "the browser did not finish";
            return {};
        }
        const std::string text = lumora::test::ReadFileBytes(dom);
        const auto verdict = text.find(prefix);
        if (verdict == std::string::npos) {
            ADD_FAILURE() << text << lumora::test::ReadFileBytes(dom + ".err");
            return {};
        }
        return text.substr(verdict, text.find('<', verdict) - verdict);
    }
};

TEST_F(SiteBrowserTest, NavigationZoomAndBookmarksWork)
{
    if (!fs::exists(kChromium))
        GTEST_SKIP() << kChromium << " is not installed; the site is not checked in a browser";
    if (!ProgramRuns("python3", dir_.File("probe.log")))
        GTEST_SKIP() << "python3 is not available to serve the site";
    ASSERT_NO_FATAL_FAILURE(WriteSite());
    ASSERT_TRUE(fs::exists(InFolder("pg_nav.htm"))) << "the site templates are not beside the test binary";

    SiteServer server(Folder(), dir_.File("server.log"));
    ASSERT_TRUE(server.Running()) << lumora::test::ReadFileBytes(dir_.File("server.log.err"));

    EXPECT_EQ(VerdictOf(server, "check.htm", "SITE-CHECK: ", 90000ms), "SITE-CHECK: PASS");
}

// Runs the accessibility rules that the issues of a converted site were
// measured with on a page file and on the start page, each in an inner frame
// of this page, and says which rules failed where.
constexpr const char *kAuditPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><link rel="icon" href="pg_icon.png"><title>Site audit</title></head>
<body><div id="result">AUDIT: RUNNING</div>
<script>
var pages = ["pg_0001.htm", "index.htm"];
var rules = ["area-alt", "link-name", "html-has-lang", "html-lang-valid", "frame-title", "document-title",
             "image-alt"];
function finish(found) {
  document.getElementById("result").textContent = "AUDIT: " + (found.length ? "FAIL " + found.join("; ") : "PASS");
}
// What search engines and phones read from the head; the start page is a
// frameset, which a phone shows as it is.
function checkHead(page, name, found) {
  var description = page.querySelector('meta[name="description"]');
  if (!description || !description.content.trim()) found.push(name + ": no description");
  var viewport = page.querySelector('meta[name="viewport"]');
  if (name !== "index.htm" && (!viewport || !/^width=[1-9][0-9]*$/.test(viewport.content)))
    found.push(name + ": no viewport as wide as the page");
}
function audit(i, found) {
  if (i === pages.length) return finish(found);
  var frame = document.createElement("iframe");
  frame.onload = function () {
    var page = frame.contentDocument, script = page.createElement("script");
    checkHead(page, pages[i], found);
    script.src = "axe.min.js";
    script.onload = function () {
      frame.contentWindow.axe.run(page, { runOnly: { type: "rule", values: rules }, iframes: false })
        .then(function (results) {
          results.violations.forEach(function (violation) {
            found.push(pages[i] + ": " + violation.id + " at " +
                       violation.nodes.map(function (node) { return node.target.join(" "); }).join(", "));
          });
        }, function (error) { found.push(pages[i] + ": " + error); })
        .then(function () { audit(i + 1, found); });
    };
    page.documentElement.appendChild(script);
  };
  frame.src = pages[i];
  document.body.appendChild(frame);
}
audit(0, []);
</script></body></html>
)";

// A converted document as the program writes its site, served over HTTP:
// its links, frames and head pass the accessibility rules, its pages carry a
// description and a viewport, and no file the browser asks for is missing
// (the site's icon among them).
TEST_F(SiteBrowserTest, AConvertedSitePassesTheAccessibilityRules)
{
    if (!fs::exists(kChromium))
        GTEST_SKIP() << kChromium << " is not installed; the site is not audited in a browser";
    if (!fs::exists(LUMORA_AXE_SCRIPT))
        GTEST_SKIP() << LUMORA_AXE_SCRIPT << " is missing: scripts/install-deps.sh installs the rules with npm";
    if (!ProgramRuns("python3", dir_.File("probe.log")))
        GTEST_SKIP() << "python3 is not available to serve the site";

    lumora::test::PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    pdf.AddPage(200, 200, "BT /" + font + " 20 Tf 20 150 Td (Contents) Tj ET");
    pdf.AddPage(200, 200, "BT /" + font + " 20 Tf 20 150 Td (Chapter) Tj ET");
    pdf.AddLink(1, {15, 140, 140, 175}, lumora::test::Action::GoTo(lumora::test::Dest::Page(2)));
    pdf.AddLink(1, {15, 20, 140, 40}, lumora::test::Action::Uri("http://example.com/"));
    pdf.AddCatalogEntry("/Lang (en-GB)");
    pdf.AddTrailerEntry("/Info " + std::to_string(pdf.AddObject("<< /Subject (A sample) >>")) + " 0 R");
    pdf.Save(dir_.File("sample.pdf"));
    ChildProcess conversion({"env", "LUMORA_MODULE_DIR=" + lumora::test::ShippedFolder().string(), LUMORA_EXECUTABLE,
                             "-q", "-m", "-r", "-i", dir_.File("sample.pdf"), "-o", dir_.File("book.htm")},
                            dir_.File("conversion.log"));
    ASSERT_TRUE(conversion.Started());
    ASSERT_TRUE(conversion.WaitForExit(60000ms)) << "the conversion did not finish";
    ASSERT_TRUE(fs::exists(InFolder("index.htm"))) << lumora::test::ReadFileBytes(dir_.File("conversion.log.err"));
    fs::copy_file(LUMORA_AXE_SCRIPT, InFolder("axe.min.js"));
    lumora::test::WriteFileBytes(InFolder("audit.htm"), kAuditPage);

    SiteServer server(Folder(), dir_.File("server.log"));
    ASSERT_TRUE(server.Running()) << lumora::test::ReadFileBytes(dir_.File("server.log.err"));
    EXPECT_EQ(VerdictOf(server, "audit.htm", "AUDIT: ", 50000ms), "AUDIT: PASS");
    const std::string requests = lumora::test::ReadFileBytes(dir_.File("server.log.err"));
    EXPECT_EQ(requests.find("\" 404 "), std::string::npos) << requests;
}

// Finds words in a converted page, shown in an inner frame as the site shows
// it: each word of the turned text must be found, selected within a turned
// run that lies across the page as the painted word does, and be part of the
// page's text, while a word the page lacks is not found.
constexpr const char *kFindPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Find check</title></head><body>
<div id="result">FIND-CHECK: RUNNING</div>
<iframe id="page" src="pg_0001.htm" width="400" height="400"></iframe>
<script>
// Word, and whether its selection runs up or down the page rather than across.
var turned = [["Temperature", true], ["Oblique", false], ["caption", false], ["pressure", true]];
function finish(text) { document.getElementById("result").textContent = "FIND-CHECK: " + text; }
function check(page) {
  var failed = [];
  function find(word) {
    page.getSelection().removeAllRanges();
    return page.find(word, true, false, true);
  }
  turned.forEach(function (entry) {
    var word = entry[0];
    if (!find(word)) return failed.push(word + " not found");
    var selection = page.getSelection(), box = selection.getRangeAt(0).getBoundingClientRect();
    var holder = selection.anchorNode.parentNode;
    if (selection.toString() !== word || holder.className !== "turned")
      return failed.push(word + " selected as " + selection.toString() + " in " + holder.outerHTML);
    if ((box.height > box.width) !== entry[1])
      failed.push(word + " selected in a box of " + box.width + " by " + box.height);
  });
  if (!find("Upright")) failed.push("the upright text not found");
  if (find("Nowhere")) failed.push("a word the page lacks was found");
  if (page.document.body.innerText.indexOf("Temperature rises") < 0) failed.push("no turned text in innerText");
  finish(failed.length ? "FAIL " + failed.join("; ") : "PASS");
}
document.getElementById("page").onload = function () {
  try { check(document.getElementById("page").contentWindow); } catch (e) { finish("FAIL " + e); }
};
</script></body></html>
)";

// A page with turned text converted as the program converts it, then
// searched in the browser, over HTTP and from disk.
TEST_F(SiteBrowserTest, TheTurnedTextOfAConvertedPageIsFound)
{
    if (!fs::exists(kChromium))
        GTEST_SKIP() << kChromium << " is not installed; the page is not searched in a browser";
    if (!ProgramRuns("python3", dir_.File("probe.log")))
        GTEST_SKIP() << "python3 is not available to serve the page";
    lumora::test::PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    const std::string turned[] = {"0 1 -1 0 40 40 Tm (Temperature rises)", "-1 0 0 -1 260 40 Tm (Upside caption)",
                                  "0.866 0.5 -0.5 0.866 80 160 Tm (Oblique stamp)",
                                  "0 -1 1 0 280 260 Tm (Measured pressure)"};
    std::string content = "BT /" + font + " 14 Tf 20 280 Td (Upright heading) Tj ET";
    for (const std::string &run : turned)
        content += " BT /" + font + " 14 Tf " + run + " Tj ET";
    pdf.AddPage(300, 300, content);
    pdf.Save(dir_.File("turned.pdf"));
    EngineHandle handle = PDF_Open(dir_.File("turned.pdf").c_str(), "", "", 72);
    ASSERT_NE(handle, nullptr);
    PageObject *page = PDF_GetPageObject(handle, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(PDF_ConvertToHtmlFile(page, nullptr, InFolder("pg_0001.htm").c_str()), 1);
    PDF_DestroyPageObject(page);
    PDF_Close(handle);
    lumora::test::WriteFileBytes(InFolder("find.htm"), kFindPage);

    EXPECT_EQ(VerdictAt("file://" + InFolder("find.htm"), "FIND-CHECK: ", 50000ms), "FIND-CHECK: PASS") << "from disk";
    SiteServer server(Folder(), dir_.File("server.log"));
    ASSERT_TRUE(server.Running()) << lumora::test::ReadFileBytes(dir_.File("server.log.err"));
    EXPECT_EQ(VerdictOf(server, "find.htm", "FIND-CHECK: ", 50000ms), "FIND-CHECK: PASS") << "over HTTP";
}

// A browser and how the site is opened in it: served over HTTP or from disk.
struct SiteVisit {
    const char *browser; // as the driver names it
    const char *program;
    bool fromDisk;
};

std::string NameOf(const SiteVisit &visit)
{
    std::string name = visit.browser;
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name + (visit.fromDisk ? "FromDisk" : "OverHttp");
}
void PrintTo(const SiteVisit &visit, std::ostream *out) { *out << NameOf(visit); }

class SiteUserTest : public SiteBrowserTest, public ::testing::WithParamInterface<SiteVisit> {};

// Index, page count, a click on a link's text, the page buttons, zoom, the
// page index and the bookmark tree, with real clicks.
TEST_P(SiteUserTest, EveryPartOfTheSiteAnswersClicks)
{
    const SiteVisit visit = GetParam();
    if (!fs::exists(visit.program))
        GTEST_SKIP() << visit.program << " is not installed; the site is not checked in it";
    if (!ProgramRuns("python3", dir_.File("probe.log")))
        GTEST_SKIP() << "python3 is not available to drive the browser";
    ASSERT_NO_FATAL_FAILURE(WriteSite());
    ASSERT_TRUE(fs::exists(InFolder("pg_view.htm"))) << "the site templates are not beside the test binary";

    std::optional<SiteServer> server;
    std::string start = "file://" + InFolder("index.htm");
    if (!visit.fromDisk) {
        server.emplace(Folder(), dir_.File("server.log"));
        ASSERT_TRUE(server->Running()) << lumora::test::ReadFileBytes(dir_.File("server.log.err"));
        start = server->Address("index.htm");
    }
    const std::string verdict = dir_.File("verdict.txt");
    ChildProcess driver({"python3", LUMORA_SITE_DRIVER, visit.browser, start}, verdict);
    ASSERT_TRUE(driver.Started());
    ASSERT_TRUE(driver.WaitForExit(180000ms)) << "the driver did not finish";
    const std::string said = lumora::test::ReadFileBytes(verdict);
    EXPECT_NE(said.find("SITE-CHECK: PASS"), std::string::npos)
        << said << lumora::test::ReadFileBytes(verdict + ".err");
}

// Firefox is checked where Debian's firefox-esr is installed; the install
// script leaves it out, as it is large.
INSTANTIATE_TEST_SUITE_P(Browsers, SiteUserTest,
                         ::testing::Values(SiteVisit{"chromium", kChromium, false},
                                           SiteVisit{"chromium", kChromium, true},
                                           SiteVisit{"firefox", "/usr/bin/firefox-esr", false},
                                           SiteVisit{"firefox", "/usr/bin/firefox-esr", true}),
                         [](const ::testing::TestParamInfo<SiteVisit> &info) { return NameOf(info.param); });

} // namespace
} // namespace lumora::site
