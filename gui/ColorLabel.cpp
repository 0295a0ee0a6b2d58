/*
 * Keeps a text colour and a background colour and rebuilds the palette from them in ApplyColours
 * whenever a colour, a flash flag or the blink phase changes. One 500 ms timer serves both kinds
 * of flashing: it flips a shared blinked-out phase and runs while either flag is set.
 */
#include "gui/ColorLabel.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QUrl>

namespace lumora::gui {

namespace {
constexpr int kBlinkMilliseconds = 500;
}

CColorLabel::CColorLabel(QWidget *parent)
    : QLabel(parent), text_(palette().color(QPalette::WindowText)), background_(palette().color(QPalette::Button))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setAutoFillBackground(true);
    blinkTimer_.setInterval(kBlinkMilliseconds);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] { Blink(); });
    ApplyColours();
}

void CColorLabel::ApplyColours()
{
    QPalette colours = palette();
    // While blinked out, flashing text takes the background colour and a flashing background takes
    // the text colour; with neither flag set the phase changes nothing.
    const bool hidden = blinkedOut_;
    colours.setColor(QPalette::WindowText, hidden && flashText_ ? background_ : text_);
    colours.setColor(QPalette::Window, hidden && flashBackground_ ? text_ : background_);
    setPalette(colours);
}

void CColorLabel::SetTextColor(const QColor &colour) { text_ = colour, ApplyColours(); }
void CColorLabel::SetBkColor(const QColor &colour) { background_ = colour, ApplyColours(); }

void CColorLabel::SetFontBold(bool bold)
{
    QFont bolder = font();
    bolder.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(bolder);
}

void CColorLabel::SetSunken(bool sunken)
{
    setFrameStyle(sunken ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    setLineWidth(1);
}

void CColorLabel::SetBorder(bool border) { setFrameStyle(border ? QFrame::Box | QFrame::Plain : QFrame::NoFrame); }

void CColorLabel::FlashText(bool flash)
{
    flashText_ = flash;
    // The timer stops only when neither flag is left, and resetting the phase afterwards means
    // that switching flashing off leaves the normal colours.
    flash || flashBackground_ ? blinkTimer_.start() : blinkTimer_.stop();
    blinkedOut_ = false;
    ApplyColours();
}

void CColorLabel::FlashBackground(bool flash)
{
    flashBackground_ = flash;
    flash || flashText_ ? blinkTimer_.start() : blinkTimer_.stop();
    blinkedOut_ = false;
    ApplyColours();
}

void CColorLabel::Blink()
{
    blinkedOut_ = !blinkedOut_;
    ApplyColours();
}

void CColorLabel::SetLink(bool link, std::function<bool(const QUrl &)> open)
{
    // Switching the link off drops any function passed in, so later clicks open nothing.
    open_ = link ? std::move(open) : nullptr;
}

void CColorLabel::SetLinkCursor(const QCursor &cursor) { setCursor(cursor); }

void CColorLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The label's own text is the address; fromUserInput turns a bare host or a file path into a
    // URL before `open` gets it.
    if (open_ && event->button() == Qt::LeftButton)
        open_(QUrl::fromUserInput(text()));
    QLabel::mouseReleaseEvent(event);
}

} // namespace lumora::gui
