// The conversion job: the worker's loop over the queue and the pause gate.
#include "app/ConversionJob.h"

#include "app/JobFiles.h"
#include "app/JobMessages.h"
#include "app/SiteRecord.h"
#include "common/ThreadName.h"
#include "engine/PageFinisher.h"
#include "settings/SettingsStore.h"
#include "settings/TemporaryFolder.h"
#include "surface/FontAnswers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace lumora::app {

namespace fs = std::filesystem;
namespace profile = settings::profile;

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(100);

SaveAsRequest SaveAsRequestFor(int conversionType)
{
    if (conversionType == kBmpPerPage)
        return {"bmp", "BMP Files (*.BMP)|*.BMP|All Files (*.*)|*.*||"};
    return {"htm", "HTM Files (*.HTM)|*.HTM|All Files (*.*)|*.*||"};
}

} // namespace

void JobWindow::Report(const std::string &message) { std::fprintf(stderr, "lumora: %s\n", message.c_str()); }

// ---------------------------------------------------------------------------
// The job

ConversionJob::ConversionJob(JobWindow &window, SiteWriter &site)
    : window_(window), site_(site), pages_(std::make_unique<PageFinisher>())
{
    running_ = true;
}

ConversionJob::~ConversionJob() { Shutdown(); }

void ConversionJob::Start()
{
    if (worker_.joinable())
        return;
    worker_ = std::thread([this] {
        NameThisThread("lumora-job");
        Run();
        std::lock_guard lock(finishLock_);
        finished_ = true;
        finishedChanged_.notify_all();
    });
}

void ConversionJob::RunHere()
{
    if (!worker_.joinable())
        Run();
}

bool ConversionJob::ShutdownWithin(std::chrono::milliseconds limit)
{
    RequestEnd();
    if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id())
        return true;
    std::unique_lock lock(finishLock_);
    if (!finishedChanged_.wait_for(lock, limit, [this] { return finished_; }))
        return false;
    lock.unlock();
    worker_.join();
    return true;
}

void ConversionJob::RequestEnd()
{
    running_ = false;
    {
        std::lock_guard lock(pauseLock_);
    }
    pauseChanged_.notify_all();
    {
        std::lock_guard lock(jobLock_);
    }
    queueChanged_.notify_all();
}

void ConversionJob::Shutdown()
{
    RequestEnd();
    // The worker checks the flag between pages, so this waits for one page
    // at most; a thread cannot be ended safely from outside.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void ConversionJob::Append(JobEntry entry)
{
    {
        std::lock_guard lock(jobLock_);
        jobList_.push_back({nextId_++, std::move(entry)});
    }
    queueChanged_.notify_all();
}

std::size_t ConversionJob::QueuedCount() const
{
    std::lock_guard lock(jobLock_);
    return jobList_.size();
}

std::vector<JobEntry> ConversionJob::QueuedEntries() const
{
    std::lock_guard lock(jobLock_);
    std::vector<JobEntry> entries;
    for (const QueuedJob &queued : jobList_)
        entries.push_back(queued.entry);
    return entries;
}

void ConversionJob::Stop()
{
    {
        std::lock_guard lock(jobLock_);
        jobList_.clear();
    }
    stopRequested_ = true;
}

void ConversionJob::Pause()
{
    std::lock_guard lock(pauseLock_);
    paused_ = true;
}

void ConversionJob::Resume()
{
    {
        std::lock_guard lock(pauseLock_);
        paused_ = false;
    }
    pauseChanged_.notify_all();
}

bool ConversionJob::Paused() const
{
    std::lock_guard lock(pauseLock_);
    return paused_;
}

void ConversionJob::WaitWhilePaused()
{
    std::unique_lock lock(pauseLock_);
    pauseChanged_.wait(lock, [this] { return !paused_ || !running_; });
}

bool ConversionJob::KeepConverting() const { return !stopRequested_ && running_; }

void ConversionJob::Run()
{
    while (running_) {
        WorkThroughQueue();
        if (QueuedCount() == 0)
            ShowIdle();
        // A file queued meanwhile wakes the worker at once; the poll stays
        // as the longest wait.
        std::unique_lock lock(jobLock_);
        queueChanged_.wait_for(lock, kIdlePoll, [this] { return !jobList_.empty() || !running_; });
    }
}

void ConversionJob::ShowIdle()
{
    window_.SetStopButtonText("Close");
    window_.EnablePause(false);
    window_.SetProgress(ProgressBar::Total, 0);
    for (InfoText text :
         {InfoText::PdfName, InfoText::TotalPages, InfoText::TotalFiles, InfoText::PdfSize, InfoText::Version})
        window_.SetInfoText(text, "");
}

void ConversionJob::WorkThroughQueue()
{
    RunFlags &flags = flags_;
    while (running_) {
        WaitWhilePaused();
        window_.SetStopButtonText("Stop");
        window_.EnablePause(true);

        QueuedJob job;
        {
            std::lock_guard lock(jobLock_);
            if (jobList_.empty())
                return;
            job = jobList_.front();
        }

        Answer answer = Answer::Yes;
        std::string output = job.entry.outputPath;
        // A site whose record says it was broken off is converted again
        // without asking: nothing of it is worth keeping.
        if (SiteLooksConverted(output) && !flags.overwriteWithoutPrompt)
            answer = window_.AskOverwrite(OverwriteQuestion(output));
        if (answer == Answer::No) {
            if (auto chosen = window_.AskSaveAsPath(SaveAsRequestFor(flags.conversionType)))
                output = StartPageFor(*chosen);
            else
                answer = Answer::Cancel;
        }

        // Closing a document takes a while and is of no use to a process
        // that ends after it: it stays open until the queue is known to
        // hold more, or the process goes on.
        EngineHandlePtr document;
        const bool success = answer != Answer::Cancel && ConvertFile(job.entry.pdfPath, output, &document);
        if (!success)
            anyFailed_ = true;

        bool empty = false;
        {
            std::lock_guard lock(jobLock_);
            auto done = std::find_if(jobList_.begin(), jobList_.end(),
                                     [&](const QueuedJob &queued) { return queued.id == job.id; });
            if (done != jobList_.end())
                jobList_.erase(done);
            empty = jobList_.empty();
        }
        if (!empty)
            continue;

        if (flags.exitAfterConvert) {
            ShowIdle(); // what shows the last file's progress is cleared
            // Once, as the run ends: writing after every new answer would
            // cost a run more than the answers spare it.
            ProcessFontAnswers().Save();
            // With -q the exit code tells a script whether every file made it.
            const int exitCode = anyFailed_ ? 1 : 0;
            if (exit_) {
                exit_(exitCode);
            } else {
                std::fflush(nullptr);
                RemoveTemporaryFolder(); // a quick exit runs no clean-up of its own
                std::_Exit(exitCode);
            }
        } else if (answer != Answer::Cancel) {
            window_.ShowConversionComplete();
        }
        // The start page actually written, also after a new name was chosen.
        if (settings::Read(profile::Preview::Flag) != 0 && success)
            window_.OpenWithShell(output);
    }
}

bool ConversionJob::ConvertFile(const std::string &pdfPath, const std::string &outputPath, EngineHandlePtr *document)
{
    FileConversion conversion({window_, site_, flags_, *pages_, *this, aside_}, pdfPath, outputPath);
    const bool converted = conversion.Run();
    if (document)
        *document = conversion.TakeDocument();
    return converted;
}

} // namespace lumora::app
