#pragma once
// "About": the icon, the product line, a second line, the web page and the
// support e-mail address as links, and OK.
#include "gui/Prompts.h"

#include <QDialog>

namespace lumora::gui {

class CLinkLabel;

class CAboutDlg : public QDialog {
public:
    CAboutDlg(const Prompts &prompts, QWidget *parent = nullptr);

    CLinkLabel *WebLink() const { return webLink_; }
    CLinkLabel *MailLink() const { return mailLink_; }

private:
    CLinkLabel *webLink_;
    CLinkLabel *mailLink_;
};

} // namespace lumora::gui
