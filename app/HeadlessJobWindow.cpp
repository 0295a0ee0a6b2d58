/*
 * Prints the job's messages to a stdio stream as "lumora: " lines. On a terminal it also keeps one
 * progress line, which each page update rewrites in place. SetInfoText notes the PDF name and
 * turns the Total Pages text into that line. Every message first erases a shown progress line, so
 * it starts at the left edge. Nobody can answer a question here, so an overwrite is answered
 * Cancel.
 */
#include "app/HeadlessJobWindow.h"

#include "common/PathParts.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace lumora::app {

namespace {

// Back to the start of the line, and the rest of it erased.
constexpr const char *kRewriteLine = "\r\x1b[K";

// The width of the terminal behind the stream, or 0 when the ioctl fails (a file or a pipe);
// ProgressLine takes 0 as no limit.
int TerminalColumns(std::FILE *stream)
{
    struct winsize size {};
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace

std::string ProgressLine(const std::string &pdfPath, const std::string &pages, int columns)
{
    // Example: with 20 columns, a 25-character line keeps its last 16 characters behind "...", 19
    // in all; 4 or fewer columns leave the line uncut.
    std::string line = FileNameOf(pdfPath) + ": " + pages;
    // One column stays free: a line that fills the terminal wraps, and the
    // next rewrite would start on the wrong line.
    if (columns > 4 && line.size() >= std::size_t(columns))
        line = "..." + line.substr(line.size() - std::size_t(columns - 4));
    return line;
}

HeadlessJobWindow::HeadlessJobWindow(std::FILE *messages)
    : HeadlessJobWindow(messages, ::isatty(::fileno(messages)) == 1)
{}

void HeadlessJobWindow::SetInfoText(InfoText which, const std::string &text)
{
    if (!showProgress_)
        return;
    // An empty Total Pages text clears the line; the other info texts are not shown here.
    if (which == InfoText::PdfName)
        fileName_ = text;
    else if (which == InfoText::TotalPages)
        text.empty() ? ClearProgressLine() : ShowProgressLine(text);
}

void HeadlessJobWindow::ShowProgressLine(const std::string &pages)
{
    std::fprintf(messages_, "%s%s", kRewriteLine, ProgressLine(fileName_, pages, TerminalColumns(messages_)).c_str());
    std::fflush(messages_);
    // Lets ClearProgressLine write nothing when no line is on screen.
    progressShown_ = true;
}

void HeadlessJobWindow::ClearProgressLine()
{
    if (!progressShown_)
        return;
    std::fputs(kRewriteLine, messages_);
    std::fflush(messages_);
    progressShown_ = false;
}

void HeadlessJobWindow::PrintLine(const std::string &line)
{
    // Without this, the message would follow the page count on the same line.
    ClearProgressLine();
    std::fprintf(messages_, "lumora: %s\n", line.c_str());
}

void HeadlessJobWindow::ShowError(const std::string &message) { PrintLine(message); }

Answer HeadlessJobWindow::AskOverwrite(const std::string &message)
{
    PrintLine(message + " Skipped: no display to ask on (-r overwrites).");
    return Answer::Cancel;
}

void HeadlessJobWindow::ShowConversionComplete() { PrintLine("Conversion complete!"); }

} // namespace lumora::app
