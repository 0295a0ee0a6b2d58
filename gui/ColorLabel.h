#pragma once
// A static text with its own text and background colours, normal or bold,
// an optional sunken edge or border, optional blinking of the text or the
// background every 500 ms, and an optional link that opens its own text.
#include <QColor>
#include <QLabel>
#include <QTimer>

#include <functional>

class QUrl;

namespace lumora::gui {

class CColorLabel : public QLabel {
public:
    explicit CColorLabel(QWidget *parent = nullptr);

    void SetTextColor(const QColor &colour);
    void SetBkColor(const QColor &colour);
    void SetFontBold(bool bold);
    void SetSunken(bool sunken);
    void SetBorder(bool border);
    void FlashText(bool flash);
    void FlashBackground(bool flash);
    // A click opens the label's text with `open`.
    void SetLink(bool link, std::function<bool(const QUrl &)> open = {});
    void SetLinkCursor(const QCursor &cursor);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ApplyColours();
    void Blink();

    QColor text_;
    QColor background_;
    bool flashText_ = false;
    bool flashBackground_ = false;
    bool blinkedOut_ = false;
    QTimer blinkTimer_;
    std::function<bool(const QUrl &)> open_;
};

} // namespace lumora::gui
