#include "gui/UsageDialog.h"

#include "app/CommandLine.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumora::gui {

namespace {

// Room for every line of the text, whole, as the box lays it out: the
// widest line, the height of all lines, the box's frame and margins and a
// scroll bar's breadth, which the box needs only when the screen is too
// small.
QSize WholeTextSize(const QPlainTextEdit &box)
{
    const QFontMetrics metrics(box.font());
    const QTextDocument &document = *box.document();
    int widest = 0;
    qreal height = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        widest = std::max(widest, metrics.horizontalAdvance(block.text()));
        height += document.documentLayout()->blockBoundingRect(block).height();
    }
    const int margins = 2 * (box.frameWidth() + int(document.documentMargin())) + metrics.averageCharWidth();
    const int scrollBar = box.verticalScrollBar()->sizeHint().width();
    return {widest + margins + scrollBar, int(std::ceil(height)) + margins + scrollBar};
}

} // namespace

CUsageDlg::CUsageDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Command line usage");
    QFont font("Courier", 10);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);

    const QString text = QString::fromStdString(app::UsageText()).remove('\r').trimmed();
    auto *usage = new QPlainTextEdit(this); // owned by the dialog
    usage->setObjectName("usageText");
    usage->setReadOnly(true);
    usage->setLineWrapMode(QPlainTextEdit::NoWrap);
    usage->setPlainText(text);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(usage);
    layout->addWidget(buttons);

    // The whole text without scrolling where the screen has room for it.
    usage->setMinimumSize(WholeTextSize(*usage));
    QSize size = sizeHint();
    usage->setMinimumSize(0, 0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

} // namespace lumora::gui
