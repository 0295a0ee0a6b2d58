// The Preferences sheet driven through its real controls.
#include "GuiTestSupport.h"

#include "gui/PropertySheetWithLogoDlg.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace lumora::gui {
namespace {

namespace profile = settings::profile;
namespace config = settings::config;

// These values are the tab indexes. Visit passes them to setCurrentIndex and On passes them to
// Page, so their order must match the sheet's tabs.
enum Tab { kGeneral, kCharPosition, kPasswords, kHtmlOptions, kJpegQuality, kHyperlinks };

// The sheet is built only when a test first touches it. That lets a test write settings first and
// have the sheet load them.
class PreferencesTest : public test::GuiTest {
protected:
    // Fills prompts_ before the sheet is made and keeps it for the fixture's lifetime. Its lambdas
    // capture scripted_ by pointer, so answers a test sets after construction, such as the colour,
    // still take effect.
    CPropertySheetWithLogoDlg &Sheet()
    {
        if (!sheet_) {
            prompts_ = scripted_.Make();
            sheet_ = std::make_unique<CPropertySheetWithLogoDlg>(prompts_);
            sheet_->show();
        }
        return *sheet_;
    }
    // Finds a control by the object name "control" followed by its id, on the page of the given
    // tab. Only General exists after the sheet is shown; other pages must be visited first, or
    // this gives null and records a failure.
    template <typename Control>
    Control *On(Tab tab, int id)
    {
        PreferencePage *page = Sheet().Page(tab);
        EXPECT_NE(page, nullptr) << "tab " << tab << " was never shown";
        return page ? page->findChild<Control *>(QString("control%1").arg(id)) : nullptr;
    }
    // Switches tabs the way a user does. That is also the path on which the sheet can refuse to
    // leave a page whose entry is out of range.
    void Visit(Tab tab) { Sheet().Tabs()->setCurrentIndex(tab); }
    // As a user's click does: toggled, clicked and the page's reaction.
    static void Click(QWidget *control) { static_cast<QAbstractButton *>(control)->click(); }
    void PressOk() { Click(Sheet().OkButton()); }
    // Gives the profile file's raw bytes, so a test can check which sections and keys were written
    // at all, not only their values.
    std::string ProfileText() const
    {
        std::ifstream file(settings::ProfilePath());
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // prompts_ is declared before sheet_, so the sheet is destroyed first, while the prompts it
    // was given still exist.
    Prompts prompts_;
    std::unique_ptr<CPropertySheetWithLogoDlg> sheet_;
};

TEST_F(PreferencesTest, VisitingOnlyGeneralWritesOnlyGeneral)
{
    // Values stored before the sheet exists. They belong to pages that are never visited here, so
    // they must survive OK unchanged.
    settings::Write(profile::CHyperlinks::m_bEnableLinks, 0);
    settings::Write(profile::CPDFPassword::m_szUserPassword, "secret");
    settings::Write(profile::CRasterImage::m_iJPGQuality, 40);

    Sheet();
    // Showing the sheet builds no page but General. The loop covers the five tabs from
    // kCharPosition to kHyperlinks.
    for (int tab = kCharPosition; tab <= kHyperlinks; ++tab)
        EXPECT_EQ(Sheet().Page(tab), nullptr) << "tab " << tab << " built before it was shown";
    On<QSlider>(kGeneral, 1006)->setValue(150);
    // The label follows the slider at once, before OK: 150 shows as "150%".
    EXPECT_EQ(On<QLabel>(kGeneral, 1018)->text(), "150%");
    PressOk();

    EXPECT_EQ(Sheet().result(), QDialog::Accepted);
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 150);
    EXPECT_EQ(settings::Read(profile::CHyperlinks::m_bEnableLinks), 0);
    EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szUserPassword), "secret");
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 40);
    const std::string stored = ProfileText();
    // Sections and keys of unvisited pages are absent from the file altogether, not just left at
    // their old values.
    for (const char *untouched : {"[CHTMLPage]", "[QUILLON]", "m_szOwnerPassword", "m_bGrayscale"})
        EXPECT_EQ(stored.find(untouched), std::string::npos) << untouched << " written:\n" << stored;
    EXPECT_FALSE(test::Exists(settings::UserConfigIniPath()));
}

