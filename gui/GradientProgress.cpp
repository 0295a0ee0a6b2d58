/*
 * Paints the progress bar as a row of equal-width solid bands whose colours step from start_ to
 * end_. BandCount, BandEdge and ColourOfBand are used both by paintEvent and by the static
 * BandColour, so asking which colour covers pixel x gives exactly what gets painted there. The
 * setters only store a value and call update(); the drawing itself happens in paintEvent.
 */
#include "gui/GradientProgress.h"

#include "gui/Colours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumora::gui {

namespace {

// Uses one band per unit of the largest channel difference, at least 1, so neighbouring bands
// differ by at most one in each channel. Equal colours give a single band. For example, red 0→255
// with blue 255→0 gives 255 bands.
int BandCount(const QColor &start, const QColor &end)
{
    return std::max({std::abs(end.red() - start.red()), std::abs(end.green() - start.green()),
                     std::abs(end.blue() - start.blue()), 1});
}

int BandComponent(int start, int end, int band, int bands)
{
    // Because floor rounds down, a falling channel steps downward. Band 0 is exactly start, and
    // the last band stops one step short of end: with start 0, end 255 and 255 bands, band 254
    // gives 254.
    return start + int(std::floor(double(band) * (end - start) / bands));
}

QColor ColourOfBand(const QColor &start, const QColor &end, int band, int bands)
{
    return QColor(BandComponent(start.red(), end.red(), band, bands),
                  BandComponent(start.green(), end.green(), band, bands),
                  BandComponent(start.blue(), end.blue(), band, bands));
}

// The left edge of band k of `bands` equal bands across `width` pixels.
int BandEdge(int band, int bands, int width) { return int(std::floor(double(band) * width / bands)); }

} // namespace

// background_ takes the palette's Button colour once, here; later palette changes do not reach it.
CGradientProgress::CGradientProgress(QWidget *parent)
    : QFrame(parent), start_(FromColorRef(0x0000FFFF)), end_(FromColorRef(0x00FF0000)),
      background_(palette().color(QPalette::Button)), text_(FromColorRef(0x00FFFFFF))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Every pixel is painted, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGradientProgress::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
    SetPos(lower);
}

void CGradientProgress::SetPos(int position)
{
    // Setting the same position again asks for no repaint.
    if (position == position_)
        return;
    position_ = position;
    update();
}

void CGradientProgress::SetStartColor(const QColor &colour) { start_ = colour, update(); }
void CGradientProgress::SetEndColor(const QColor &colour) { end_ = colour, update(); }
void CGradientProgress::SetBkColor(const QColor &colour) { background_ = colour, update(); }
void CGradientProgress::SetTextColor(const QColor &colour) { text_ = colour, update(); }
void CGradientProgress::ShowPercent(bool show) { showPercent_ = show, update(); }

QColor CGradientProgress::BandColour(const QColor &start, const QColor &end, int width, int x)
{
    const int bands = BandCount(start, end);
    // First the band is guessed by scaling x; the clamp keeps out-of-range x in the first or last
    // band, and the max avoids dividing by zero. The two loops then correct the guess against
    // BandEdge's own rounding. For example, with width 10 and 3 bands the edges are 0, 3, 6 and
    // 10; x=6 guesses band 1, and edge(2)=6 moves it to band 2.
    int band = std::clamp(int(std::floor(double(x) * bands / std::max(width, 1))), 0, bands - 1);
    while (band > 0 && BandEdge(band, bands, width) > x)
        --band;
    while (band + 1 < bands && BandEdge(band + 1, bands, width) <= x)
        ++band;
    return ColourOfBand(start, end, band, bands);
}

void CGradientProgress::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    // At or beyond either bound the whole bar takes the palette's Button colour, not background_,
    // and no percentage is drawn.
    if (position_ <= lower_ || position_ >= upper_) {
        painter.fillRect(client, palette().color(QPalette::Button));
        return;
    }
    const int width = client.width();
    // For example, position 40 with upper 100 over 200 pixels gives a fill edge of 80.
    const int fillEdge = int(double(position_) / upper_ * width);
    const int bands = BandCount(start_, end_);
    int right = 0;
    // The band that crosses fillEdge is painted whole, so the fill always ends on a band edge at
    // or past fillEdge. right keeps that band's edge for the background and the percentage.
    for (int band = 0; band < bands; ++band) {
        const int left = BandEdge(band, bands, width);
        right = BandEdge(band + 1, bands, width);
        // When there are more bands than pixels, some bands come out zero pixels wide and are
        // skipped.
        if (right > left)
            painter.fillRect(client.left() + left, client.top(), right - left, client.height(),
                             ColourOfBand(start_, end_, band, bands));
        if (right > fillEdge)
            break;
    }
    // WA_OpaquePaintEvent means nothing clears the widget first, so the part to the right of the
    // fill must be painted here.
    if (right < width)
        painter.fillRect(client.left() + right, client.top(), width - right, client.height(), background_);
    if (showPercent_)
        DrawPercent(painter, client, std::min(right, width));
}

void CGradientProgress::DrawPercent(QPainter &painter, const QRect &client, int filledWidth) const
{
    // The text colour reads on the gradient but not on the light part
    // beside it: each part gets the colour that reads on it, so a figure
    // that straddles the edge changes colour where the fill ends.
    const QString percent = QString::asprintf("%.0f%%", double(position_) * 100.0 / upper_);
    // The same centred text is drawn twice over the whole client rect, each time clipped to one
    // part, so the glyphs line up exactly across the fill edge.
    const QRect filled(client.left(), client.top(), filledWidth, client.height());
    const QRect unfilled(client.left() + filledWidth, client.top(), client.width() - filledWidth, client.height());
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(text_);
    painter.drawText(client, Qt::AlignCenter, percent);
    painter.setClipRect(unfilled);
    // The background counts as light when its lightness is above 0.5, and then gets black text.
    painter.setPen(background_.lightnessF() > 0.5 ? Qt::black : Qt::white);
    painter.drawText(client, Qt::AlignCenter, percent);
    painter.restore();
}

} // namespace lumora::gui
