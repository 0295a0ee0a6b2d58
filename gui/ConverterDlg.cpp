/*
 * Runs the converter's main window. It lays out a fixed-size dialog in dialog units, turns menu
 * commands, keys, drops and file choices into entries appended to job_'s queue, and shows what the
 * worker reports through ShowInfoText, ShowProgress, ShowStopButtonText and EnablePauseButton.
 * job_ is built on jobWindow_, which is built from this dialog and prompts_; members initialise in
 * declaration order, so those two must stay declared ahead of job_. The paused and stoppable
 * states are read back from the button texts rather than kept in fields, and the busy cursor
 * follows them and the queue count.
 */
#include "gui/ConverterDlg.h"

#include "common/PathParts.h"
#include "gui/AboutDlg.h"
#include "gui/ColorLabel.h"
#include "gui/Colours.h"
#include "gui/DialogUnits.h"
#include "gui/GradientProgress.h"
#include "gui/LinkLabel.h"
#include "gui/Pictures.h"
#include "gui/ProductAddresses.h"
#include "gui/PropertySheetWithLogoDlg.h"
#include "settings/ModulePath.h"
#include "settings/SettingsStore.h"
#include "settings/TemporaryFolder.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace lumora::gui {

namespace {

namespace profile = settings::profile;
using app::InfoText;

constexpr auto kWorkerShutdownLimit = std::chrono::milliseconds(5000);
// The hidden-mode timer fires every 5 ms and hides the dialog again for as long as
// runWithoutWindow is set, so a show from anywhere is undone almost at once.
constexpr int kHiddenModeMilliseconds = 5;
const QString kPauseText = "Pause";
const QString kResumeText = "Resume";
const QString kStopText = "Stop";
const QString kQuestionCaption = "Lumora for Vellum";
const QString kSeveralFilesPrompt = "Save HTML files to the following directory (please select):";

// Serves as exit_, as the job's exit function and as the destructor's last resort. std::_Exit runs
// no destructors or atexit handlers and need not flush streams, so every C stream is flushed by
// hand first.
void EndProcessAtOnce(int exitCode)
{
    std::fflush(nullptr);
    RemoveTemporaryFolder(); // a quick exit runs no clean-up of its own
    std::_Exit(exitCode);
}

std::string ToStd(const QString &text) { return text.toStdString(); }

// Only kBmpPerPage picks the BMP filter and suffix; every other type, kHtmlSite included, gets
// HTM.
QString FilterFor(int conversionType)
{
    return conversionType == app::kBmpPerPage ? "BMP Files (*.BMP)|*.BMP|All Files (*.*)|*.*||"
                                              : "HTM Files (*.HTM)|*.HTM|All Files (*.*)|*.*||";
}

QString SuffixFor(int conversionType) { return conversionType == app::kBmpPerPage ? "bmp" : "htm"; }

// A dropped folder arrives with a trailing slash; the queue takes it as a
// path like any other.
QString WithoutTrailingSlash(QString path)
{
    // The size() > 1 test keeps a lone "/" as the root instead of emptying it; "/a/b//" becomes
    // "/a/b".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &where)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(where);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CConverterDlg::CConverterDlg(Prompts prompts, QWidget *parent)
    : QDialog(parent), prompts_(std::move(prompts)), jobWindow_(*this, prompts_), job_(jobWindow_),
      exit_(EndProcessAtOnce)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setWindowIcon(ApplicationIcon());
    // No maximise button, because BuildControls gives the window a fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    // Tracking makes mouseMoveEvent fire with no button held, so the busy cursor is refreshed as
    // the pointer moves over the dialog.
    setMouseTracking(true);
    busyCursor_ = LoadBusyCursor();
    // The job calls EndProcessAtOnce directly rather than exit_, so replacing exit_ changes only
    // how Exit ends the program.
    job_.SetExitFunction([](int exitCode) { EndProcessAtOnce(exitCode); });
    BuildMenu();
    BuildControls();
    // An application-wide filter sees the key presses of every widget; eventFilter narrows them to
    // this window.
    qApp->installEventFilter(this);
    hiddenModeTimer_.setInterval(kHiddenModeMilliseconds);
    connect(&hiddenModeTimer_, &QTimer::timeout, this, [this] {
        if (job_.Flags().runWithoutWindow)
            hide();
    });
}

CConverterDlg::~CConverterDlg()
{
    jobWindow_.BeginClosing();
    // A worker still busy after this long is stuck in a page; the process
    // was ending anyway, and a thread cannot be ended safely on its own.
    if (!job_.ShutdownWithin(kWorkerShutdownLimit))
        EndProcessAtOnce(0);
}

void CConverterDlg::BuildMenu()
{
    menuBar_ = new QMenuBar(this);
    QStyle *look = style();

    fileMenu_ = menuBar_->addMenu("&File");
    QAction *open = fileMenu_->addAction(look->standardIcon(QStyle::SP_DialogOpenButton), "&Open...");
    open->setShortcut(QKeySequence("Ctrl+F"));
    connect(open, &QAction::triggered, this, [this] { Open(); });
    fileMenu_->addSeparator();
    QAction *preferences =
        fileMenu_->addAction(look->standardIcon(QStyle::SP_FileDialogDetailedView), "&Preferences...");
    preferences->setShortcut(QKeySequence("Ctrl+D"));
    connect(preferences, &QAction::triggered, this, [this] { Preferences(); });
    fileMenu_->addSeparator();
    alwaysOnTop_ = fileMenu_->addAction("Always on &Top");
    alwaysOnTop_->setShortcut(QKeySequence("Ctrl+T"));
    alwaysOnTop_->setCheckable(true);
    connect(alwaysOnTop_, &QAction::triggered, this, [this] { ToggleAlwaysOnTop(); });
    fileMenu_->addSeparator();
    QAction *exit = fileMenu_->addAction(look->standardIcon(QStyle::SP_DialogCloseButton), "&Exit");
    exit->setShortcut(QKeySequence("Ctrl+Q"));
    connect(exit, &QAction::triggered, this, [this] { Exit(); });

    QMenu *helpMenu = menuBar_->addMenu("&Help");
    QAction *help = helpMenu->addAction(look->standardIcon(QStyle::SP_DialogHelpButton), "&Help...");
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] { Help(); });
    helpMenu->addSeparator();
    connect(helpMenu->addAction("&Technical support ..."), &QAction::triggered, this,
            [this] { OpenOrExplain(prompts_, this, kSupportWebAddress); });
    connect(helpMenu->addAction("&Lumora for Lumora for Vellum on the web ..."), &QAction::triggered, this,
            [this] { OpenOrExplain(prompts_, this, kProductWebAddress); });
    helpMenu->addSeparator();
    QAction *about = helpMenu->addAction(look->standardIcon(QStyle::SP_MessageBoxInformation),
                                         "&About Lumora for Lumora for Vellum...");
    connect(about, &QAction::triggered, this, [this] { About(); });

    // The output types have commands but no menu item.
    htmlOutput_ = new QAction(this);
    bmpOutput_ = new QAction(this);
    htmlOutput_->setCheckable(true);
    bmpOutput_->setCheckable(true);
    // Both actions are checkable so that RefreshTitle can mark which of the two output types is
    // current.
    connect(htmlOutput_, &QAction::triggered, this, [this] { SetConversionType(app::kHtmlSite); });
    connect(bmpOutput_, &QAction::triggered, this, [this] { SetConversionType(app::kBmpPerPage); });
}

