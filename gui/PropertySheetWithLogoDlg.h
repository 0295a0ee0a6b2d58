#pragma once
// "Preferences": six pages on tabs, OK and Cancel, and the logo text
// engraved beside the buttons. A page is built when its tab is first shown;
// OK writes the pages that were built, Cancel writes nothing.
#include "gui/PreferencePages.h"
#include "gui/Prompts.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <functional>

class QPushButton;
class QTabWidget;

namespace lumora::gui {

class CPropertySheetWithLogoDlg : public QDialog {
public:
    static constexpr int kPageCount = 6;

    CPropertySheetWithLogoDlg(const Prompts &prompts, QWidget *parent = nullptr);

    // The page on tab `index`, or null while it has not been shown.
    PreferencePage *Page(int index) const { return pages_[std::size_t(index)]; }
    QTabWidget *Tabs() const { return tabs_; }
    QPushButton *OkButton() const { return ok_; }
    const QString &LogoText() const { return logoText_; }
    // Where the logo is drawn, in the sheet's coordinates.
    QRect LogoRect() const;

    void accept() override; // OK

    // Keeps the sheet within `room` (the screen's free area): when all six
    // tabs side by side are wider than that, as at a large scale factor, the
    // tab bar scrolls instead.
    void FitInto(const QSize &room);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowPage(int index);
    bool ValidatePage(int index);

    const Prompts &prompts_;
    QTabWidget *tabs_;
    QPushButton *ok_;
    std::array<PreferencePage *, kPageCount> pages_{};
    std::array<std::function<PreferencePage *()>, kPageCount> makePage_;
    int shownPage_ = 0;
    bool returningToPage_ = false;
    QString logoText_ = "Lumora for Vellum";
    QFont logoFont_;
};

} // namespace lumora::gui
