#pragma once
// The conversion job: a queue of PDF files and the one worker thread that
// works through it, file after file, with the pause between pages; each file
// is a FileConversion of its own, which calls the engine and the site
// generator.
//
// The job never touches a widget: what it shows goes through JobWindow, so it
// runs the same with the main window, a headless stand-in or a test's fake.
// All engine calls happen on the worker, one file and one handle at a time.
#include "app/FileConversion.h"
#include "common/TaskThread.h"
#include "engine/PageHead.h"
#include "lumora_engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumora {
class PageFinisher;
}

namespace lumora::app {

// ---------------------------------------------------------------------------
// The run flags of a job (the options -r, -m and -q, and the output type)

enum ConversionTypes { kHtmlSite = 0, kBmpPerPage = 1 };

struct RunFlags {
    std::atomic<bool> overwriteWithoutPrompt{false}; // -r
    std::atomic<bool> runWithoutWindow{false};       // -m
    std::atomic<bool> exitAfterConvert{false};       // -q
    std::atomic<int> conversionType{kHtmlSite};
};

// ---------------------------------------------------------------------------
// What the job shows, and asks, through the window

enum class InfoText { PdfName = 1012, PdfSize = 1013, Version = 1014, TotalFiles = 1016, TotalPages = 1017 };
enum class ProgressBar { Current = 1000, Total = 1001 };
enum class Answer { Yes, No, Cancel };

struct SaveAsRequest {
    std::string defaultExtension; // "htm" or "bmp"
    std::string filter;           // "HTM Files (*.HTM)|*.HTM|All Files (*.*)|*.*||"
};

// Called from the worker thread; an implementation that owns widgets hands
// the calls over to its own thread.
class JobWindow {
public:
    virtual ~JobWindow() = default;
    virtual void SetInfoText(InfoText which, const std::string &text) = 0;
    virtual void SetProgress(ProgressBar which, int value) = 0;
    virtual void SetStopButtonText(const std::string &text) = 0; // "Stop" or "Close"
    virtual void EnablePause(bool enabled) = 0;
    // An error box: caption the application name, OK, exclamation icon.
    virtual void ShowError(const std::string &message) = 0;
    // Yes/No/Cancel with the exclamation icon.
    virtual Answer AskOverwrite(const std::string &message) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> AskSaveAsPath(const SaveAsRequest &request) = 0;
    // "Conversion complete!", caption "Sitefold software", topmost.
    virtual void ShowConversionComplete() = 0;
    // Opens a page with its associated program; failures are ignored.
    virtual void OpenWithShell(const std::string &path) = 0;
    // A line on standard error where an unattended run reports what a
    // window would have shown in a box.
    virtual void Report(const std::string &message);
};

// ---------------------------------------------------------------------------
// The site generator as the job calls it. The real one writes index.htm and
// completes the copied site templates; tests may put a fake in its place.
// Each writer returns false when its site page was not written completely.
class SiteWriter {
public:
    virtual ~SiteWriter() = default;
    virtual bool WriteFrameset(const std::string &folder, const std::string &baseName, int first, int last,
                               const DocumentTraits &document) = 0;
    virtual bool AppendHomeLink(const std::string &folder, const std::string &baseName, int first, int last) = 0;
    virtual bool AppendBookmarkTree(EngineHandle handle, const std::string &folder, const std::string &baseName,
                                    int first, int last) = 0;
    // 1 when it framed the continuous page, 0 when framing is off.
    virtual int FinishCharterPage(const std::string &folder, const std::string &baseName, int width, int height) = 0;
};

// The site generator of the application.
SiteWriter &DefaultSiteWriter();

// ---------------------------------------------------------------------------
// The queue

struct JobEntry {
    std::string pdfPath;
    std::string outputPath; // the start page, ".../<name>/index.htm"
};

// ---------------------------------------------------------------------------
// The job

// The job answers its files' conversions from the queue, the pause gate and
// the Stop button.
class ConversionJob : private JobControl {
public:
    // Ends the process with the exit code (with -q, after the last file).
    using ExitFunction = std::function<void(int exitCode)>;

