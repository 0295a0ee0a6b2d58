// The engine handle and document access: open, close, page count.
#include "engine/EngineHandle.h"

#include "common/FileIo.h"
#include "engine/LibraryData.h"
#include "engine/PageBounds.h"
#include "settings/ModulePath.h"
#include "settings/TemporaryFolder.h"
#include "surface/FontNameMapping.h"
#include "surface/SurfaceState.h"

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

// The engine's process-wide state. One document is open at a time.
struct EngineState {
    std::string moduleDirectory;
    std::unique_ptr<LibraryParameters> libraryParameters;
    OpenError lastOpenError;
    PageRefusalReport lastRefusal;
};

EngineState &Engine()
{
    static EngineState state;
    return state;
}

std::optional<std::string> PasswordOrNone(const char *password)
{
    if (!password || !*password)
        return std::nullopt;
    return std::string(password);
}

std::optional<GooString> LibraryPassword(const std::optional<std::string> &password)
{
    if (!password)
        return std::nullopt;
    return GooString(*password);
}

// The library says only that it could not open the file, and a folder it
// may even open: ask the file system what stands in the way.
int ReadabilityError(const char *fileName, int libraryErrno)
{
    struct stat status {};
    if (::stat(fileName, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return libraryErrno != 0 ? libraryErrno : EIO;
}

OpenError ErrorOf(const PDFDoc &document, const char *fileName, bool passwordGiven)
{
    switch (document.getErrorCode()) {
    case errOpenFile: return {OpenErrorKind::System, ReadabilityError(fileName, document.getFopenErrno())};
    case errEncrypted: return {passwordGiven ? OpenErrorKind::WrongPassword : OpenErrorKind::NeedsPassword, 0};
    default:
        // A folder opens as a file with nothing in it on some systems.
        if (const int error = ReadabilityError(fileName, 0); error == EISDIR)
            return {OpenErrorKind::System, error};
        return {OpenErrorKind::NotPdfOrDamaged, 0};
    }
}

// Poppler reads a file from disk 256 bytes per system call, many thousand
// calls for a manual; from memory it needs none. Larger files are read from
// disk as before, so that memory does not grow with the file.
constexpr std::size_t kLargestDocumentInMemory = std::size_t(16) << 20;

std::unique_ptr<PDFDoc> OpenDocument(EngineHandleRecord &handle, const char *fileName)
{
    const auto owner = LibraryPassword(handle.ownerPassword);
    const auto user = LibraryPassword(handle.userPassword);
    // An empty or unreadable file is opened by name, so that its failure is
    // told as ever.
    if (auto bytes = ReadRegularFile(fileName, kLargestDocumentInMemory); bytes && !bytes->empty()) {
        handle.documentBytes = std::move(*bytes);
        // The document owns its stream, which only reads the bytes.
        auto stream =
            std::make_unique<MemStream>(handle.documentBytes.data(), 0, handle.documentBytes.size(), Object(objNull));
        return std::make_unique<PDFDoc>(stream.release(), owner, user);
    }
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(fileName), owner, user);
}

} // namespace

bool IsValidHandle(const EngineHandleRecord *handle)
{
    if (!handle)
        return false;
    float magic;
    std::memcpy(&magic, handle, sizeof magic);
    return magic == kHandleMagic;
}

OpenError LastOpenError() { return Engine().lastOpenError; }

const std::string &ModuleDirectory() { return Engine().moduleDirectory; }
const PageRefusalReport &LastPageRefusal() { return Engine().lastRefusal; }
PageRefusalReport &PageRefusalRecord() { return Engine().lastRefusal; }
void UpdateModuleDirectory() { Engine().moduleDirectory = ExecutableDirectory(); }

void InstallLibraryParameters()
{
    DestroyLibraryParameters();
    auto parameters = std::make_unique<LibraryParameters>(ModuleDirectory());
    globalParams = parameters->TakeGlobalParams();
    Engine().libraryParameters = std::move(parameters);
}

void DestroyLibraryParameters()
{
    globalParams.reset(); // before the data folder it may read from
    Engine().libraryParameters.reset();
}

} // namespace lumora

using namespace lumora;

extern "C" PDF_EXPORT EngineHandle PDF_Open(const char *fileName, const char *ownerPassword, const char *userPassword,
                                            int32_t zoom)
{
    OpenError &lastError = Engine().lastOpenError;
    lastError = {OpenErrorKind::Internal, 0};
    return Guarded<EngineHandle>(nullptr, [&]() -> EngineHandle {
        UpdateModuleDirectory();
        if (!fileName || !*fileName) {
            lastError = {OpenErrorKind::System, ENOENT};
            return nullptr;
        }
        auto handle = std::make_unique<EngineHandleRecord>();
        handle->magic = kHandleMagic;
        std::strcpy(handle->versionText, "20020108");
        handle->fileName = fileName;
        handle->zoom = zoom;
        SetCurrentPageObject(nullptr);
        InstallLibraryParameters();
        handle->ownerPassword = PasswordOrNone(ownerPassword);
        handle->userPassword = PasswordOrNone(userPassword);
        PrepareFontsAhead();
        handle->document = OpenDocument(*handle, fileName);
        if (!handle->document->isOk()) {
            lastError = ErrorOf(*handle->document, fileName, handle->ownerPassword || handle->userPassword);
            return nullptr;
        }
        // Images written by the device go to the process's private folder.
        handle->device = std::make_unique<WinOutputDev>(TemporaryFolderFile("mask"));
        handle->device->setDocument(handle->document->getXRef());
        lastError = {};
        return handle.release();
    });
}

extern "C" PDF_EXPORT void PDF_Close(EngineHandle handle)
{
    Guarded(0, [&] {
        if (!IsValidHandle(handle))
            return 0;
        std::unique_ptr<EngineHandleRecord> closing(handle);
        closing->magic = 0;
        closing->device.reset();
        closing->document.reset();
        closing.reset();
        DestroyLibraryParameters();
        PageSurface().Release();
        return 0;
    });
}

extern "C" PDF_EXPORT int32_t PDF_GetPageCount(EngineHandle handle)
{
    return Guarded<int32_t>(-1, [&] { return IsValidHandle(handle) ? handle->document->getNumPages() : -1; });
}
