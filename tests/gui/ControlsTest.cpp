// The custom controls: the gradient bar's bands, the link labels and the
// About box that carries them.
#include "GuiTestSupport.h"

#include "gui/AboutDlg.h"
#include "gui/Colours.h"
#include "gui/GradientProgress.h"
#include "gui/LinkLabel.h"
#include "gui/ProductAddresses.h"
#include "gui/Prompts.h"
#include "gui/UsageDialog.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace lumora::gui {
namespace {

// The gradient tests take their expected colours from this pair: a band x columns along is (255 -
// x, 255 - x, x) in a 255-column client area.
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);

// Paints a fresh bar for each position. It records the client rectangle and the button colour of
// that bar so that At() and the empty-part checks use the same geometry and palette.
class GradientProgressTest : public test::GuiTest {
protected:
    // A bar whose client area is 255 pixels wide: one band per pixel.
    QImage Painted(int position, bool percent = false)
    {
        CGradientProgress bar;
        // The frame is added on both sides so that contentsRect() comes out exactly 255 columns
        // wide. With that width the band index equals the column, and the expected colours can be
        // read straight off the column.
        bar.resize(255 + 2 * bar.frameWidth(), 16);
        bar.SetRange(0, 100);
        bar.ShowPercent(percent);
        bar.SetPos(position);
        client_ = bar.contentsRect();
        buttonFace_ = bar.palette().color(QPalette::Button);
        return bar.grab().toImage();
    }
    // Samples the bottom row of the client area, where any percentage figure in the middle of the
    // bar does not reach the sampled colour.
    QColor At(const QImage &image, int x) const { return image.pixelColor(client_.left() + x, client_.bottom()); }

    QRect client_;
    QColor buttonFace_;
};

TEST_F(GradientProgressTest, BandsRunFromYellowToBlueUpToTheFillEdge)
{
    const QImage half = Painted(50);
    EXPECT_EQ(At(half, 0), kYellow);
    // Column 100 is 100 steps from yellow: red and green are 255 - 100 = 155, and blue is 100.
    EXPECT_EQ(At(half, 100), QColor(155, 155, 100));
    // The fill edge is 127 (50 / 100 of 255); its band is the last painted.
    EXPECT_EQ(At(half, 127), QColor(128, 128, 127));
    // Column 128 is the first one past the fill edge, so it must show the plain button face.
    EXPECT_EQ(At(half, 128), buttonFace_);
    EXPECT_EQ(At(half, 254), buttonFace_);

    // The colour at a point does not depend on the position.
    const QImage almost = Painted(99);
    EXPECT_EQ(At(almost, 100), QColor(155, 155, 100));
    // At position 99 the fill edge is 99 * 255 / 100 = 252 (252.45 taken down). Column 251 is
    // therefore still painted, with 255 - 251 = 4 in red and green.
    EXPECT_EQ(At(almost, 251), QColor(4, 4, 251));
}

TEST_F(GradientProgressTest, BoundsLookEmptyAndCarryNoText)
{
    // 0 and 100 are the range bounds, while 120 and -5 lie outside the range. Even 100, which
    // could fill the bar, must show the button face with the percentage switched on. Columns 0,
    // 127 and 254 are checked so that the left end, the middle and the right end are all covered.
    for (int position : {0, 100, 120, -5}) {
        const QImage empty = Painted(position, true);
        for (int x : {0, 127, 254})
            EXPECT_EQ(At(empty, x), buttonFace_) << "position " << position << " x " << x;
    }
}

TEST_F(GradientProgressTest, PercentageIsDrawnInWhite)
{
    // Position 60 puts the fill edge at 153, so columns 100 to 154 lie almost wholly on the fill.
    // A pixel counts as white when its weakest channel is above 200, and more than five such
    // pixels show that a light figure was drawn there.
    const QImage shown = Painted(60, true);
    int white = 0;
    for (int y = client_.top(); y <= client_.bottom(); ++y)
        for (int x = client_.left() + 100; x < client_.left() + 155; ++x)
            white += std::min({shown.pixelColor(x, y).red(), shown.pixelColor(x, y).green(),
                               shown.pixelColor(x, y).blue()}) > 200;
    EXPECT_GT(white, 5);
}

