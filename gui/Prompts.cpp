#include "gui/Prompts.h"

#include "settings/SettingsStore.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace lumora::gui {

namespace {

QMessageBox::StandardButton ShowMessage(QWidget *owner, const MessageRequest &request)
{
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    WidenForCaption(box);
    if (request.topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return QMessageBox::StandardButton(box.exec());
}

QString QtFilter(const QString &filter) { return QString::fromStdString(QtFileFilter(filter.toStdString())); }

QStringList OpenFiles(QWidget *owner, const FileRequest &request)
{
    QFileDialog dialog(owner, request.caption, request.folder, QtFilter(request.filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(request.defaultSuffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

std::optional<QString> SaveFile(QWidget *owner, const FileRequest &request)
{
    QFileDialog dialog(owner, request.caption, request.folder, QtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> ChooseFolder(QWidget *owner, const QString &prompt, const QString &folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, prompt, folder);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QColor> ChooseColour(QWidget *owner, const QColor &initial)
{
    // Custom colours are not kept from one use to the next.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    const QColor chosen = QColorDialog::getColor(initial, owner);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

// xdg-open's exit codes for a target it could not open, as the reasons a
// link names.
QString LaunchFailureText(int exitCode)
{
    switch (exitCode) {
    case 2: return "The specified file was not found.";
    case 3: return "There is no application associated\nwith the given filename extension.";
    default: return "The program that opens it reported a failure.";
    }
}

// Opens the target with xdg-open where there is one, so that a browser or
// viewer that fails is noticed: xdg-open ends with a failure code then,
// which Qt's own launcher never looks at. The launcher belongs to the
// application; at the end of the program it ends xdg-open only, never the
// browser that xdg-open started.
bool OpenWithDesktop(const QUrl &url)
{
    const QString launcherPath = QStandardPaths::findExecutable("xdg-open");
    if (launcherPath.isEmpty())
        return QDesktopServices::openUrl(url);
    auto *launcher = new QProcess(qApp);
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(launcher, &QProcess::finished, launcher, [launcher](int exitCode, QProcess::ExitStatus status) {
        launcher->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        QApplication::beep();
        ShowMessage(QApplication::activeWindow(),
                    {ApplicationName(), "Unable to open hyperlink:\n\n" + LaunchFailureText(exitCode)});
    });
    launcher->start(launcherPath, {url.toString()});
    if (launcher->waitForStarted())
        return true;
    launcher->deleteLater();
    return false;
}

} // namespace

Prompts StandardPrompts()
{
    return {
        ShowMessage, OpenFiles, SaveFile, ChooseFolder, ChooseColour, OpenWithDesktop, [] { QApplication::beep(); }};
}

void WidenForCaption(QMessageBox &box)
{
    // The title bar's font is the window manager's; a bold face of the box's
    // own size stands in for it. Beside the caption the title bar holds the
    // window's icon and up to three buttons, each about a line high, and
    // their gaps.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int wanted = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || box.sizeHint().width() >= wanted)
        return;
    // A box lays itself out anew when shown, so the width is asked of its
    // layout rather than set; the layout owns the spacer.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QString ApplicationName()
{
    return QString::fromUtf8(settings::kApplicationName.data(), qsizetype(settings::kApplicationName.size()));
}

std::string QtFileFilter(const std::string &pipeSeparatedFilter)
{
    // The pieces alternate between a shown name and its pattern; the shown
    // names carry their patterns, which is all Qt needs. Names on this file
    // system differ by case, so an upper-case pattern gets its lower-case
    // twin: "*.PDF" finds report.pdf as the file dialogs elsewhere do.
    std::string filter;
    std::size_t start = 0;
    for (int piece = 0;; ++piece) {
        const std::size_t bar = pipeSeparatedFilter.find('|', start);
        std::string text = pipeSeparatedFilter.substr(start, bar == std::string::npos ? bar : bar - start);
        if (text.empty())
            break;
        if (piece % 2 == 0) {
            const std::size_t open = text.rfind('('), close = text.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open) {
                const QString patterns = QString::fromStdString(text.substr(open + 1, close - open - 1));
                const QString lower = patterns.toLower();
                if (lower != patterns)
                    text.insert(close, " " + lower.toStdString());
            }
            filter += (filter.empty() ? "" : ";;") + text;
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return filter;
}

} // namespace lumora::gui