TEST_F(PreferencesTest, RangeTypeEnablesTheRangeEditsAndOkSavesBoth)
{
    auto *type = On<QComboBox>(kGeneral, 1003);
    auto *from = On<QLineEdit>(kGeneral, 1004);
    auto *to = On<QLineEdit>(kGeneral, 1005);
    // With nothing stored the type is index 0, All, and both range edits are disabled.
    EXPECT_EQ(type->currentText(), "All");
    EXPECT_FALSE(from->isEnabled());
    EXPECT_FALSE(to->isEnabled());

    // Index 1, Selected Pages, enables both edits. OK then saves the type as 1 and the range as 3
    // to 8.
    type->setCurrentIndex(1);
    EXPECT_EQ(type->currentText(), "Selected Pages");
    EXPECT_TRUE(from->isEnabled());
    EXPECT_TRUE(to->isEnabled());
    from->setText("3");
    to->setText("8");
    PressOk();

    EXPECT_EQ(settings::Read(profile::PageRangeType::Type), 1);
    EXPECT_EQ(settings::Read(profile::PageRange::From), 3);
    EXPECT_EQ(settings::Read(profile::PageRange::To), 8);
}

TEST_F(PreferencesTest, ClearingContinuousDisablesRemovePicturesButKeepsAndSavesItsMark)
{
    // The one-page flag is stored as 1, so remove-pictures starts enabled.
    settings::Write(profile::GenerateInOneHTMLPage::Flag, 1);
    settings::Write(profile::m_bRemovePics::Flag, 1);
    auto *continuous = On<QCheckBox>(kGeneral, 1033);
    auto *removePictures = On<QCheckBox>(kGeneral, 1036);
    EXPECT_TRUE(removePictures->isEnabled());

    // Clearing continuous disables remove-pictures but leaves its check. OK still saves that mark
    // as 1, next to the cleared flag saved as 0.
    Click(continuous);
    EXPECT_FALSE(continuous->isChecked());
    EXPECT_FALSE(removePictures->isEnabled());
    EXPECT_TRUE(removePictures->isChecked());
    PressOk();

    EXPECT_EQ(settings::Read(profile::GenerateInOneHTMLPage::Flag), 0);
    EXPECT_EQ(settings::Read(profile::m_bRemovePics::Flag), 1);
}

// control is the edit's id on that tab. message is the exact text the sheet shows for the entry.
struct ValidationCase {
    const char *name;
    Tab tab;
    int control;
    const char *entered;
    const char *message;
};

class PreferencesValidationTest : public PreferencesTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(PreferencesValidationTest, KeepsThePageWithTheRangeMessage)
{
    const ValidationCase &c = GetParam();
    Visit(c.tab);
    On<QLineEdit>(c.tab, c.control)->setText(c.entered);
    // Picks a tab to leave for: Hyperlinks for the General cases, General for all others.
    const Tab elsewhere = c.tab == kGeneral ? kHyperlinks : kGeneral;

    Visit(elsewhere);
    // Leaving is refused: the bad page stays current and exactly one box is shown.
    EXPECT_EQ(Sheet().Tabs()->currentIndex(), c.tab);
    ASSERT_EQ(scripted_.messages.size(), 1u);
    EXPECT_EQ(scripted_.messages[0].text, c.message);
    // The tab the user tried to reach is not built because of the attempt; only General, which
    // exists from the start, is found.
    EXPECT_EQ(Sheet().Page(elsewhere) != nullptr, elsewhere == kGeneral); // never built from a bad page

    // OK with the bad entry shows the same box a second time, keeps the sheet open and writes no
    // profile file.
    PressOk();
    EXPECT_EQ(scripted_.messages.size(), 2u);
    EXPECT_TRUE(Sheet().isVisible());
    EXPECT_FALSE(test::Exists(settings::ProfilePath()));
}

// "0" and "100001" are each one step outside 1 to 100000. "abc" is no integer at all. A spacing of
// 51 is one past 50.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PreferencesValidationTest,
    ::testing::Values(
        ValidationCase{"FromZero", kGeneral, 1004, "0", "Please enter an integer between 1 and 100000."},
        ValidationCase{"ToTooLarge", kGeneral, 1005, "100001", "Please enter an integer between 1 and 100000."},
        ValidationCase{"FromNotANumber", kGeneral, 1004, "abc", "Please enter an integer."},
        ValidationCase{"SpacingTooLarge", kCharPosition, 1004, "51", "Please enter an integer between 0 and 50."}),
    [](const auto &info) { return std::string(info.param.name); });

