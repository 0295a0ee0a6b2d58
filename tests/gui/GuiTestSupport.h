#pragma once
// Real widgets on the offscreen platform, with every box and dialog answered
// by the test itself.
#include "app/AppTestEnvironment.h"
#include "app/ConversionJob.h"
#include "gui/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace lumora::test {

// The one application object of the test process, made by its main.
inline QApplication &TheApplication() { return *qApp; }

// Lets the window thread run until the condition holds; false after the limit.
inline bool WaitUntil(const std::function<bool()> &condition, int milliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Answers for every box and dialog, and a record of what was shown.
struct ScriptedPrompts {
    std::vector<gui::MessageRequest> messages;
    // Questions are answered Yes, everything else OK, unless set.
    std::function<QMessageBox::StandardButton(const gui::MessageRequest &)> answer;
    QStringList filesToOpen;
    std::optional<QString> saveAs;
    std::optional<QString> folder;
    std::optional<QColor> colour;
    bool openSucceeds = true;
    std::vector<QUrl> opened;
    std::vector<gui::FileRequest> fileRequests;
    int beeps = 0;

    bool Shown(const QString &text) const
    {
        for (const gui::MessageRequest &message : messages)
            if (message.text == text)
                return true;
        return false;
    }

    gui::Prompts Make()
    {
        gui::Prompts prompts;
        prompts.message = [this](QWidget *, const gui::MessageRequest &request) {
            messages.push_back(request);
            if (answer)
                return answer(request);
            return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        };
        prompts.openFiles = [this](QWidget *, const gui::FileRequest &request) {
            fileRequests.push_back(request);
            return filesToOpen;
        };
        prompts.saveFile = [this](QWidget *, const gui::FileRequest &request) {
            fileRequests.push_back(request);
            return saveAs;
        };
        prompts.folder = [this](QWidget *, const QString &, const QString &) { return folder; };
        prompts.colour = [this](QWidget *, const QColor &) { return colour; };
        prompts.openUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return openSucceeds;
        };
        prompts.beep = [this] { ++beeps; };
        return prompts;
    }
};

class GuiTest : public ::testing::Test {
protected:
    GuiTest() { TheApplication(); }

    AppEnvironment environment_;
    ScriptedPrompts scripted_;
};

} // namespace lumora::test