void CConverterDlg::BuildControls()
{
    const DialogUnits units(font());
    // The menu bar is placed by hand, not by a layout, so the client area starts below its
    // size-hint height and the fixed size adds that height.
    const int top = menuBar_->sizeHint().height();
    auto *client = new QWidget(this);
    client->setGeometry(0, top, units.X(301), units.Y(222));
    client->setMouseTracking(true);
    setFixedSize(units.X(301), top + units.Y(222));
    menuBar_->setGeometry(0, 0, width(), top);

    auto *separator = new QFrame(client);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // width() is read after setFixedSize, so the line spans the whole dialog.
    separator->setGeometry(0, 0, width(), 2);

    compatibility_ = new CColorLabel(client);
    compatibility_->setObjectName("control1022");
    compatibility_->setText("Compatibility: Acrobat 7.0 (PDF 1.6)");
    // Colours are written as stored 0x00BBGGRR values and converted with FromColorRef.
    compatibility_->SetTextColor(FromColorRef(0x0000FFFF));
    compatibility_->SetBkColor(FromColorRef(0x00000000));
    compatibility_->SetFontBold(true);
    compatibility_->SetSunken(true);
    compatibility_->setGeometry(units.Rect(7, 6, 287, 12));

    auto *info = new QGroupBox("Info", client);
    info->setGeometry(units.Rect(7, 22, 205, 92));
    const struct {
        InfoText which;
        const char *caption;
    } rows[] = {{InfoText::PdfName, "PDF Name:"},
                {InfoText::PdfSize, "PDF Size:"},
                {InfoText::Version, "Version:"},
                {InfoText::TotalPages, "Total Pages:"},
                {InfoText::TotalFiles, "Total Files:"}};
    // Rows are 15 dialog units apart from y = 14, so PdfName sits at 14 and TotalFiles at 74;
    // captions and value labels sit 2 units lower to line up with the 12-unit-high name field.
    int row = 0;
    for (const auto &[which, caption] : rows) {
        const int y = 14 + row++ * 15;
        AddLabel(info, caption, units.Rect(7, y + 2, 48, 8));
        // The name gets a read-only line edit kept in pdfName_ rather than in infoLabels_, which
        // is why ShownInfoText and ShowInfoText test for PdfName before looking in the map.
        if (which == InfoText::PdfName) {
            pdfName_ = new QLineEdit(info);
            pdfName_->setObjectName("control1012");
            pdfName_->setReadOnly(true);
            pdfName_->setGeometry(units.Rect(57, y, 141, 12));
            continue;
        }
        QLabel *value = AddLabel(info, "", units.Rect(57, y + 2, 141, 8));
        // The object name carries the InfoText's numeric value.
        value->setObjectName(QString("control%1").arg(int(which)));
        infoLabels_[which] = value;
    }

    auto *picture = new QLabel(client);
    picture->setGeometry(units.Rect(218, 26, 76, 88));
    // The picture is made for the label's size, so setGeometry has to come first.
    picture->setPixmap(InfoPicture(picture->size()));

    auto *progress = new QGroupBox("Progress", client);
    progress->setGeometry(units.Rect(7, 120, 287, 62));
    AddLabel(progress, "Current:", units.Rect(7, 16, 36, 8));
    AddLabel(progress, "Total:", units.Rect(7, 38, 36, 8));
    currentBar_ = new CGradientProgress(progress);
    currentBar_->setObjectName("control1000");
    currentBar_->setGeometry(units.Rect(45, 14, 234, 12));
    totalBar_ = new CGradientProgress(progress);
    totalBar_->setObjectName("control1001");
    totalBar_->setGeometry(units.Rect(45, 36, 234, 12));
    for (CGradientProgress *bar : {currentBar_, totalBar_}) {
        bar->SetRange(0, 100);
        bar->ShowPercent(true);
    }

    pauseButton_ = new QPushButton(kPauseText, client);
    pauseButton_->setObjectName("control1024");
    pauseButton_->setGeometry(units.Rect(160, 196, 64, 16));
    // Enter does not rely on the default button: keyPressEvent clicks Pause while it is enabled
    // and accepts the dialog otherwise.
    pauseButton_->setDefault(true);
    pauseButton_->setAutoDefault(false);
    connect(pauseButton_, &QPushButton::clicked, this, [this] { PauseOrResume(); });
    // Starts as "Close"; StopOrClose chooses between stopping and exiting by whether the text
    // equals kStopText, which ShowStopButtonText sets.
    stopButton_ = new QPushButton("Close", client);
    stopButton_->setObjectName("control8");
    stopButton_->setGeometry(units.Rect(230, 196, 64, 16));
    stopButton_->setAutoDefault(false);
    connect(stopButton_, &QPushButton::clicked, this, [this] { StopOrClose(); });
    // The first control in the tab order is the read-only name field, where
    // the keyboard can do nothing; Pause is disabled until a file converts.
    stopButton_->setFocus();
}