// A screen of 1280 x 1024 at scale factor 2 has 640 x 512 to offer; all six
// tabs side by side are wider than that.
TEST_F(PreferencesTest, SheetFitsASmallScreenWithScrollingTabs)
{
    const QSize roomy = Sheet().size();
    EXPECT_FALSE(Sheet().Tabs()->usesScrollButtons());
    // Three quarters of the natural width: a sheet 800 wide must fit into 600, which turns on
    // scroll buttons on the tabs.
    const QSize small(roomy.width() * 3 / 4, roomy.height());
    Sheet().FitInto(small);
    EXPECT_TRUE(Sheet().Tabs()->usesScrollButtons());
    EXPECT_LE(Sheet().width(), small.width());
    EXPECT_LE(Sheet().height(), small.height());
    // Showing the sheet again must not widen it back past the limit.
    Sheet().show();
    EXPECT_LE(Sheet().width(), small.width());
}

TEST_F(PreferencesTest, JpegSliderReachesAHundred)
{
    Visit(kJpegQuality);
    auto *quality = On<QSlider>(kJpegQuality, 1007);
    // 75 is shown with nothing stored. End moves the slider to its maximum, so reaching 100 proves
    // the top of the range.
    EXPECT_EQ(quality->value(), 75);
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_End);
    EXPECT_EQ(quality->value(), 100);
    EXPECT_EQ(On<QLabel>(kJpegQuality, 1019)->text(), "100%");
    // Checks box 1042 as well, which OK saves as grayscale 1.
    Click(On<QCheckBox>(kJpegQuality, 1042));
    PressOk();
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_iJPGQuality), 100);
    EXPECT_EQ(settings::Read(profile::CRasterImage::m_bGrayscale), 1);
}

TEST_F(PreferencesTest, OwnTitleLeftEmptyIsSavedEmpty)
{
    settings::Write(profile::CHTMLPage::m_szPageTitle, "Old title");
    Visit(kHtmlOptions);
    auto *title = On<QLineEdit>(kHtmlOptions, 1004);
    // The title edit stays disabled until radio 1038 is chosen, which also unchecks radio 1037.
    EXPECT_FALSE(title->isEnabled());
    Click(On<QRadioButton>(kHtmlOptions, 1038));
    EXPECT_TRUE(title->isEnabled());
    EXPECT_FALSE(On<QRadioButton>(kHtmlOptions, 1037)->isChecked());
    title->clear();
    PressOk();
    EXPECT_EQ(settings::Read(profile::CHTMLPage::m_iPageTitle), 1);
    // The raw read uses the default "none stored", so an empty result shows the key was written
    // with an empty value rather than left out.
    EXPECT_EQ(settings::ReadProfileText("CHTMLPage", "m_szPageTitle", "none stored"), "");
}

TEST_F(PreferencesTest, HomepageAddressFollowsItsCheckBox)
{
    Visit(kHtmlOptions);
    auto *address = On<QLineEdit>(kHtmlOptions, 1043);
    // Shows the address constant when none is stored, and stays disabled until box 1044 is
    // checked.
    EXPECT_EQ(address->text().toStdString(), profile::CHTMLPage::kHomepageURLShownWhenNoneStored);
    EXPECT_FALSE(address->isEnabled());
    Click(On<QCheckBox>(kHtmlOptions, 1044));
    EXPECT_TRUE(address->isEnabled());
    address->setText("https://example.org/home");
    PressOk();
    EXPECT_EQ(settings::Read(profile::CHTMLPage::m_bHomepageURL), 1);
    EXPECT_EQ(settings::Read(profile::CHTMLPage::m_strHomepageURL), "https://example.org/home");
}

