#pragma once
// "Command line usage": the usage text in a read-only box with an OK button.
#include <QDialog>

namespace lumora::gui {

class CUsageDlg : public QDialog {
public:
    explicit CUsageDlg(QWidget *parent = nullptr);
};

} // namespace lumora::gui
