/*
 * Builds what the job shows: the info-text values and bar positions from page and queue counts,
 * and the message texts about one file. Numbers are put into text by FormatText.
 */
#include "app/JobMessages.h"

namespace lumora::app {

// ---------------------------------------------------------------------------
// Shown values

std::string FileSizeText(std::int64_t size)
{
    // Below 1 MiB the size is shown in K: 2048 bytes give "2048<2.00K>", while 1048576 bytes
    // (1048576 / 1024 = 1024) give "1048576<1.00M>".
    if (size / 1024 < 1024)
        return FormatText("%lld<%.2fK>", static_cast<long long>(size), double(size) / 1024.0);
    return FormatText("%lld<%.2fM>", static_cast<long long>(size), double(size) / 1024.0 / 1024.0);
}

std::string QueuedFilesText(int queued) { return FormatText("%d files", queued); }

std::string PagePositionText(int page, int first, int last)
{
    // The place within the range, not the PDF page number: page 12 of the range 10..19 gives "page
    // 3 of 10".
    return FormatText("page %d of %d", page - first + 1, last - first + 1);
}

// "%%" prints one percent sign, so version 1.4 gives "%PDF-1.4".
std::string PdfVersionText(float version) { return FormatText("%%PDF-%.1f", double(version)); }

int TotalProgress(int queued)
{
    // Stop may empty the queue between two reads: the bar then shows the
    // last file's share rather than dividing by zero.
    return 99 / std::max(queued, 1);
}

int CurrentProgress(int page, int first, int last)
{
    // The range is counted as at least one page, so a range with last < first does not divide by
    // zero.
    const int pages = std::max(last - first + 1, 1);
    // The bar stays below 100: in the range 1..10, page 1 gives (100 - 1) / 10 = 9 and page 10
    // gives 999 / 10 = 99, and a one-page range also gives 99.
    return ((page - first + 1) * 100 - 1) / pages;
}

// ---------------------------------------------------------------------------
// Messages and the question

std::string PageRangeIncorrectMessage()
{
    return "Page range is incorrect. Please check it under File > Preferences > General, and try again.";
}

std::string CannotOpenMessage(const std::string &pdfPath)
{
    return "Can't extract information from the '" + pdfPath +
           "' file, Perhaps this PDF file is encrypted. Please double check this PDF file.";
}

std::string TooFewPagesMessage(const std::string &pdfPath, int pageCount)
{
    return "The '" + pdfPath + "' file only contains " + std::to_string(pageCount) +
           " pages. Please correct the page range under File > Preferences > General, and try again.";
}

std::string NoPagesMessage(const std::string &pdfPath)
{
    return "The '" + pdfPath + "' file opens, but has no pages to convert.";
}

std::string CannotCreateFolderMessage(const std::string &folder)
{
    return "Can't create the folder '" + folder + "'. Please check the output path, and try again.";
}

std::string PagesIncompleteMessage(const std::string &pdfPath, int failedPages, int pageCount, int firstFailed)
{
    return std::to_string(failedPages) + " of " + std::to_string(pageCount) + " pages of the '" + pdfPath +
           "' file were not written completely, the first is page " + std::to_string(firstFailed) + ".";
}

std::string SitePageIncompleteMessage(const std::string &pdfPath, const std::string &sitePage)
{
    return "The site page '" + sitePage + "' of the '" + pdfPath + "' file was not written completely.";
}

std::string OverwriteQuestion(const std::string &outputPath)
{
    return outputPath + " does already exist,overwrite? Select Cancel to skip this file.";
}

} // namespace lumora::app
