/*
 * Shows the conversion job's errors, questions and completion notice as Qt dialogs, and turns the
 * job's pipe-separated file filters into Qt's form. Each dialog runs inside OnApplicationThread,
 * so a worker thread may call any method: the work moves to the application thread and the caller
 * blocks until the dialog closes. That blocking is why the lambdas can capture locals by reference
 * and write their answers into them.
 */
#include "app/DialogJobWindow.h"

#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <functional>

namespace lumora::app {

namespace {

// Widgets live on the application's thread: the worker's calls are carried
// over and waited for.
void OnApplicationThread(const std::function<void()> &work)
{
    // A blocking queued call made from the application thread itself would deadlock waiting on its
    // own event loop, so on that thread the work runs directly.
    if (QThread::currentThread() == qApp->thread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

QString ApplicationName()
{
    // The string is built from the view's data and size, so it does not depend on a terminating
    // null.
    return QString::fromUtf8(settings::kApplicationName.data(), qsizetype(settings::kApplicationName.size()));
}

} // namespace

// For example, "Web pages (*.htm)|*.htm|All (*.*)|*.*" keeps pieces 0 and 2 and gives "Web pages
// (*.htm);;All (*.*)"; empty input gives an empty filter.
std::string QtFileFilter(const std::string &pipeSeparatedFilter)
{
    // The pieces alternate between a shown name and its pattern; the shown
    // names already carry their patterns, which is all Qt needs.
    std::string filter;
    std::size_t start = 0;
    for (int piece = 0;; ++piece) {
        const std::size_t bar = pipeSeparatedFilter.find('|', start);
        // With no bar left, the length is npos, so the rest of the string is taken; an empty
        // piece, such as from "||", ends the scan there.
        const std::string text = pipeSeparatedFilter.substr(start, bar == std::string::npos ? bar : bar - start);
        if (text.empty())
            break;
        if (piece % 2 == 0)
            filter += (filter.empty() ? "" : ";;") + text;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return filter;
}

void DialogJobWindow::ShowError(const std::string &message)
{
    OnApplicationThread([&] {
        QMessageBox box(QMessageBox::Warning, ApplicationName(), QString::fromStdString(message), QMessageBox::Ok);
        box.exec();
    });
}

Answer DialogJobWindow::AskOverwrite(const std::string &message)
{
    Answer answer = Answer::Cancel;
    OnApplicationThread([&] {
        QMessageBox box(QMessageBox::Warning, ApplicationName(), QString::fromStdString(message),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const int pressed = box.exec();
        // Any other result, including closing the box without a button, counts as Cancel.
        answer = pressed == QMessageBox::Yes ? Answer::Yes : pressed == QMessageBox::No ? Answer::No : Answer::Cancel;
    });
    return answer;
}

std::optional<std::string> DialogJobWindow::AskSaveAsPath(const SaveAsRequest &request)
{
    std::optional<std::string> chosen;
    OnApplicationThread([&] {
        QFileDialog dialog(nullptr, QString(), QString(), QString::fromStdString(QtFileFilter(request.filter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
        // Only an accepted dialog with a selection sets the path; otherwise the result stays
        // empty.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front().toStdString();
    });
    return chosen;
}

void DialogJobWindow::ShowConversionComplete()
{
    OnApplicationThread([] {
        QMessageBox box(QMessageBox::Warning, "Sitefold software", "Conversion complete!", QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    });
}

void DialogJobWindow::OpenWithShell(const std::string &path)
{
    OnApplicationThread([&] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
}

} // namespace lumora::app
