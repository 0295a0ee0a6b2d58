#pragma once
// The job's window side in the desktop program. The job calls it from its
// worker thread; the widgets live on the window thread. Updates are handed
// over as queued calls and the worker goes on at once; questions and boxes
// are handed over the same way and the worker waits for the answer, holding
// no lock, until the window answers or closes.
#include "app/ConversionJob.h"
#include "gui/Prompts.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace lumora::gui {

// What the main window shows of the job; called on the window thread.
class JobView {
public:
    virtual ~JobView() = default;
    virtual void ShowInfoText(app::InfoText which, const QString &text) = 0;
    virtual void ShowProgress(app::ProgressBar which, int value) = 0;
    virtual void ShowStopButtonText(const QString &text) = 0;
    virtual void EnablePauseButton(bool enabled) = 0;
    // The owner of the boxes the job shows.
    virtual QWidget *BoxOwner() = 0;
};

class DialogJobWindow : public QObject, public app::JobWindow {
public:
    DialogJobWindow(JobView &view, const Prompts &prompts);

    // From now on questions are answered Cancel and boxes are not shown, so
    // that a worker waiting for an answer can end.
    void BeginClosing() { closing_ = true; }

    void SetInfoText(app::InfoText which, const std::string &text) override;
    void SetProgress(app::ProgressBar which, int value) override;
    void SetStopButtonText(const std::string &text) override;
    void EnablePause(bool enabled) override;
    void ShowError(const std::string &message) override;
    app::Answer AskOverwrite(const std::string &message) override;
    std::optional<std::string> AskSaveAsPath(const app::SaveAsRequest &request) override;
    void ShowConversionComplete() override;
    void OpenWithShell(const std::string &path) override;

private:
    void Post(std::function<void()> update);
    template <typename Result>
    Result Ask(std::function<Result()> question, Result whenClosing);

    JobView &view_;
    const Prompts &prompts_;
    std::atomic<bool> closing_{false};
};

} // namespace lumora::gui
