#pragma once
// Dialogs are laid out in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace lumora::gui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);

    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const { return {X(x), Y(y), X(width), Y(height)}; }

private:
    int baseX_;
    int baseY_;
};

} // namespace lumora::gui
