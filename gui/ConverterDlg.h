#pragma once
// The main window: it owns the job queue and its worker, queues PDF files
// (Open, drop, command line), shows what the worker reports, and offers
// Pause/Resume, Stop and Close, the preferences, help and About.
#include "app/CommandLine.h"
#include "app/ConversionJob.h"
#include "gui/DialogJobWindow.h"
#include "gui/Prompts.h"

#include <QCursor>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QLineEdit;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace lumora::gui {

class CColorLabel;
class CGradientProgress;

class CConverterDlg : public QDialog, public JobView {
public:
    // Ends the process at once (Exit, Close); tests put their own in.
    using ExitFunction = std::function<void(int exitCode)>;

    explicit CConverterDlg(Prompts prompts, QWidget *parent = nullptr);
    ~CConverterDlg() override; // the worker gets at most 5 seconds to end

    // Starts the worker, then handles the command line. False when the
    // usage dialog is to take the place of the window.
    bool Initialise(const app::ParsedCommandLine &commandLine);

    void SetExitFunction(ExitFunction exit) { exit_ = std::move(exit); }
    app::ConversionJob &Job() { return job_; }
    app::JobWindow &JobWindow() { return jobWindow_; }

    // The commands, as the menu and the buttons run them.
    void Open();
    void Preferences();
    void ToggleAlwaysOnTop();
    void Exit();
    void Help();
    void About();
    void PauseOrResume();
    void StopOrClose();
    void QueueDropped(const QStringList &paths);
    // The output type (HTML site or BMP per page) and the title naming it.
    void SetConversionType(int type);

    // What the window shows, for tests and for a look at it.
    QPushButton *PauseButton() const { return pauseButton_; }
    QPushButton *StopButton() const { return stopButton_; }
    CGradientProgress *CurrentBar() const { return currentBar_; }
    CGradientProgress *TotalBar() const { return totalBar_; }
    QString ShownInfoText(app::InfoText which) const;
    QAction *AlwaysOnTopAction() const { return alwaysOnTop_; }
    QMenu *FileMenu() const { return fileMenu_; }
    bool BusyCursorShown() const { return busyShown_; }

    // JobView
    void ShowInfoText(app::InfoText which, const QString &text) override;
    void ShowProgress(app::ProgressBar which, int value) override;
    void ShowStopButtonText(const QString &text) override;
    void EnablePauseButton(bool enabled) override;
    QWidget *BoxOwner() override { return this; }

    // Under -m the window never shows, also when asked to.
    void setVisible(bool visible) override;

protected:
    // The command keys reach the window before any control, also with Alt
    // or Shift held beside Ctrl.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Esc
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildControls();
    void BuildMenu();
    void ApplyStoredTopmost();
    void SetTopmost(bool topmost);
    bool Topmost() const;
    void RefreshTitle();
    void RefreshBusyCursor();
    void StartHiddenMode();
    bool Ask(const QString &question);
    bool RunCommandKey(const QKeyEvent &key);
    void QueueOneOpened(const QString &pdfPath);
    void QueueSeveralOpened(const QStringList &pdfPaths);

    Prompts prompts_;
    DialogJobWindow jobWindow_;
    app::ConversionJob job_;
    ExitFunction exit_;
    bool workerStarted_ = false;

    QMenuBar *menuBar_ = nullptr;
    QMenu *fileMenu_ = nullptr;
    QAction *alwaysOnTop_ = nullptr;
    QAction *htmlOutput_ = nullptr;
    QAction *bmpOutput_ = nullptr;
    CColorLabel *compatibility_ = nullptr;
    std::map<app::InfoText, QLabel *> infoLabels_;
    QLineEdit *pdfName_ = nullptr;
    QPushButton *pauseButton_ = nullptr;
    QPushButton *stopButton_ = nullptr;
    CGradientProgress *currentBar_ = nullptr;
    CGradientProgress *totalBar_ = nullptr;
    QCursor busyCursor_;
    bool busyShown_ = false;
    QTimer hiddenModeTimer_;
};

// The window's busy cursor: the first picture of the animated cursor file
// beside the executable when there is one, else the desktop's busy cursor.
QCursor LoadBusyCursor();

} // namespace lumora::gui