// ---------------------------------------------------------------------------
// Start-up

bool CConverterDlg::Initialise(const app::ParsedCommandLine &commandLine)
{
    // The stored flag can only switch topmost on here; the menu check then mirrors the window's
    // actual flag.
    ApplyStoredTopmost();
    try {
        job_.Start();
        workerStarted_ = true;
    } catch (const std::system_error &) {
        prompts_.message(nullptr, {"Error", "CreateThread error.", QMessageBox::Critical});
    }
    SetConversionType(settings::Read(profile::type::m_convertType));
    if (workerStarted_) {
        // Asking for usage makes Initialise return false before any of the command line is
        // applied.
        if (app::WantsUsage(commandLine))
            return false;
        app::ApplyCommandLine(job_, commandLine);
        if (job_.Flags().runWithoutWindow)
            StartHiddenMode();
    }
    pauseButton_->setEnabled(false);
    return true;
}

// While the job runs without a window, every request to show the dialog becomes a hide.
void CConverterDlg::setVisible(bool visible) { QDialog::setVisible(visible && !job_.Flags().runWithoutWindow); }

void CConverterDlg::StartHiddenMode()
{
    // After this first hide, the timer keeps hiding the window.
    setWindowState(Qt::WindowMinimized);
    hiddenModeTimer_.start();
    hide();
}