    ConversionJob(JobWindow &window, SiteWriter &site = DefaultSiteWriter());
    ~ConversionJob(); // stops the worker
    ConversionJob(const ConversionJob &) = delete;
    ConversionJob &operator=(const ConversionJob &) = delete;

    // Without one the process ends through std::_Exit.
    void SetExitFunction(ExitFunction exit) { exit_ = std::move(exit); }

    // The worker thread: started once; Shutdown lets it finish its current
    // page and waits for it.
    void Start();
    // The worker's loop on the calling thread instead, for a caller with
    // nothing else to do: returns when the job ends (a run that exits after
    // its last file ends the process instead).
    void RunHere();
    void Shutdown();
    // Like Shutdown, but waits at most `limit`: false when the worker is
    // still busy then (blocked in a question or a long page), in which case
    // the caller ends the process, since a thread cannot be ended safely.
    bool ShutdownWithin(std::chrono::milliseconds limit);

    // Window side.
    void Append(JobEntry entry);
    std::size_t QueuedCount() const override;
    // A copy of the queue, first entry first.
    std::vector<JobEntry> QueuedEntries() const;
    // Empties the queue; the file in progress ends after its current page.
    void Stop();
    // Halts the worker between pages (never while it holds a lock).
    void Pause();
    void Resume();
    bool Paused() const;

    // One file; true when it was converted. Called by the worker, public so
    // that it can be driven without a thread. The document stays open in
    // `document` (when given) for the caller to close.
    bool ConvertFile(const std::string &pdfPath, const std::string &outputPath, EngineHandlePtr *document = nullptr);

    // Set by the command line and the window, read by the worker.
    RunFlags &Flags() { return flags_; }
    const RunFlags &Flags() const { return flags_; }

    // Whether any file taken from the queue was not converted.
    bool AnyFailed() const { return anyFailed_; }
    // Something asked of the run could not be done before any file was
    // queued (an argument that is neither an option nor a file): the run
    // still converts its files but ends with 1, as after a failed file.
    void CountAsFailed() { anyFailed_ = true; }

    // One pass of the worker's loop over the queue; returns when it is empty.
    // Public for tests that drive the job without a thread.
    void WorkThroughQueue();

private:
    void Run();
    // Ends the worker's loop and wakes it from a pause.
    void RequestEnd();
    void ShowIdle();
    void WaitWhilePaused() override;
    bool KeepConverting() const override;
    void ForgetEarlierStop() override { stopRequested_ = false; }
    bool Running() const { return running_; }

    JobWindow &window_;
    SiteWriter &site_;
    RunFlags flags_;
    ExitFunction exit_;

    // Entries carry a number of their own, so that the worker removes the
    // entry it worked on even when Stop and new appends came in between.
    struct QueuedJob {
        std::uint64_t id;
        JobEntry entry;
    };
    mutable std::mutex jobLock_;
    std::condition_variable queueChanged_; // a file queued, or the worker's end
    std::deque<QueuedJob> jobList_;
    std::uint64_t nextId_ = 0;

    std::atomic<bool> running_{false}; // the worker's life
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> anyFailed_{false};

    mutable std::mutex pauseLock_; // the pause gate's own, never held while converting
    std::condition_variable pauseChanged_;
    bool paused_ = false;

    // Set by the worker as its last act, for the bounded wait.
    std::mutex finishLock_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;

    // Writes the page files and pictures while the worker goes on with the next page.
    std::unique_ptr<PageFinisher> pages_;
    // File work of a conversion that needs no document (the site templates
    // copied beside the pages); kept from file to file.
    TaskThread aside_{"lumora-files"};

    std::thread worker_;
};

} // namespace lumora::app
