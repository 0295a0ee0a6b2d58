#pragma once
// The job's window side when there is no window to show: messages go to
// standard error one line each, and questions that nobody can answer are
// answered in the way that loses nothing. On a terminal the file and page
// being converted are shown on one line that is rewritten in place; where
// standard error is a file or a pipe, nothing of it is written.
#include "app/ConversionJob.h"

#include <cstdio>

namespace lumora::app {

class HeadlessJobWindow : public JobWindow {
public:
    // Shows progress when the stream is a terminal.
    explicit HeadlessJobWindow(std::FILE *messages = stderr);
    HeadlessJobWindow(std::FILE *messages, bool showProgress) : messages_(messages), showProgress_(showProgress) {}

    void SetInfoText(InfoText which, const std::string &text) override;
    void SetProgress(ProgressBar, int) override {}
    void SetStopButtonText(const std::string &) override {}
    void EnablePause(bool) override {}
    void ShowError(const std::string &message) override;
    // Cancel: the existing output stays and the file is skipped.
    Answer AskOverwrite(const std::string &message) override;
    std::optional<std::string> AskSaveAsPath(const SaveAsRequest &) override { return std::nullopt; }
    void ShowConversionComplete() override;
    // Nothing to open a page with.
    void OpenWithShell(const std::string &) override {}
    void Report(const std::string &message) override { PrintLine(message); }

private:
    void PrintLine(const std::string &line);
    void ShowProgressLine(const std::string &pages);
    void ClearProgressLine();

    std::FILE *messages_;
    bool showProgress_;
    bool progressShown_ = false;
    std::string fileName_;
};

// "name.pdf: page 3 of 10", cut at the front to fit `columns` (0: no limit).
std::string ProgressLine(const std::string &pdfPath, const std::string &pages, int columns);

} // namespace lumora::app
