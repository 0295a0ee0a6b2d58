/*
 * Carries the job's calls from its worker thread over to the window thread. Updates go through
 * Post as queued calls on this object, and the worker goes on at once. Questions and boxes go
 * through Ask, which posts the question together with a shared promise, then polls the matching
 * future until the window answers or closing_ is set. closing_ is the only state both threads
 * read, which is why it is atomic.
 */
#include "gui/DialogJobWindow.h"

#include <QThread>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>

namespace lumora::gui {

namespace {

// Sets how often a waiting worker checks closing_, so it notices BeginClosing within about 50 ms.
constexpr auto kAnswerPoll = std::chrono::milliseconds(50);

QString FromUtf8(const std::string &text) { return QString::fromStdString(text); }

} // namespace

DialogJobWindow::DialogJobWindow(JobView &view, const Prompts &prompts) : view_(view), prompts_(prompts) {}

void DialogJobWindow::Post(std::function<void()> update)
{
    // Dropped with this object when the window goes first.
    QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
}

template <typename Result>
Result DialogJobWindow::Ask(std::function<Result()> question, Result whenClosing)
{
    // Once closing has begun nothing is posted at all, and the caller gets whenClosing at once:
    // Cancel for AskOverwrite, nullopt for AskSaveAsPath.
    if (closing_)
        return whenClosing;
    // On the window thread a queued call could not run until this method returned, so waiting for
    // it here would never end; the question runs directly instead.
    if (QThread::currentThread() == thread())
        return question();
    // The promise is shared so that the queued lambda still owns it if the worker has already
    // given up and left this frame.
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> answered = answer->get_future();
    // closing_ is checked again on the window thread, because it may have been set after posting
    // but before the call runs.
    Post([this, answer, question, whenClosing] { answer->set_value(closing_ ? whenClosing : question()); });
    // The worker holds no lock here; it looks up now and then whether the
    // window has gone, so that shutdown never waits for an unanswered box.
    while (answered.wait_for(kAnswerPoll) != std::future_status::ready)
        if (closing_)
            return whenClosing;
    // A promise destroyed unset, when its queued call was dropped with this object, makes the
    // future ready, and get then throws std::future_error.
    try {
        return answered.get();
    } catch (const std::future_error &) { // the call was dropped with the window
        return whenClosing;
    }
}

void DialogJobWindow::SetInfoText(app::InfoText which, const std::string &text)
{
    // The text is converted on the worker thread and captured by value, so the caller's string
    // need not outlive this call.
    Post([this, which, text = FromUtf8(text)] { view_.ShowInfoText(which, text); });
}

void DialogJobWindow::SetProgress(app::ProgressBar which, int value)
{
    Post([this, which, value] { view_.ShowProgress(which, value); });
}

void DialogJobWindow::SetStopButtonText(const std::string &text)
{
    Post([this, text = FromUtf8(text)] { view_.ShowStopButtonText(text); });
}

void DialogJobWindow::EnablePause(bool enabled)
{
    Post([this, enabled] { view_.EnablePauseButton(enabled); });
}

void DialogJobWindow::ShowError(const std::string &message)
{
    // Blocks the worker until the box is closed; the bool only marks that it was answered and is
    // discarded.
    Ask<bool>(
        [this, message] {
            prompts_.message(view_.BoxOwner(), {ApplicationName(), FromUtf8(message)});
            return true;
        },
        false);
}

app::Answer DialogJobWindow::AskOverwrite(const std::string &message)
{
    return Ask<app::Answer>(
        [this, message] {
            const auto pressed =
                prompts_.message(view_.BoxOwner(), {ApplicationName(), FromUtf8(message), QMessageBox::Warning,
                                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel});
            // Any pressed value other than Yes or No counts as Cancel.
            return pressed == QMessageBox::Yes  ? app::Answer::Yes
                   : pressed == QMessageBox::No ? app::Answer::No
                                                : app::Answer::Cancel;
        },
        app::Answer::Cancel);
}

std::optional<std::string> DialogJobWindow::AskSaveAsPath(const app::SaveAsRequest &request)
{
    return Ask<std::optional<std::string>>(
        [this, request]() -> std::optional<std::string> {
            FileRequest file;
            file.filter = FromUtf8(request.filter);
            file.defaultSuffix = FromUtf8(request.defaultExtension);
            file.confirmOverwrite = true;
            // When saveFile gives no path, the result is nullopt, the same as the answer while
            // closing.
            if (auto chosen = prompts_.saveFile(view_.BoxOwner(), file))
                return chosen->toStdString();
            return std::nullopt;
        },
        std::nullopt);
}

void DialogJobWindow::ShowConversionComplete()
{
    Ask<bool>(
        [this] {
            prompts_.message(view_.BoxOwner(), {"Sitefold software", "Conversion complete!", QMessageBox::Warning,
                                                QMessageBox::Ok, true});
            return true;
        },
        false);
}

void DialogJobWindow::OpenWithShell(const std::string &path)
{
    // Does not wait for the window, and the worker is told nothing about whether opening worked.
    Post([this, url = QUrl::fromLocalFile(FromUtf8(path))] { prompts_.openUrl(url); });
}

} // namespace lumora::gui