void CConverterDlg::ApplyStoredTopmost()
{
    if (settings::Read(profile::WindowsTopMost::Flag) != 0)
        SetTopmost(true);
    alwaysOnTop_->setChecked(Topmost());
}

bool CConverterDlg::Topmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void CConverterDlg::SetTopmost(bool topmost)
{
    // QWidget::setWindowFlags re-creates the native window and hides it on
    // the way, and a hidden dialog ends its exec(): the program would end in
    // the middle of a conversion. A window that exists already is told the
    // new stacking directly, which neither hides nor re-creates it.
    QWindow *native = windowHandle();
    if (!native) {
        setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        return;
    }
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
    // overrideWindowFlags only records the flags on the widget, so Topmost() reads back the new
    // state; the native window is then given them directly.
    overrideWindowFlags(flags);
    native->setFlags(flags);
}

void CConverterDlg::SetConversionType(int type)
{
    job_.Flags().conversionType = type;
    RefreshTitle();
}

void CConverterDlg::RefreshTitle()
{
    const int type = job_.Flags().conversionType;
    // Any other type leaves the title and the checks as they were but is still written back to the
    // settings.
    if (type == app::kHtmlSite || type == app::kBmpPerPage) {
        setWindowTitle(type == app::kHtmlSite ? "Lumora for Vellum v2.0" : "Lumora for Rastrel v2.0");
        htmlOutput_->setChecked(type == app::kHtmlSite);
        bmpOutput_->setChecked(type == app::kBmpPerPage);
    }
    settings::Write(profile::type::m_convertType, type);
}

// ---------------------------------------------------------------------------
// What the worker reports

QString CConverterDlg::ShownInfoText(app::InfoText which) const
{
    if (which == InfoText::PdfName)
        return pdfName_->text();
    // A value with no label yields an empty string.
    const auto label = infoLabels_.find(which);
    return label == infoLabels_.end() ? QString() : label->second->text();
}