// The light part beside the fill carries the figure in a dark colour: at a
// low position all of it, at the middle the half right of the fill edge.
TEST_F(GradientProgressTest, PercentageReadsOnTheUnfilledPart)
{
    for (int position : {5, 17, 22, 50}) {
        const QImage shown = Painted(position, true);
        // For positions 5, 17, 22 and 50 the fill edge is 12, 43, 56 and 127. Only for 50 does the
        // scan start right of the middle, at column 128; for the others it starts at column 100.
        const int fillEdge = position * 255 / 100;
        int dark = 0;
        for (int y = client_.top(); y <= client_.bottom(); ++y)
            for (int x = std::max(100, fillEdge + 1); x < 155; ++x)
                dark += shown.pixelColor(client_.left() + x, y).lightness() < 100;
        EXPECT_GT(dark, 5) << "position " << position;
    }
}

TEST_F(GradientProgressTest, BandColourOfWiderBars)
{
    // BandColour takes the two end colours, the number of bands and the band index. With 510 bands
    // each colour step spans two bands.
    EXPECT_EQ(CGradientProgress::BandColour(kYellow, kBlue, 510, 0), kYellow);
    // Index 3 of 510 is 1.5 steps from yellow; the expected (254, 254, 1) has that half step
    // dropped.
    EXPECT_EQ(CGradientProgress::BandColour(kYellow, kBlue, 510, 3), QColor(254, 254, 1));
    // Index 509 is 254.5 steps along, and it is likewise expected as 254 steps: (1, 1, 254).
    EXPECT_EQ(CGradientProgress::BandColour(kYellow, kBlue, 510, 509), QColor(1, 1, 254));
    // Grey to grey: one band of a colour.
    EXPECT_EQ(CGradientProgress::BandColour(Qt::gray, Qt::gray, 100, 50), QColor(Qt::gray));
}

TEST(GradientProgressRange, SettingTheRangePutsThePositionAtTheLowerBound)
{
    test::TheApplication();
    CGradientProgress bar;
    bar.SetPos(40);
    // SetRange discards the earlier position 40 and puts the position on the new lower bound.
    // StepIt then adds the step: 10 + 15 = 25.
    bar.SetRange(10, 90);
    EXPECT_EQ(bar.GetPos(), 10);
    bar.SetStep(15);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 25);
}

// ---------------------------------------------------------------------------
// Links

struct LinkFailure {
    const char *name;
    // The expected result code of OpenHyperlinkTarget. The test treats any value above 32 as a
    // successful open and any value from 32 down as a failure.
    const char *target; // "<dir>" is the test's folder
    bool desktopOpens;
    int code;
    // The expected text after the fixed "Unable to open hyperlink:" prefix. It is empty for the
    // case that opens.
    const char *reason;
};

class LinkFailureTest : public test::GuiTest, public ::testing::WithParamInterface<LinkFailure> {};

TEST_P(LinkFailureTest, BeepsAndSaysWhy)
{
    const LinkFailure &c = GetParam();
    QString target = c.target;
    // environment_.File("") gives the test folder's path with the file name left empty, so
    // "<dir>missing.htm" becomes a path inside that folder.
    target.replace("<dir>", QString::fromStdString(environment_.File("")));
    // Sets what the scripted desktop opener reports, so the same target can be made to succeed or
    // fail without a real browser or mail program.
    scripted_.openSucceeds = c.desktopOpens;
    const Prompts prompts = scripted_.Make();
    EXPECT_EQ(OpenHyperlinkTarget(target, prompts.openUrl), c.code);

    // The label is built from the same scripted prompts, so its beeps and boxes land in scripted_
    // where the checks below read them.
    CLinkLabel link(prompts);
    link.SetLink("the link", target);
    EXPECT_EQ(link.toolTip(), target);
    // Follow() goes through the same opening path as the direct call above. Its outcome decides
    // whether the label turns visited or beeps and shows the warning.
    link.Follow();
    if (c.code > 32) {
        EXPECT_TRUE(link.Visited());
        EXPECT_EQ(scripted_.beeps, 0);
        EXPECT_TRUE(scripted_.messages.empty());
        return;
    }
    EXPECT_FALSE(link.Visited());
    EXPECT_EQ(scripted_.beeps, 1);
    ASSERT_EQ(scripted_.messages.size(), 1u);
    EXPECT_EQ(scripted_.messages[0].text, QString("Unable to open hyperlink:\n\n") + c.reason);
    EXPECT_EQ(scripted_.messages[0].icon, QMessageBox::Warning);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LinkFailureTest,
    ::testing::Values(LinkFailure{"Opened", "https://www.example.com/", true, kOpened, ""},
                      LinkFailure{"NoProgramForTheAddress", "mailto:someone@example.com", false, kNoAssociation,
                                  "There is no application associated\nwith the given filename extension."},
                      LinkFailure{"MissingFile", "<dir>missing.htm", false, kFileNotFound,
                                  "The specified file was not found."},
                      LinkFailure{"MissingFolder", "<dir>no/such/folder/page.htm", false, kPathNotFound,
                                  "The specified path was not found."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HyperlinkErrorText, NamesEveryCodeAndTheUnknownOnes)
{
    // A code without its own text falls back to a message that carries the number, as the 99 case
    // shows.
    EXPECT_EQ(HyperlinkErrorText(26), "A sharing violation occurred. ");
    EXPECT_EQ(HyperlinkErrorText(0), "The operating system is out\nof memory or resources.");
    EXPECT_EQ(HyperlinkErrorText(5), "The operating system denied\naccess to the specified file.");
    EXPECT_EQ(HyperlinkErrorText(99), "Unknown Error (99) occurred.");
}

TEST_F(LinkFailureTest, HoverAndVisitedColours)
{
    const Prompts prompts = scripted_.Make();
    CLinkLabel link(prompts);
    link.SetLink("site", "https://www.example.com/");
    // The unvisited colour is a fixed colour reference, not a palette role. The visited colour
    // checked at the end is another one, so the two states can be told apart.
    EXPECT_EQ(link.palette().color(QPalette::WindowText), FromColorRef(0x00EE0000));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link.font().underline());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&link, &enter);
    // While hovered, the text takes the palette's Highlight colour.
    EXPECT_EQ(link.palette().color(QPalette::WindowText), link.palette().color(QPalette::Highlight));
    QEvent leave(QEvent::Leave);
    // Leaving first restores the normal colour, so the final check sees the visited colour and not
    // the hover one.
    QCoreApplication::sendEvent(&link, &leave);
    link.Follow();
    EXPECT_EQ(link.palette().color(QPalette::WindowText), FromColorRef(0x008B1A55));
}

