/*
 * Builds the preferences dialog: six tabs whose empty holder widgets are made up front, and whose
 * pages are made by factories only when a tab is first shown. Leaving a tab validates its page and
 * steps back on failure. OK validates every built page in tab order before saving them, so a page
 * never shown is neither checked nor saved. The sheet is sized to its first page and bounded to
 * the screen, and paintEvent engraves the logo text left of the OK button.
 */
#include "gui/PropertySheetWithLogoDlg.h"

#include "gui/DialogUnits.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumora::gui {

namespace {

// The logo's font is asked for by its cell height, 24 pixels from the top
// of the tallest letter to the bottom of the deepest.
QFont LogoFont()
{
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setItalic(true);
    constexpr int kCellHeight = 24;
    // Measuring at a large reference size and scaling keeps rounding small: if the cell at 100
    // pixels is 115 high, 2400 / 115 = 20.87 truncates to a pixel size of 20. The max keeps the
    // size at least 1.
    font.setPixelSize(100);
    const qreal cellAtHundred = QFontMetricsF(font).height();
    font.setPixelSize(std::max(1, int(kCellHeight * 100 / cellAtHundred)));
    return font;
}

} // namespace

CPropertySheetWithLogoDlg::CPropertySheetWithLogoDlg(const Prompts &prompts, QWidget *parent)
    : QDialog(parent), prompts_(prompts), tabs_(new QTabWidget(this)), ok_(new QPushButton("OK", this)),
      logoFont_(LogoFont())
{
    setWindowTitle("Preferences");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // All six tabs in view, without scrolling, where the screen has room.
    tabs_->setUsesScrollButtons(false);
    // Factories in tab order: index i builds the page for the i-th title in the loop below, so
    // both lists must stay in step.
    makePage_ = {[] { return new COptionsDlg; },  [] { return new CCharPositionPage; },
                 [] { return new CPDFPassword; }, [this] { return new CHTMLPage(prompts_); },
                 [] { return new CRasterImage; }, [] { return new CHyperlinks; }};
    const DialogUnits units(font());
    for (const char *tab :
         {"General", "Character Position", "PDF Passwords", "HTML Options", "JPEG Quality", "Hyperlinks"}) {
        auto *holder = new QWidget;
        // Each holder reserves the same minimum size, so pages built later do not resize the
        // sheet.
        holder->setMinimumSize(units.Size(227, 200));
        new QVBoxLayout(holder);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(holder, tab);
    }

    auto *cancel = new QPushButton("Cancel", this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    // The first page is built before FitInto, so that its size hint counts in the sheet's.
    ShowPage(0);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        FitInto(screen->availableGeometry().size());
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // setCurrentIndex below emits currentChanged again, and this flag keeps that nested call
        // from validating or building anything.
        if (returningToPage_)
            return;
        // Leaving a page checks it; a failed check keeps the user there.
        if (!ValidatePage(shownPage_)) {
            returningToPage_ = true;
            tabs_->setCurrentIndex(shownPage_);
            returningToPage_ = false;
            return;
        }
        ShowPage(index);
    });
}

void CPropertySheetWithLogoDlg::ShowPage(int index)
{
    shownPage_ = index;
    if (pages_[std::size_t(index)])
        return;
    PreferencePage *page = makePage_[std::size_t(index)]();
    pages_[std::size_t(index)] = page;
    tabs_->widget(index)->layout()->addWidget(page);
}

bool CPropertySheetWithLogoDlg::ValidatePage(int index)
{
    PreferencePage *page = pages_[std::size_t(index)];
    // A page that was never built has nothing to check and passes.
    if (!page)
        return true;
    const auto failure = page->Validate();
    if (!failure)
        return true;
    prompts_.message(this, {ApplicationName(), failure->message, QMessageBox::Warning});
    if (failure->control)
        failure->control->setFocus();
    return false;
}

void CPropertySheetWithLogoDlg::accept()
{
    // The first failing page wins. Its tab is shown with the guard set, so shownPage_ is set here
    // because the guarded handler skips ShowPage.
    for (int index = 0; index < kPageCount; ++index) {
        if (!ValidatePage(index)) {
            returningToPage_ = true;
            tabs_->setCurrentIndex(index);
            shownPage_ = index;
            returningToPage_ = false;
            return;
        }
    }
    // Reached only when every built page passed.
    for (const PreferencePage *page : pages_)
        if (page)
            page->Save();
    QDialog::accept();
}

void CPropertySheetWithLogoDlg::FitInto(const QSize &room)
{
    // The window manager's frame comes on top of the sheet's own size.
    const QSize inside = room * 19 / 20;
    // Example: a free area of 1920 by 1080 gives 1824 by 1026. Scroll buttons let the tab bar be
    // narrower than its tabs, and the layout is activated again so that the next sizeHint reflects
    // that.
    if (sizeHint().width() > inside.width()) {
        tabs_->setUsesScrollButtons(true);
        tabs_->updateGeometry();
        layout()->activate();
    }
    resize(sizeHint().boundedTo(inside));
}

QRect CPropertySheetWithLogoDlg::LogoRect() const
{
    const QRect tabs = tabs_->geometry();
    const QRect ok = ok_->geometry();
    // From the tab widget's left edge to the pixel just left of OK, as tall as the button.
    return QRect(QPoint(tabs.left(), ok.top()), QPoint(ok.left() - 1, ok.bottom()));
}

void CPropertySheetWithLogoDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (logoText_.isEmpty())
        return;
    // Engraved: the highlight one pixel right and down, the shadow on top.
    QPainter painter(this);
    painter.setFont(logoFont_);
    const QRect logo = LogoRect();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(logo.translated(1, 1), flags, logoText_);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(logo, flags, logoText_);
}

} // namespace lumora::gui
