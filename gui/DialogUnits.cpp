#include "gui/DialogUnits.h"

#include <QFontMetrics>

namespace lumora::gui {

DialogUnits::DialogUnits(const QFont &font)
{
    // The average width is taken over the 52 letters, rounded, the way
    // dialog templates have always measured it.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
}

} // namespace lumora::gui
