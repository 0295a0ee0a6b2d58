/*
 * Builds the fixed-size about box from dialog units measured on the dialog's own font, so every
 * position and size scales with that font. The two link labels are kept as members for the WebLink
 * and MailLink accessors; the other controls are plain children that the dialog owns.
 */
#include "gui/AboutDlg.h"

#include "gui/DialogUnits.h"
#include "gui/LinkLabel.h"
#include "gui/Pictures.h"
#include "gui/ProductAddresses.h"

#include <QLabel>
#include <QPushButton>

namespace lumora::gui {

CAboutDlg::CAboutDlg(const Prompts &prompts, QWidget *parent)
    : QDialog(parent), webLink_(new CLinkLabel(prompts, this)), mailLink_(new CLinkLabel(prompts, this))
{
    setWindowTitle(kProductLine);
    const DialogUnits units(font());
    setFixedSize(units.Size(292, 71));

    auto *icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(units.Rect(11, 17, 21, 20));

    auto *product = new QLabel(kProductLine, this);
    product->setObjectName("control1031");
    product->setGeometry(units.Rect(40, 10, 180, 8));
    auto *second = new QLabel(kAboutSecondLine, this);
    second->setObjectName("control1047");
    second->setGeometry(units.Rect(40, 22, 180, 8));

    webLink_->setObjectName("control1020");
    webLink_->SetLink(kProductWebAddress, kProductWebAddress);
    webLink_->move(units.X(40), units.Y(36));
    // The mail link shows the address without its "mailto:" prefix but still opens the full
    // address, so its visible text and its target differ.
    const QString mail = QString(kSupportEmailAddress).remove("mailto:");
    mailLink_->setObjectName("control1021");
    mailLink_->SetLink(mail, kSupportEmailAddress);
    mailLink_->move(units.X(40), units.Y(50));

    auto *ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setGeometry(units.Rect(235, 7, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace lumora::gui
