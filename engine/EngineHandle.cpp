// The engine handle and document access: open, close, page count.
#include "engine/EngineHandle.h"

#include "common/FileIo.h"
#include "common/ThreadName.h"
#include "engine/LibraryData.h"
#include "engine/PageBounds.h"
#include "settings/ModulePath.h"
#include "settings/TemporaryFolder.h"
#include "surface/FontNameMapping.h"

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace lumora {

namespace {

// Poppler's global parameters serve every document of the process and must
// not change under an open one: they are made anew only when a document
// opens while none is open, from the files beside the executable then (or
// just before, when they were made ahead for the first document).
class LibraryParametersInstall {
public:
    void PrepareAhead(const std::string &moduleDirectory)
    {
        const std::lock_guard guard(lock_);
        if (aheadStarted_ || openDocuments_ > 0)
            return;
        aheadStarted_ = true;
        try {
            ahead_ = std::async(std::launch::async,
                                [moduleDirectory] {
                                    NameThisThread("lumora-library");
                                    return std::make_unique<LibraryParameters>(moduleDirectory);
                                });
            aheadDirectory_ = moduleDirectory;
        } catch (const std::system_error &) {
            // No thread: the first document makes them.
        }
    }

    void Acquire(const std::string &moduleDirectory)
    {
        const std::lock_guard guard(lock_);
        if (openDocuments_ == 0) {
            globalParams.reset(); // before the data folder it may read from
            parameters_.reset();
            std::unique_ptr<LibraryParameters> parameters = TakeAhead(moduleDirectory);
            if (!parameters)
                parameters = std::make_unique<LibraryParameters>(moduleDirectory);
            globalParams = parameters->TakeGlobalParams();
            parameters_ = std::move(parameters);
        }
        ++openDocuments_;
    }

    void Release()
    {
        const std::lock_guard guard(lock_);
        if (--openDocuments_ > 0)
            return;
        globalParams.reset();
        parameters_.reset();
    }

private:
    // The parameters made ahead, when they were made for this directory.
    std::unique_ptr<LibraryParameters> TakeAhead(const std::string &moduleDirectory)
    {
        if (!ahead_.valid())
            return nullptr;
        try {
            std::unique_ptr<LibraryParameters> parameters = ahead_.get();
            return moduleDirectory == aheadDirectory_ ? std::move(parameters) : nullptr;
        } catch (...) {
            return nullptr; // made again here, where a failure counts
        }
    }

    std::mutex lock_;
    std::unique_ptr<LibraryParameters> parameters_;
    int openDocuments_ = 0;
    bool aheadStarted_ = false;
    std::future<std::unique_ptr<LibraryParameters>> ahead_;
    std::string aheadDirectory_;
};

LibraryParametersInstall &TheLibraryParameters()
{
    static LibraryParametersInstall install;
    return install;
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

// A PDF file starts with its header within its first 1024 bytes; poppler
// goes on without one and reads a file of anything to its end first.
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::string_view kHeader = "%PDF-";

// Nothing a PDF writer writes after the trailer is a run of zero bytes this
// long; a file that ends in one has no trailer near its end, and poppler
// would read all of it to rebuild the cross-reference table.
constexpr std::size_t kZeroTailWindow = 1024;

std::string BytesAt(int fd, off_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

// Whether the file's first and last bytes rule out a PDF document, before
// anything reads more of it. A file that cannot be looked at here (missing,
// unreadable, no plain file) is left to the opening to report.
bool PlainlyNoPdf(const char *fileName)
{
    const UniqueFd fd(::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
        return false;
    if (BytesAt(fd.get(), 0, kHeaderWindow).find(kHeader) == std::string::npos)
        return true;
    if (std::size_t(status.st_size) <= kLargestDocumentInMemory)
        return false; // read whole anyway: a rebuild costs little
    const std::string tail = BytesAt(fd.get(), status.st_size - off_t(kZeroTailWindow), kZeroTailWindow);
    return tail.size() == kZeroTailWindow && tail.find_first_not_of('\0') == std::string::npos;
}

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

void PrepareLibraryAhead() { TheLibraryParameters().PrepareAhead(ExecutableDirectory()); }

LibraryLease::LibraryLease(const std::string &moduleDirectory) { TheLibraryParameters().Acquire(moduleDirectory); }
LibraryLease::~LibraryLease() { TheLibraryParameters().Release(); }

HandleFolder::HandleFolder()
{
    const std::string pattern = TemporaryFolderFile("document-XXXXXX");
    if (pattern.empty())
        return;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()))
        path_ = name.data();
}

HandleFolder::~HandleFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string HandleFolder::File(const std::string &name) const
{
    return path_.empty() ? std::string() : path_ + "/" + name;
}

bool IsValidHandle(const EngineHandleRecord *handle)
{
    if (!handle)
        return false;
    float magic;
    std::memcpy(&magic, handle, sizeof magic);
    return magic == kHandleMagic;
}

PageRefusalReport PageRefusalOf(EngineHandle handle)
{
    return IsValidHandle(handle) ? handle->lastRefusal : PageRefusalReport{};
}

EngineHandle OpenEngineHandle(const char *fileName, const char *ownerPassword, const char *userPassword, int32_t zoom,
                              OpenError &error) noexcept
{
    error = {OpenErrorKind::Internal, 0};
    return Guarded<EngineHandle>(nullptr, [&]() -> EngineHandle {
        if (!fileName || !*fileName) {
            error = {OpenErrorKind::System, ENOENT};
            return nullptr;
        }
        auto handle = std::make_unique<EngineHandleRecord>(ExecutableDirectory());
        handle->magic = kHandleMagic;
        std::strcpy(handle->versionText, "20020108");
        handle->fileName = fileName;
        handle->zoom = zoom;
        handle->ownerPassword = PasswordOrNone(ownerPassword);
        handle->userPassword = PasswordOrNone(userPassword);
        if (PlainlyNoPdf(fileName)) {
            error = {OpenErrorKind::NotPdfOrDamaged, 0};
            return nullptr;
        }
        PrepareFontsAhead();
        handle->document = OpenDocument(*handle, fileName);
        if (!handle->document->isOk()) {
            error = ErrorOf(*handle->document, fileName, handle->ownerPassword || handle->userPassword);
            return nullptr;
        }
        // Images written by the device go to the handle's own folder.
        handle->device = std::make_unique<PageOutputDev>(handle->surface, handle->folder.File("mask"));
        handle->device->setDocument(handle->document->getXRef());
        error = {};
        return handle.release();
    });
}

} // namespace lumora

using namespace lumora;

extern "C" PDF_EXPORT EngineHandle PDF_Open(const char *fileName, const char *ownerPassword, const char *userPassword,
                                            int32_t zoom)
{
    OpenError ignored;
    return OpenEngineHandle(fileName, ownerPassword, userPassword, zoom, ignored);
}

extern "C" PDF_EXPORT void PDF_Close(EngineHandle handle)
{
    Guarded(0, [&] {
        if (!IsValidHandle(handle))
            return 0;
        std::unique_ptr<EngineHandleRecord> closing(handle);
        closing->magic = 0;
        return 0;
    });
}

extern "C" PDF_EXPORT int32_t PDF_GetPageCount(EngineHandle handle)
{
    return Guarded<int32_t>(-1, [&] { return IsValidHandle(handle) ? handle->document->getNumPages() : -1; });
}