void CConverterDlg::ShowInfoText(app::InfoText which, const QString &text)
{
    if (which == InfoText::PdfName)
        pdfName_->setText(text);
    else if (const auto label = infoLabels_.find(which); label != infoLabels_.end())
        label->second->setText(text);
}

// Both bars run from 0 to 100, as BuildControls set them.
void CConverterDlg::ShowProgress(app::ProgressBar which, int value)
{
    (which == app::ProgressBar::Current ? currentBar_ : totalBar_)->SetPos(value);
}

void CConverterDlg::ShowStopButtonText(const QString &text)
{
    stopButton_->setText(text);
    RefreshBusyCursor();
}

void CConverterDlg::EnablePauseButton(bool enabled)
{
    // The worker halts between pages, so a pause during the last page ends
    // with the queue empty: nothing is left to resume, and Resume and Close
    // must not stay out of reach.
    if (!enabled && pauseButton_->text() == kResumeText) {
        job_.Resume();
        pauseButton_->setText(kPauseText);
        stopButton_->setEnabled(true);
    }
    pauseButton_->setEnabled(enabled);
    RefreshBusyCursor();
}

void CConverterDlg::RefreshBusyCursor()
{
    // Busy means files are queued and the job is not paused. busyShown_ remembers what was last
    // set, so the frequent calls from mouse moves change the cursor only when that state flips.
    const bool busy = job_.QueuedCount() > 0 && pauseButton_->text() == kPauseText;
    if (busy == busyShown_)
        return;
    busyShown_ = busy;
    busy ? setCursor(busyCursor_) : unsetCursor();
}

// ---------------------------------------------------------------------------
// Commands

