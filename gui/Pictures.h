#pragma once
// The program's own pictures, drawn rather than shipped: the application
// icon and the picture beside the Info box.
#include <QIcon>
#include <QPixmap>

namespace lumora::gui {

// A page with a folded corner turning into a small web page.
QIcon ApplicationIcon();

// The picture to the right of the Info box, `size` pixels.
QPixmap InfoPicture(const QSize &size);

} // namespace lumora::gui
