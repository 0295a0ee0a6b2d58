#pragma once
// A hyperlink shown as underlined text: link, hover and visited colours, a
// tooltip with the address and a hand cursor. A click opens the target with
// the desktop; when that fails the user hears a beep and reads why.
#include "gui/Prompts.h"

#include <QColor>
#include <QLabel>

namespace lumora::gui {

// How an attempt to open a target ended: above 32 it worked; the codes at
// or below are those of the table of reasons below.
enum HyperlinkResult : int {
    kOutOfResources = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kNoAssociation = 31,
    kOpened = 33,
};

// Opens the target with the desktop and names the reason when that failed.
int OpenHyperlinkTarget(const QString &target, const std::function<bool(const QUrl &)> &openUrl);

// "The specified file was not found." and the other reasons, by code.
QString HyperlinkErrorText(int code);

// Opens the target as a link does: when that failed, a beep and a box over
// owner that says why. True when the target was opened.
bool OpenOrExplain(const Prompts &prompts, QWidget *owner, const QString &target);

class CLinkLabel : public QLabel {
public:
    CLinkLabel(const Prompts &prompts, QWidget *parent = nullptr);

    void SetLink(const QString &text, const QString &target);
    const QString &Target() const { return target_; }
    bool Visited() const { return visited_; }
    bool Hovered() const { return hovered_; }

    // Opens the target as a click does.
    void Follow();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ApplyColour();

    const Prompts &prompts_;
    QString target_;
    bool visited_ = false;
    bool hovered_ = false;
};

} // namespace lumora::gui
