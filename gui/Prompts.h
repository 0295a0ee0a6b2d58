#pragma once
// The boxes and common dialogs the windows show, behind one set of
// functions: the program uses the desktop's own, a test answers them itself
// so that nothing is ever left waiting for a person.
#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QWidget;
class QUrl;

namespace lumora::gui {

struct MessageRequest {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    bool topmost = false;
};

struct FileRequest {
    QString caption;
    QString folder;      // where the dialog starts
    QString initialName; // save only
    QString filter;      // "Name (*.X)|*.X|All Files (*.*)|*.*||"
    QString defaultSuffix;
    bool confirmOverwrite = false;
};

struct Prompts {
    std::function<QMessageBox::StandardButton(QWidget *owner, const MessageRequest &)> message;
    // The chosen files, empty when cancelled.
    std::function<QStringList(QWidget *owner, const FileRequest &)> openFiles;
    std::function<std::optional<QString>(QWidget *owner, const FileRequest &)> saveFile;
    std::function<std::optional<QString>(QWidget *owner, const QString &prompt, const QString &folder)> folder;
    std::function<std::optional<QColor>(QWidget *owner, const QColor &initial)> colour;
    // Opens a file or an address with the desktop; false when that failed.
    std::function<bool(const QUrl &)> openUrl;
    std::function<void()> beep;
};

// The desktop's boxes and dialogs.
Prompts StandardPrompts();

// Widens the box so that its whole caption fits in its title bar, which a
// window manager cuts short on a box narrower than the caption.
void WidenForCaption(QMessageBox &box);

// The framework's standard box: the application name as caption.
QString ApplicationName();

// "Name (*.X)|*.X|All Files (*.*)|*.*||" as Qt's "Name (*.X *.x);;All Files (*.*)".
std::string QtFileFilter(const std::string &pipeSeparatedFilter);

} // namespace lumora::gui
