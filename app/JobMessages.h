#pragma once
// What the job says: the messages and the question it shows about a file,
// and the values of the window's info texts and progress bars. Why a file
// failed (its cause) is FailureCause's; the messages of the run guards (a
// refused folder or page, a folder in use) stay with the guards.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora::app {

// printf into a string, for the shown values and the numbered file names.
template <typename... Args>
std::string FormatText(const char *format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// ---------------------------------------------------------------------------
// Shown values

// "S<K.KKK>" below 1024 KiB, "S<M.MMM>" from there, as the PDF Size text.
std::string FileSizeText(std::int64_t size);
// "N files", the Total Files text while the queue holds `queued` files.
std::string QueuedFilesText(int queued);
// "page N of M", the Total Pages text during page `page` of the range first..last.
std::string PagePositionText(int page, int first, int last);
// "%PDF-V.V", the Version text of a page's document.
std::string PdfVersionText(float version);
// The Total bar while the queue holds `queued` files (the current one included).
int TotalProgress(int queued);
// The Current bar during page `page` of the range first..last.
int CurrentProgress(int page, int first, int last);

// ---------------------------------------------------------------------------
// Messages and the question

std::string PageRangeIncorrectMessage();
std::string CannotOpenMessage(const std::string &pdfPath);
std::string TooFewPagesMessage(const std::string &pdfPath, int pageCount);
// A document that opens but has no pages at all.
std::string NoPagesMessage(const std::string &pdfPath);
std::string OverwriteQuestion(const std::string &outputPath);
std::string CannotCreateFolderMessage(const std::string &folder);
// For unattended runs only: the window leaves an incomplete page unreported.
std::string PagesIncompleteMessage(const std::string &pdfPath, int failedPages, int pageCount, int firstFailed);
std::string SitePageIncompleteMessage(const std::string &pdfPath, const std::string &sitePage);

} // namespace lumora::app