TEST_F(PreferencesTest, ColourChooserSetsTheBackground)
{
    Visit(kHtmlOptions);
    auto *select = On<QPushButton>(kHtmlOptions, 1039);
    auto *frame = On<ColourFrame>(kHtmlOptions, 1040);
    // nullopt answers the chooser as cancelled, and the frame keeps its starting white.
    scripted_.colour = std::nullopt; // cancelled: unchanged
    Click(select);
    EXPECT_EQ(frame->Colour(), QColor(255, 255, 255));
    scripted_.colour = QColor(0x12, 0x34, 0x56);
    Click(select);
    EXPECT_EQ(frame->Colour(), QColor(0x12, 0x34, 0x56));
    // The frame's inside shows the colour, its edge does not.
    const QImage shown = frame->grab().toImage();
    EXPECT_EQ(shown.pixelColor(frame->width() / 2, frame->height() / 2), QColor(0x12, 0x34, 0x56));
    EXPECT_NE(shown.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    PressOk();
    // The profile stores the colour as 0xBBGGRR: red 0x12 goes in the lowest byte, green 0x34 in
    // the middle and blue 0x56 in the highest, giving 0x563412.
    EXPECT_EQ(settings::Read(profile::CHTMLPage::m_clBackground), 0x563412);
}

TEST_F(PreferencesTest, EveryPageSavesWhatItShows)
{
    settings::Write(profile::CPDFPassword::m_szOwnerPassword, "owner");
    settings::Write(config::QUILLON::CharSpaces, 12);
    Visit(kCharPosition);
    EXPECT_EQ(On<QLineEdit>(kCharPosition, 1004)->text(), "12");
    // Raises the spacing from 12 to 13. Box 1045 then clears the space check, which is saved as 0.
    Click(On<QWidget>(kCharPosition, 1035)); // up
    Click(On<QCheckBox>(kCharPosition, 1045));
    Visit(kPasswords);
    EXPECT_EQ(On<QLineEdit>(kPasswords, 1005)->text(), "owner");
    // The owner password is shown in plain text. Left unedited, it is saved unchanged beside the
    // new user password.
    EXPECT_EQ(On<QLineEdit>(kPasswords, 1005)->echoMode(), QLineEdit::Normal);
    On<QLineEdit>(kPasswords, 1004)->setText("user");
    Visit(kHyperlinks);
    Click(On<QCheckBox>(kHyperlinks, 1046));
    PressOk();

    EXPECT_EQ(settings::Read(config::QUILLON::CharSpaces), 13);
    // CharSpaces is read from the config store, while CheckSpaces and the others come from the
    // profile.
    EXPECT_EQ(settings::Read(profile::QUILLON::CheckSpaces), 0);
    EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szUserPassword), "user");
    EXPECT_EQ(settings::Read(profile::CPDFPassword::m_szOwnerPassword), "owner");
    EXPECT_EQ(settings::Read(profile::CHyperlinks::m_bEnableLinks), 0);
}

TEST_F(PreferencesTest, CancelWritesNothing)
{
    // Edits are made on three pages, then reject drops them all: no profile file appears, and the
    // zoom still reads its default of 100.
    On<QSlider>(kGeneral, 1006)->setValue(180);
    Visit(kJpegQuality);
    On<QSlider>(kJpegQuality, 1007)->setValue(20);
    Visit(kPasswords);
    On<QLineEdit>(kPasswords, 1004)->setText("typed");
    Sheet().reject();
    EXPECT_FALSE(test::Exists(settings::ProfilePath()));
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 100);
}

TEST_F(PreferencesTest, LogoIsEngravedBesideTheButtons)
{
    EXPECT_EQ(Sheet().windowTitle(), "Preferences");
    EXPECT_EQ(Sheet().LogoText(), "Lumora for Vellum");
    const QRect logo = Sheet().LogoRect();
    // The logo runs from the tabs' left edge to the OK button's left edge and is as tall as the
    // button.
    EXPECT_EQ(logo.left(), Sheet().Tabs()->geometry().left());
    EXPECT_EQ(logo.right() + 1, Sheet().OkButton()->geometry().left());
    EXPECT_EQ(logo.height(), Sheet().OkButton()->height());
    // The text shows in the shadow colour, with lighter pixels beside it.
    const QImage shown = Sheet().grab().toImage();
    const QColor background = Sheet().palette().color(QPalette::Window);
    int textPixels = 0, darkest = 255;
    for (int y = logo.top(); y <= logo.bottom(); ++y)
        for (int x = logo.left(); x <= logo.right(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // Counts logo pixels that differ from the window colour and tracks the darkest one.
            // More than 100 must differ, and the darkest must be within 10 of the palette's Dark
            // lightness.
            textPixels += pixel != background;
            darkest = std::min(darkest, pixel.lightness());
        }
    EXPECT_GT(textPixels, 100);
    EXPECT_LE(darkest, Sheet().palette().color(QPalette::Dark).lightness() + 10);
}

} // namespace
} // namespace lumora::gui
