#pragma once
// The document handle. A handle owns everything its document needs: the
// document, the surface its pages are drawn on with the device that draws
// them, a folder of its own for the files it writes, and what its last calls
// went wrong with. Nothing of one handle is shared with another, so any
// number of handles may be used at once, each by one thread at a time. What
// all documents share is poppler's global parameters (LibraryData.h), which
// stay unchanged while any document is open.
#include "device/PageOutputDev.h"
#include "engine/PageBounds.h"
#include "lumora_engine.h"
#include "surface/DrawSurface.h"

#include <PDFDoc.h>

#include <memory>
#include <optional>
#include <string>

namespace lumora {

// Keeps poppler's global parameters installed while the document that holds
// it is open. The parameters are made anew, from the files beside the
// executable, when a document opens while no other one is.
class LibraryLease {
public:
    explicit LibraryLease(const std::string &moduleDirectory);
    ~LibraryLease();
    LibraryLease(const LibraryLease &) = delete;
    LibraryLease &operator=(const LibraryLease &) = delete;
};

// A folder of the handle's own in the process's temporary folder, removed
// with everything in it when the handle goes; empty when it cannot be made.
class HandleFolder {
public:
    HandleFolder();
    ~HandleFolder();
    HandleFolder(const HandleFolder &) = delete;
    HandleFolder &operator=(const HandleFolder &) = delete;

    // A path for a file of that name in the folder; empty without the folder.
    std::string File(const std::string &name) const;

private:
    std::string path_;
};

} // namespace lumora

// One open document. The first field marks a live handle. The members are
// destroyed from the last up: the device before the surface it draws on and
// the document it reads, and the library's parameters last of all.
struct EngineHandleRecord {
    explicit EngineHandleRecord(const std::string &moduleDirectory)
        : moduleDirectory(moduleDirectory), library(moduleDirectory)
    {}
    ~EngineHandleRecord() { lumora::AwaitFontsAhead(); }
    EngineHandleRecord(const EngineHandleRecord &) = delete;
    EngineHandleRecord &operator=(const EngineHandleRecord &) = delete;

    float magic = 0;
    char versionText[16] = {};
    // The directory the files beside the executable were looked up in.
    std::string moduleDirectory;
    lumora::LibraryLease library;
    lumora::HandleFolder folder;
    // The file's bytes when the document is read from memory; they outlive
    // the document, which reads them.
    std::string documentBytes;
    std::unique_ptr<PDFDoc> document;
    std::string fileName;
    std::optional<std::string> ownerPassword;
    std::optional<std::string> userPassword;
    int32_t zoom = 0;
    // The page's bitmap, or the page object it records into while a page is
    // captured.
    lumora::DrawSurface surface;
    std::unique_ptr<lumora::PageOutputDev> device;
    // The page rendered last; only its links can be asked for.
    int32_t lastRenderedPage = -1;
    // Why the last page call gave no page.
    lumora::PageRefusalReport lastRefusal;
    // The seconds its pages have taken to render, against the file's budget.
    double renderSeconds = 0;
};

namespace lumora {

inline constexpr float kHandleMagic = 1.3f;
static_assert(offsetof(EngineHandleRecord, magic) == 0);

// True for a non-null handle whose first four bytes are the float 1.3.
bool IsValidHandle(const EngineHandleRecord *handle);

// Why opening a document gave no handle. The C interface only says NULL;
// the application tells its user the cause.
enum class OpenErrorKind {
    None,            // the document was opened
    System,          // the file could not be read: systemError holds errno
    NotPdfOrDamaged, // read, but no usable PDF document
    NeedsPassword,   // encrypted, and no password was given
    WrongPassword,   // encrypted, and the passwords given do not open it
    Internal,        // out of memory or another failure inside the engine
};

struct OpenError {
    OpenErrorKind kind = OpenErrorKind::None;
    int systemError = 0;
};

// Starts making the PDF library's parameters from the files beside the
// executable on a thread of their own, for the first document that opens
// while none is open: they take longer to make than a run takes to store
// its options. Once per process, and only before any document opens.
void PrepareLibraryAhead();

// PDF_Open with the reason of a failure: the handle, or null with the error
// set. Never throws.
EngineHandle OpenEngineHandle(const char *fileName, const char *ownerPassword, const char *userPassword, int32_t zoom,
                              OpenError &error) noexcept;

// Why the handle's last page call (PDF_GetPageObject or PDF_GetPageBmp)
// gave no page; none for an invalid handle.
PageRefusalReport PageRefusalOf(EngineHandle handle);

// Runs an engine function so that no exception reaches the C caller: an
// exception gives the failure value.
template <class Result, class Body>
Result Guarded(Result failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

} // namespace lumora