bool CConverterDlg::Ask(const QString &question)
{
    return prompts_.message(this, {kQuestionCaption, question, QMessageBox::Question,
                                   QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

void CConverterDlg::Open()
{
    FileRequest request;
    request.caption = "Open PDF Files";
    // Until a file was opened, the dialog starts in the home folder.
    request.folder = QString::fromStdString(settings::Read(profile::FilePath::LastOpenPath, ToStd(QDir::homePath())));
    request.filter = "PDF Files (*.PDF)|*.pdf|All Files (*.*)|*.*||";
    request.defaultSuffix = "PDF";
    const QStringList chosen = prompts_.openFiles(this, request);
    // A cancelled dialog returns no paths and queues nothing.
    if (chosen.size() == 1)
        QueueOneOpened(chosen.front());
    else if (chosen.size() > 1)
        QueueSeveralOpened(chosen);
    RefreshBusyCursor();
}

void CConverterDlg::QueueOneOpened(const QString &pdfPath)
{
    const std::string pdf = ToStd(pdfPath);
    // The open folder is stored before the save question, so it is kept even when saving is
    // cancelled.
    settings::Write(profile::FilePath::LastOpenPath, FolderWithSlash(pdf));
    const int type = job_.Flags().conversionType;
    FileRequest request;
    request.folder = QString::fromStdString(FolderWithSlash(pdf));
    request.initialName = QString::fromStdString(BaseNameOf(pdf));
    request.filter = FilterFor(type);
    request.defaultSuffix = SuffixFor(type);
    // A cancelled save queues nothing; the chosen path goes through StartPageFor before the file
    // is queued.
    if (const auto saveAs = prompts_.saveFile(this, request))
        job_.Append({pdf, app::StartPageFor(ToStd(*saveAs))});
}

void CConverterDlg::QueueSeveralOpened(const QStringList &pdfPaths)
{
    // Cancelling the folder question stores and queues nothing; otherwise the chosen folder
    // becomes the next default.
    const QString stored = QString::fromStdString(settings::Read(profile::htmSaveDefaultDirectory::Path));
    const auto folder = prompts_.folder(this, kSeveralFilesPrompt, stored);
    if (!folder)
        return;
    const std::string outputFolder = ToStd(*folder);
    settings::Write(profile::htmSaveDefaultDirectory::Path, outputFolder);
    settings::Write(profile::FilePath::LastOpenPath, FolderWithSlash(ToStd(pdfPaths.front())));
    for (const QString &path : pdfPaths) {
        const std::string pdf = ToStd(path);
        // Each PDF gets a subfolder named by its base name under the chosen folder: for a folder
        // /out, the output is /out/<base name>/index.htm.
        job_.Append({pdf, WithTrailingSlash(outputFolder) + BaseNameOf(pdf) + "/index.htm"});
    }
}

void CConverterDlg::QueueDropped(const QStringList &paths)
{
    for (const QString &path : paths) {
        const std::string dropped = ToStd(WithoutTrailingSlash(path));
        // A dropped file or folder is queued at once with the output path that StartPageFor gives
        // for it; no question is asked.
        job_.Append({dropped, app::StartPageFor(dropped)});
    }
    RefreshBusyCursor();
}

void CConverterDlg::Preferences()
{
    CPropertySheetWithLogoDlg sheet(prompts_, this);
    sheet.exec();
}

void CConverterDlg::ToggleAlwaysOnTop()
{
    // Topmost() is read back after the change, so the check mark and the stored flag follow the
    // window's actual state.
    SetTopmost(!Topmost());
    alwaysOnTop_->setChecked(Topmost());
    settings::Write(profile::WindowsTopMost::Flag, Topmost() ? 1 : 0);
}

void CConverterDlg::Exit()
{
    // With the default exit_, the process ends here and the call does not return; No leaves
    // everything running.
    if (Ask("Do you want exit?"))
        exit_(0);
}

void CConverterDlg::Help()
{
    // Without a browser, or with one that fails, the user reads why instead
    // of nothing happening.
    // As an address, so that a folder name holding '#' or '?' stays a path.
    const QUrl help = QUrl::fromLocalFile(QString::fromStdString(ExecutableDirectory() + "help.htm"));
    OpenOrExplain(prompts_, this, help.toString(QUrl::FullyEncoded));
}

void CConverterDlg::About()
{
    CAboutDlg about(prompts_, this);
    about.exec();
}

void CConverterDlg::PauseOrResume()
{
    // Pausing disables Stop, so a paused job cannot be stopped until it is resumed;
    // EnablePauseButton resumes it and re-enables Stop if the queue runs dry while paused.
    if (pauseButton_->text() == kPauseText) {
        job_.Pause();
        pauseButton_->setText(kResumeText);
        stopButton_->setEnabled(false);
    } else {
        job_.Resume();
        pauseButton_->setText(kPauseText);
        stopButton_->setEnabled(true);
    }
    RefreshBusyCursor();
}

void CConverterDlg::StopOrClose()
{
    // Any text but kStopText, such as the initial "Close", makes the button ask to exit like the
    // menu command.
    if (stopButton_->text() != kStopText) {
        Exit();
        return;
    }
    if (Ask("Are you sure you want to stop?"))
        job_.Stop();
    RefreshBusyCursor();
}

// ---------------------------------------------------------------------------
// Events

bool CConverterDlg::RunCommandKey(const QKeyEvent &key)
{
    // F1 opens help whatever modifiers are held.
    if (key.key() == Qt::Key_F1) {
        Help();
        return true;
    }
    // Only Control is tested, so extra modifiers still match: Ctrl+Alt+F and Ctrl+Shift+F both
    // open files.
    if (!key.modifiers().testFlag(Qt::ControlModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_D: Preferences(); return true;
    case Qt::Key_F: Open(); return true;
    case Qt::Key_Q: Exit(); return true;
    case Qt::Key_T: ToggleAlwaysOnTop(); return true;
    default: return false;
    }
}

bool CConverterDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Keys that the menu's shortcuts did not take, such as Ctrl+Alt+F, for
    // this window and its controls only, not for the boxes it opens.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this)
        return RunCommandKey(*static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void CConverterDlg::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // KeypadModifier is masked off so that keypad Enter counts; Enter with Shift, Ctrl or Alt goes
    // on to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // With nothing to pause, Enter is the dialog's OK: the window closes
        // without a question and the program ends normally.
        if (pauseButton_->isEnabled())
            pauseButton_->click();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Escape goes through the exit question instead of closing the dialog.
void CConverterDlg::reject() { Exit(); }

void CConverterDlg::closeEvent(QCloseEvent *event)
{
    // A close from the title bar or the system menu is always refused; from here only the exit
    // question can end the program.
    event->ignore();
    Exit();
}

void CConverterDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right click pops up the File menu 2 pixels below the pointer.
        fileMenu_->popup(event->globalPosition().toPoint() + QPoint(0, 2));
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CConverterDlg::mouseMoveEvent(QMouseEvent *event)
{
    RefreshBusyCursor();
    QDialog::mouseMoveEvent(event);
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs are accepted; dropEvent then keeps only the local files among
    // them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CConverterDlg::dropEvent(QDropEvent *event)
{
    QStringList paths;
    // Other URLs are passed over, and a drop with none left queues nothing.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    QueueDropped(paths);
    event->acceptProposedAction();
}

// ---------------------------------------------------------------------------
// The busy cursor

namespace {

std::uint32_t LittleEndian32(const QByteArray &bytes, qsizetype at)
{
    // Reads four bytes at `at`, low byte first. Callers must keep at + 3 inside the array, as
    // FirstCursorFrame's loop does with its at + 8 <= size test.
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The first "icon" chunk inside the "fram" list of an animated cursor: a
// cursor file of its own.
QByteArray FirstCursorFrame(const QByteArray &animated)
{
    // An animated cursor is a RIFF file of form type "ACON"; its chunks start after the 12-byte
    // header.
    if (animated.size() < 12 || !animated.startsWith("RIFF") || animated.mid(8, 4) != "ACON")
        return {};
    qsizetype at = 12;
    bool inFrames = false;
    while (at + 8 <= animated.size()) {
        const QByteArray id = animated.mid(at, 4);
        const qsizetype size = qsizetype(LittleEndian32(animated, at + 4));
        // A LIST chunk of type "fram" is stepped into rather than over: skipping only its id, size
        // and type leaves its first icon chunk as the next one read. At the end of the data mid()
        // returns a shorter array, so the comparison simply fails there.
        if (id == "LIST" && animated.mid(at + 8, 4) == "fram") {
            inFrames = true;
            at += 12;
            continue;
        }
        // mid() stops at the end of the data if the recorded size runs past it.
        if (inFrames && id == "icon")
            return animated.mid(at + 8, size);
        // Chunks are padded to an even length: a chunk of size 5 moves `at` on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

QCursor LoadBusyCursor()
{
    QFile file(QString::fromStdString(ExecutableDirectory() + "Lumora for Vellum.ani"));
    // A missing file, like an unreadable frame below, falls back to the system busy cursor.
    if (!file.open(QIODevice::ReadOnly))
        return QCursor(Qt::BusyCursor);
    const QByteArray frame = FirstCursorFrame(file.readAll());
    QPixmap picture;
    // 14 bytes are the fewest that hold the hot spot read below, at offsets 10 to 13.
    if (frame.size() < 14 || !picture.loadFromData(frame, "ICO"))
        return QCursor(Qt::BusyCursor);
    // A cursor file keeps its hot spot where an icon keeps planes and depth.
    const int hotX = std::uint8_t(frame[10]) | std::uint8_t(frame[11]) << 8;
    // For bytes 0x10 and 0x00 at offsets 12 and 13, hotY is 16.
    const int hotY = std::uint8_t(frame[12]) | std::uint8_t(frame[13]) << 8;
    return QCursor(picture, hotX, hotY);
}

} // namespace lumora::gui