TEST_F(LinkFailureTest, AboutBoxCarriesTheProductAndBothLinks)
{
    const Prompts prompts = scripted_.Make();
    CAboutDlg about(prompts);
    EXPECT_EQ(about.windowTitle(), "Lumora for Vellum v2.0");
    EXPECT_EQ(about.WebLink()->Target(), kProductWebAddress);
    EXPECT_EQ(about.MailLink()->Target(), kSupportEmailAddress);
    // The click lands at (2, 2), inside the label. It must reach the scripted opener once, with
    // the mail address turned into a URL.
    QTest::mouseClick(about.MailLink(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(scripted_.opened.size(), 1u);
    EXPECT_EQ(scripted_.opened[0], QUrl(kSupportEmailAddress));
}

// A box narrower than its caption has it cut short by the window manager.
TEST(MessageBoxCaption, BoxIsWideEnoughForItsCaption)
{
    for (const QString &caption : {QString("Lumora PDF to HTML Converter"), QString("Sitefold software")}) {
        QMessageBox box(QMessageBox::Warning, caption, "Conversion complete!", QMessageBox::Ok);
        // WidenForCaption runs before show(), so the width it sets is the one the shown box has.
        WidenForCaption(box);
        box.show();
        QFont bold = box.font();
        bold.setBold(true);
        // The box must be wider than the caption set in bold, plus a margin of five line heights
        // of that bold font.
        EXPECT_GT(box.width(), QFontMetrics(bold).horizontalAdvance(caption) + 5 * QFontMetrics(bold).height())
            << caption.toStdString();
    }
}

// The usage dialog shows its long lines whole, unless the screen is too
// narrow for them; it never grows past the screen.
TEST(UsageDialog, ShowsEveryLineWholeWithinTheScreen)
{
    CUsageDlg usage;
    usage.show();
    // The short wait lets the shown dialog settle its size before the scroll bars and geometry are
    // read.
    QTest::qWait(20);
    const auto *text = usage.findChild<QPlainTextEdit *>("usageText");
    ASSERT_NE(text, nullptr);
    const QSize screen = usage.screen()->availableGeometry().size();
    // Either no line needs horizontal scrolling, or the dialog has grown to at least nine tenths
    // of the screen width. On a 1920-pixel screen that is 1920 * 9 / 10 - 1 = 1727 pixels; the -1
    // allows for rounding.
    EXPECT_TRUE(text->horizontalScrollBar()->maximum() == 0 || usage.width() >= screen.width() * 9 / 10 - 1)
        << usage.width() << " of " << screen.width();
    // All lines must fit vertically, so the vertical scroll bar has nothing to scroll.
    EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(usage.width(), screen.width());
    EXPECT_LE(usage.height(), screen.height());
}

} // namespace
} // namespace lumora::gui
