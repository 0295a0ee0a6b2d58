// Feeds bytes as a PDF through the engine interface the way the converter
// uses it: open, every page captured with its links and written as HTML, and
// the outline, through the C interface alone.
#include "lumora_engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// More pages add little for a fuzzer and cost time per input.
constexpr int32_t kWalkedPages = 4;
// A small zoom keeps the page pictures small.
constexpr int32_t kWalkZoom = 36;

void WalkDocument(const std::string &pdfPath, const std::string &workFolder)
{
    EngineHandle handle = PDF_Open(pdfPath.c_str(), nullptr, nullptr, kWalkZoom);
    if (!handle)
        return;
    const int32_t pages = PDF_GetPageCount(handle);
    const std::string pagePath = workFolder + "/page.htm";
    for (int32_t page = 1; page <= pages && page <= kWalkedPages; ++page) {
        PageObject *object = PDF_GetPageObject(handle, page);
        HtmLink *links = PDF_GetPageHtmLink(handle, page);
        if (object)
            PDF_ConvertToHtmlFile(object, links, pagePath.c_str());
        PDF_DestroyHtmLink(links);
        PDF_DestroyPageObject(object);
    }
    char outline[4096];
    PDF_GetBookmark(handle, outline, sizeof outline);
    PDF_Close(handle);
}

std::string WorkFolder()
{
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumora-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return folder;
}

} // namespace

// The engine looks beside the executable for its files; pointed at the empty
// work folder it finds no config.ini and runs with its defaults. The page
// pictures are encoded in-process like any other engine work; at the walk's
// small zoom a picture costs well under a millisecond. A page gets two
// seconds, well inside the fuzzer's time-out, so that an input that runs
// away is stopped by the engine's own budget (which is what is tested)
// rather than reported as a hang.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("LUMORA_MODULE_DIR", WorkFolder().c_str(), 1);
    setenv("LUMORA_PAGE_SECONDS", "2", 1);
    // All pages of an input together, likewise well inside the time-out.
    setenv("LUMORA_FILE_SECONDS", "4", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string pdf = WorkFolder() + "/input.pdf";
    std::FILE *file = std::fopen(pdf.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    WalkDocument(pdf, WorkFolder());
    return 0;
}
