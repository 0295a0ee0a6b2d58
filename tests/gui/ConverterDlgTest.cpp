// The main window driven through its real controls, with a real worker.
#include "GuiTestSupport.h"

#include "app/JobMessages.h"
#include "app/RunGuards.h"
#include "gui/ConverterDlg.h"
#include "gui/GradientProgress.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace lumora::gui {
namespace {

namespace profile = settings::profile;
using app::InfoText;
using app::JobEntry;

class ConverterDlgTest : public test::GuiTest {
protected:
    // The window is created on first use. A test can therefore set scripted_ answers and settings
    // before it exists, and after window_.reset() the next call builds a fresh window.
    CConverterDlg &Window()
    {
        if (!window_) {
            prompts_ = scripted_.Make();
            window_ = std::make_unique<CConverterDlg>(prompts_);
            // Each exit the window requests is recorded here. Tests can then check whether exit
            // was asked for, and with which code, while the window stays usable.
            window_->SetExitFunction([this](int code) { exitCodes_.push_back(code); });
        }
        return *window_;
    }
    // Starts the worker and handles the given command line, as start-up does.
    bool Initialise(std::vector<std::string> options = {})
    {
        // "lumora" is inserted at the front as the program name, so ParseCommandLine sees the
        // given options after it, as on a real command line.
        options.insert(options.begin(), "lumora");
        const bool initialised = Window().Initialise(app::ParseCommandLine(options));
        Window().show();
        return initialised;
    }
    QAction *FileCommand(const QString &text)
    {
        // The match is on the full action text, including the "&" mnemonic marker, so callers pass
        // texts such as "&Exit".
        for (QAction *action : Window().FileMenu()->actions())
            if (action->text() == text)
                return action;
        // A missing command records a non-fatal failure and yields nullptr.
        ADD_FAILURE() << "no File command " << text.toStdString();
        return nullptr;
    }
    void Drop(const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint middle = Window().rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window(), &enter);
        // The drop is sent only after the window accepts the drag enter. If it does not, this
        // assertion leaves the helper without sending the drop.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window(), &drop);
    }
    // A job counts as converting once Pause is enabled, the button reads "Stop" and the
    // current-file bar has moved past 0. Together these show that the worker has begun a page.
    bool Converting()
    {
        return WaitUntil([&] {
            return Window().PauseButton()->isEnabled() && Window().StopButton()->text() == "Stop" &&
                   Window().CurrentBar()->GetPos() > 0;
        });
    }
    void StopEverything()
    {
        // Resume follows Stop so that a job the test paused does not stay paused after the test.
        Window().Job().Stop();
        Window().Job().Resume();
    }
    // The outputs of this PDF are written under "many/", as the page and index checks use them.
    std::string ManyPagePdf(int pages) { return environment_.WritePdf("many.pdf", pages, true); }
    static bool WaitUntil(const std::function<bool()> &condition) { return test::WaitUntil(condition); }

    Prompts prompts_;
    std::unique_ptr<CConverterDlg> window_;
    std::vector<int> exitCodes_;
};

TEST_F(ConverterDlgTest, ShowsEveryControlWithItsText)
{
    Initialise();
    EXPECT_EQ(Window().windowTitle(), "Lumora for Vellum v2.0");
    EXPECT_EQ(Window().findChild<QWidget *>("control1022")->property("text").toString(),
              "Compatibility: Acrobat 7.0 (PDF 1.6)");
    EXPECT_EQ(Window().PauseButton()->text(), "Pause");
    EXPECT_TRUE(Window().PauseButton()->isDefault());
    EXPECT_FALSE(Window().PauseButton()->isEnabled());
    // The "Close" text arrives once the worker reports an idle queue, so it is waited for rather
    // than read at once.
    EXPECT_TRUE(WaitUntil([&] { return Window().StopButton()->text() == "Close"; }));
    std::vector<std::pair<QString, QString>> shortcuts;
    // Separators have empty text and no shortcut, so they are left out of the list.
    for (QAction *action : Window().FileMenu()->actions())
        if (!action->isSeparator())
            shortcuts.emplace_back(action->text(), action->shortcut().toString());
    EXPECT_EQ(
        shortcuts,
        (std::vector<std::pair<QString, QString>>{
            {"&Open...", "Ctrl+F"}, {"&Preferences...", "Ctrl+D"}, {"Always on &Top", "Ctrl+T"}, {"&Exit", "Ctrl+Q"}}));
    EXPECT_FALSE(FileCommand("&Open...")->icon().isNull());
    EXPECT_FALSE(FileCommand("&Exit")->icon().isNull());
    // Fixed size: the window cannot be resized, nor maximised.
    EXPECT_EQ(Window().minimumSize(), Window().maximumSize());
    EXPECT_FALSE(Window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The keyboard starts on a button, not in the read-only name field.
    QApplication::setActiveWindow(&Window());
    // The window is made active first, because focusWidget() is checked on the window that has
    // keyboard focus.
    EXPECT_EQ(Window().focusWidget(), Window().StopButton());
}

// The window has one size: it asks the window manager for no maximise
// button and no resizing, also after Always on Top changed its flags.
TEST_F(ConverterDlgTest, AWindowOfOneSizeAsksForNoMaximising)
{
    Initialise();
    // Pass 0 checks the flags as the window starts; pass 1 checks them after one Ctrl+T. The
    // second key press is not checked afterwards.
    for (int toggles = 0; toggles < 2; ++toggles) {
        EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint) << toggles;
        EXPECT_EQ(Window().minimumSize(), Window().maximumSize()) << toggles;
        QTest::keyClick(&Window(), Qt::Key_T, Qt::ControlModifier);
    }
}

TEST_F(ConverterDlgTest, EnterPausesAndResumesAndPausingDisablesStop)
{
    Initialise();
    Window().QueueDropped({QString::fromStdString(ManyPagePdf(60))});
    ASSERT_TRUE(Converting());

    // Return reaches the default button, Pause, which pauses while a job runs.
    QTest::keyClick(&Window(), Qt::Key_Return);
    EXPECT_EQ(Window().PauseButton()->text(), "Resume");
    EXPECT_TRUE(Window().Job().Paused());
    EXPECT_FALSE(Window().StopButton()->isEnabled());
    EXPECT_TRUE(Window().BusyCursorShown() == false);
    // Halted: the page count stands still.
    QTest::qWait(300);
    const QString pageWhilePaused = Window().ShownInfoText(InfoText::TotalPages);
    QTest::qWait(300);
    EXPECT_EQ(Window().ShownInfoText(InfoText::TotalPages), pageWhilePaused);

    // Exit from the menu still asks; No keeps everything going.
    scripted_.answer = [](const MessageRequest &) { return QMessageBox::No; };
    // The window is shown but not run in its own loop, so a "No" answer must leave exitCodes_
    // empty.
    FileCommand("&Exit")->trigger();
    ASSERT_FALSE(scripted_.messages.empty());
    EXPECT_EQ(scripted_.messages.back().text, "Do you want exit?");
    EXPECT_EQ(scripted_.messages.back().caption, "Lumora for Vellum");
    EXPECT_TRUE(exitCodes_.empty());
    // With no scripted answer, the default reply lets exit go ahead, and the code 0 is recorded
    // while the window stays open for the rest of the test.
    scripted_.answer = nullptr;
    FileCommand("&Exit")->trigger();
    EXPECT_EQ(exitCodes_, std::vector<int>{0});

    // The keypad Enter key also reaches the default button; it resumes the job, brings back the
    // busy cursor and lets the page count move again.
    QTest::keyClick(&Window(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Window().PauseButton()->text(), "Pause");
    EXPECT_FALSE(Window().Job().Paused());
    EXPECT_TRUE(Window().StopButton()->isEnabled());
    EXPECT_TRUE(Window().BusyCursorShown());
    EXPECT_TRUE(WaitUntil([&] { return Window().ShownInfoText(InfoText::TotalPages) != pageWhilePaused; }));
    StopEverything();
}

TEST_F(ConverterDlgTest, PauseDuringTheLastPageDoesNotOutliveTheQueue)
{
    // No Initialise here: the window's own methods stand in for the worker's reports, so the order
    // of events is exact.
    Window().EnablePauseButton(true);
    Window().ShowStopButtonText("Stop");
    Window().PauseOrResume();
    EXPECT_TRUE(Window().Job().Paused());
    // The worker finished the last page and reports the empty queue.
    Window().ShowStopButtonText("Close");
    Window().EnablePauseButton(false);
    EXPECT_EQ(Window().PauseButton()->text(), "Pause");
    EXPECT_FALSE(Window().Job().Paused());
    EXPECT_TRUE(Window().StopButton()->isEnabled());
}

TEST_F(ConverterDlgTest, StopAsksThenEmptiesTheQueueAfterThePageInProgress)
{
    Initialise();
    // Long enough that Stop lands well before the end even on a loaded machine.
    const QString pdf = QString::fromStdString(ManyPagePdf(300));
    Window().QueueDropped({pdf, pdf});
    ASSERT_TRUE(Converting());
    QTest::mouseClick(Window().StopButton(), Qt::LeftButton);
    EXPECT_EQ(scripted_.messages.back().text, "Are you sure you want to stop?");
    // After the confirmation, the queue empties once the page in progress is done. The window
    // shows "Close" again and the 300th page is never written.
    EXPECT_TRUE(WaitUntil([&] { return Window().StopButton()->text() == "Close"; }));
    EXPECT_EQ(Window().Job().QueuedCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return scripted_.Shown("Conversion complete!"); }));
    EXPECT_FALSE(test::Exists(environment_.File("many/pg_0300.htm")));
    // Close now asks the exit question.
    QTest::mouseClick(Window().StopButton(), Qt::LeftButton);
    EXPECT_EQ(scripted_.messages.back().text, "Do you want exit?");
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
}

TEST_F(ConverterDlgTest, EnterWithNothingToPauseClosesWithoutAQuestion)
{
    Initialise();
    // With Pause disabled, Return closes the window as accepted, and no question is asked.
    QTest::keyClick(&Window(), Qt::Key_Return);
    EXPECT_EQ(Window().result(), QDialog::Accepted);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(scripted_.messages.empty());
    // Esc is Exit, with its question.
    Window().show();
    QTest::keyClick(&Window(), Qt::Key_Escape);
    EXPECT_EQ(scripted_.messages.back().text, "Do you want exit?");
}

TEST_F(ConverterDlgTest, AlwaysOnTopIsStoredAndRestored)
{
    // The flag is written before Initialise, so the window reads it while starting up.
    settings::Write(profile::WindowsTopMost::Flag, 1);
    Initialise();
    EXPECT_TRUE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Window().AlwaysOnTopAction()->isChecked());
    EXPECT_TRUE(Window().isVisible());

    Window().AlwaysOnTopAction()->trigger();
    EXPECT_FALSE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Window().AlwaysOnTopAction()->isChecked());
    EXPECT_EQ(settings::Read(profile::WindowsTopMost::Flag), 0);
    // Changing window flags hides a Qt widget, so the window has to show itself again after the
    // toggle.
    EXPECT_TRUE(Window().isVisible());
}

// The window runs in its own exec(), as the program runs it: anything that
// hides the window on the way ends that loop, and with it the program.
TEST_F(ConverterDlgTest, AlwaysOnTopWhileConvertingChangesOnlyTheStacking)
{
    const std::string pdf = ManyPagePdf(150);
    Initialise();
    Window().QueueDropped({QString::fromStdString(pdf)});
    ASSERT_TRUE(Converting());

    std::vector<bool> stackedOnTop;
    // Zero-delay timers queued before exec() run inside the window's own loop. The first sets
    // Always on Top by key and the second clears it from the menu, each while the conversion runs.
    QTimer::singleShot(0, &Window(), [&] {
        QTest::keyClick(&Window(), Qt::Key_T, Qt::ControlModifier);
        stackedOnTop.push_back(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
    QTimer::singleShot(0, &Window(), [&] {
        FileCommand("Always on &Top")->trigger();
        stackedOnTop.push_back(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
    bool visibleAtTheEnd = false;
    QTimer poll;
    // The poll runs every 20 ms. Once the completion message is shown, it records whether the
    // window was still visible and then accepts, which ends exec().
    QObject::connect(&poll, &QTimer::timeout, &Window(), [&] {
        if (!scripted_.Shown("Conversion complete!"))
            return;
        visibleAtTheEnd = Window().isVisible();
        Window().accept();
    });
    poll.start(20);
    // A conversion that never ends must not hold the test forever.
    QTimer::singleShot(120000, &Window(), [&] { Window().accept(); });
    Window().exec();

    EXPECT_TRUE(scripted_.Shown("Conversion complete!")) << "the window's loop ended before the file was done";
    EXPECT_TRUE(visibleAtTheEnd);
    // The two entries show that each toggle changed the stacking flag, and the setting ends on 0
    // after the second.
    EXPECT_EQ(stackedOnTop, (std::vector<bool>{true, false}));
    EXPECT_EQ(settings::Read(profile::WindowsTopMost::Flag), 0);
    EXPECT_TRUE(test::Exists(environment_.File("many/pg_0150.htm")));
    EXPECT_TRUE(exitCodes_.empty());
}

TEST_F(ConverterDlgTest, SeveralOpenedFilesGoIntoTheChosenFolder)
{
    // The mixed-case extension in "b.PDF" is still stripped, giving the folder /web/b.
    scripted_.filesToOpen = {"/docs/a.pdf", "/docs/b.PDF", "/docs/c.pdf"};
    scripted_.folder = "/web";
    // Open() runs without Initialise. The scripted file dialog returns all three files, and
    // because there are several the chosen folder is asked for instead of a save-as name.
    Window().Open();
    const std::vector<JobEntry> queued = Window().Job().QueuedEntries();
    ASSERT_EQ(queued.size(), 3u);
    // Each file gets its own folder named after the file, with index.htm inside it.
    EXPECT_EQ(queued[0].outputPath, "/web/a/index.htm");
    EXPECT_EQ(queued[1].outputPath, "/web/b/index.htm");
    EXPECT_EQ(queued[2].pdfPath, "/docs/c.pdf");
    EXPECT_EQ(queued[2].outputPath, "/web/c/index.htm");
    EXPECT_EQ(settings::Read(profile::htmSaveDefaultDirectory::Path), "/web");
    // The stored open path keeps its trailing slash.
    EXPECT_EQ(settings::Read(profile::FilePath::LastOpenPath), "/docs/");
    ASSERT_FALSE(scripted_.fileRequests.empty());
    EXPECT_EQ(scripted_.fileRequests[0].caption, "Open PDF Files");
    // A fresh profile starts in the home folder.
    EXPECT_EQ(scripted_.fileRequests[0].folder, QDir::homePath());
}

struct OneFileCase {
    const char *name;
    // An empty value cancels the save-as request; a path chooses where the file's site goes.
    std::optional<QString> saveAs;
    std::vector<std::string> queued; // start pages
};

class OpenOneFileTest : public ConverterDlgTest, public ::testing::WithParamInterface<OneFileCase> {};

TEST_P(OpenOneFileTest, StoresTheFolderAndQueuesWhatSaveAsChose)
{
    scripted_.filesToOpen = {"/docs/report.pdf"};
    scripted_.saveAs = GetParam().saveAs;
    Window().Open();
    EXPECT_EQ(settings::Read(profile::FilePath::LastOpenPath), "/docs/");
    std::vector<std::string> queued;
    for (const JobEntry &entry : Window().Job().QueuedEntries())
        queued.push_back(entry.outputPath);
    EXPECT_EQ(queued, GetParam().queued);
    // A single file leads to a second request, a save-as. Its initial name is the file name
    // without its extension, and its default suffix is htm.
    ASSERT_EQ(scripted_.fileRequests.size(), 2u);
    EXPECT_EQ(scripted_.fileRequests[1].initialName, "report");
    EXPECT_EQ(scripted_.fileRequests[1].defaultSuffix, "htm");
}

// A chosen "/web/other.htm" becomes the folder /web/other with index.htm inside it; a cancelled
// request queues nothing.
INSTANTIATE_TEST_SUITE_P(SaveAs, OpenOneFileTest,
                         ::testing::Values(OneFileCase{"Cancelled", std::nullopt, {}},
                                           OneFileCase{"Chosen", QString("/web/other.htm"), {"/web/other/index.htm"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConverterDlgTest, DroppedFolderFailsWithTheCannotExtractMessage)
{
    const std::string folder = environment_.File("a folder");
    std::filesystem::create_directories(folder);
    Initialise();
    // The trailing slash is part of the dropped path. The expected message names the folder
    // without it.
    Drop({QString::fromStdString(folder) + "/"});
    EXPECT_TRUE(WaitUntil([&] { return scripted_.Shown("Conversion complete!"); }));
    EXPECT_TRUE(scripted_.Shown(QString::fromStdString(app::CannotOpenMessage(folder))));
}

TEST_F(ConverterDlgTest, DroppedPdfConvertsWhileTheBarsAndTextsMove)
{
    // Enough pages that the window sees the bars move even when the worker
    // outruns it on a loaded machine.
    const std::string pdf = ManyPagePdf(300);
    Initialise();
    Drop({QString::fromStdString(pdf)});

    std::set<int> currentSeen;
    std::set<QString> pagesSeen;
    std::set<int> totalSeen;
    QString name, size, version, files;
    ASSERT_TRUE(WaitUntil([&] {
        // Values are sampled only while a page is being converted, so that the idle reset at the
        // end does not mix zeros into the sets.
        if (Window().CurrentBar()->GetPos() > 0) {
            currentSeen.insert(Window().CurrentBar()->GetPos());
            totalSeen.insert(Window().TotalBar()->GetPos());
            pagesSeen.insert(Window().ShownInfoText(InfoText::TotalPages));
            name = Window().ShownInfoText(InfoText::PdfName);
            size = Window().ShownInfoText(InfoText::PdfSize);
            version = Window().ShownInfoText(InfoText::Version);
            files = Window().ShownInfoText(InfoText::TotalFiles);
        }
        return scripted_.Shown("Conversion complete!");
    }));
    EXPECT_GE(currentSeen.size(), 2u); // it moved while the window looked
    EXPECT_LT(*currentSeen.rbegin(), 100);
    // With one file queued the overall bar is expected to read 99 throughout, while the
    // current-file bar moves below 100.
    EXPECT_EQ(totalSeen, std::set<int>{99});
    // A fast worker may show few page texts, so seeing the last page or at least two different
    // ones is enough.
    EXPECT_TRUE(pagesSeen.count("page 300 of 300") || pagesSeen.size() >= 2) << pagesSeen.size();
    EXPECT_EQ(name.toStdString(), pdf);
    EXPECT_EQ(size.toStdString(), app::FileSizeText(std::int64_t(std::filesystem::file_size(pdf))));
    EXPECT_TRUE(version.startsWith("%PDF-1.")) << version.toStdString();
    // The file count text has no singular form: one file reads "1 files".
    EXPECT_EQ(files, "1 files");
    EXPECT_TRUE(test::Exists(environment_.File("many/index.htm")));
    EXPECT_TRUE(test::Exists(environment_.File("many/pg_0300.htm")));
    // Idle again: the bars empty, the texts cleared, Close.
    EXPECT_TRUE(WaitUntil([&] {
        return Window().StopButton()->text() == "Close" && Window().CurrentBar()->GetPos() == 0 &&
               Window().TotalBar()->GetPos() == 0 && Window().ShownInfoText(InfoText::PdfName).isEmpty();
    }));
    EXPECT_FALSE(Window().PauseButton()->isEnabled());
}

TEST_F(ConverterDlgTest, ClosingWhileTheWorkerWaitsForAnAnswerEndsTheWorker)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    // An existing index.htm makes the worker ask whether to overwrite it.
    test::Touch(environment_.File("in/index.htm"), "an earlier site");
    Initialise();
    Window().QueueDropped({QString::fromStdString(pdf)});
    // The overwrite question is posted to the window thread, which does not
    // get to it before the window goes.
    QThread::msleep(400);
    window_.reset();
    EXPECT_TRUE(scripted_.messages.empty());
    EXPECT_FALSE(test::Exists(environment_.File("in/pg_0001.htm")));
}

TEST_F(ConverterDlgTest, OverwriteQuestionIsAnsweredOnTheWindowThread)
{
    const std::string pdf = environment_.WritePdf("in.pdf", 1);
    test::Touch(environment_.File("in/index.htm"), "an earlier site");
    // Questions that offer Cancel, such as the overwrite one, are answered No, and all others Ok.
    // The save-as choice below then sends the pages to web/other.
    scripted_.answer = [](const MessageRequest &request) {
        return request.buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::No : QMessageBox::Ok;
    };
    scripted_.saveAs = QString::fromStdString(environment_.File("web/other.htm"));
    Initialise();
    Window().QueueDropped({QString::fromStdString(pdf)});
    ASSERT_TRUE(WaitUntil([&] { return scripted_.Shown("Conversion complete!"); }));
    EXPECT_TRUE(scripted_.Shown(QString::fromStdString(app::OverwriteQuestion(environment_.File("in/index.htm")))));
    EXPECT_TRUE(test::Exists(environment_.File("web/other/pg_0001.htm")));
    // The save-as request for the new place must ask before overwriting.
    EXPECT_TRUE(scripted_.fileRequests.back().confirmOverwrite);
}

// An animated cursor: RIFF "ACON" with a "fram" list of cursor files.
QByteArray AnimatedCursor(QPoint hotSpot, bool truncated)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray frame;
    QBuffer buffer(&frame);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "ICO");
    // Byte 2 holds the image type. Bytes 10 and 12 take only the low byte of each coordinate,
    // which is enough for a 16-pixel picture.
    frame[2] = 2; // a cursor file, with its hot spot where an icon has planes and depth
    frame[10] = char(hotSpot.x());
    frame[12] = char(hotSpot.y());
    // A RIFF chunk is a four-byte id, then the body size as four little-endian bytes, then the
    // body. An odd-sized body is padded with one zero byte so that the next chunk starts on an
    // even offset.
    const auto chunk = [](const QByteArray &id, const QByteArray &body) {
        QByteArray bytes = id;
        const quint32 size = quint32(body.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((size >> shift) & 0xFF));
        return bytes + body + (body.size() % 2 ? QByteArray(1, 0) : QByteArray());
    };
    QByteArray icon = chunk("icon", frame);
    if (truncated)
        icon.chop(icon.size() / 2);
    return chunk("RIFF", "ACON" + chunk("anih", QByteArray(36, 0)) + chunk("LIST", "fram" + icon));
}

TEST_F(ConverterDlgTest, BusyCursorIsTheFirstFrameOfTheCursorFileBesideTheProgram)
{
    const std::string path = environment_.ModuleDir() + "/Lumora for Vellum.ani";
    // Without a file beside the program, the stock busy cursor is used.
    EXPECT_EQ(LoadBusyCursor().shape(), Qt::BusyCursor); // no file
    test::Touch(path, AnimatedCursor(QPoint(3, 5), false).toStdString());
    const QCursor loaded = LoadBusyCursor();
    EXPECT_EQ(loaded.shape(), Qt::BitmapCursor);
    EXPECT_EQ(loaded.hotSpot(), QPoint(3, 5));
    EXPECT_EQ(loaded.pixmap().size(), QSize(16, 16));
    // A truncated frame, a RIFF header with nothing after "ACON", and plain text must each fall
    // back to the stock busy cursor rather than a partial bitmap.
    for (const QByteArray &broken : {AnimatedCursor(QPoint(1, 1), true),
                                     QByteArray("RIFF\xff\xff\xff\x7f"
                                                "ACON"),
                                     QByteArray("not a cursor")}) {
        test::Touch(path, broken.toStdString());
        EXPECT_EQ(LoadBusyCursor().shape(), Qt::BusyCursor);
    }
}

TEST_F(ConverterDlgTest, TitleNamesTheOutputType)
{
    settings::Write(profile::type::m_convertType, 1);
    // A command-line run makes sites, while the title still names bitmaps.
    Initialise({"-z", "120"});
    EXPECT_EQ(Window().windowTitle(), "Lumora for Rastrel v2.0");
    EXPECT_EQ(Window().Job().Flags().conversionType, app::kHtmlSite);
    EXPECT_EQ(settings::Read(profile::ZoomRatio::Zoom), 120);
    // Switching to bitmaps leaves the title unchanged, since it already names bitmaps; switching
    // back to sites changes the title and stores type 0.
    Window().SetConversionType(app::kBmpPerPage);
    EXPECT_EQ(Window().windowTitle(), "Lumora for Rastrel v2.0");
    Window().SetConversionType(app::kHtmlSite);
    EXPECT_EQ(Window().windowTitle(), "Lumora for Vellum v2.0");
    EXPECT_EQ(settings::Read(profile::type::m_convertType), 0);
}

TEST_F(ConverterDlgTest, CommandLineAsksForUsageOrHidesTheWindow)
{
    // With -h, Initialise returns false. The window is then thrown away, so the next Initialise
    // starts fresh.
    EXPECT_FALSE(Initialise({"-f", "2", "-h"}));
    window_.reset();
    // With -m, Initialise succeeds but the window stays hidden, even after showNormal() and a wait
    // for the show to take effect.
    EXPECT_TRUE(Initialise({"-m"}));
    QTest::qWait(50);
    EXPECT_FALSE(Window().isVisible());
    Window().showNormal();
    QTest::qWait(50);
    EXPECT_FALSE(Window().isVisible());
}

// "Open with" from a file manager: the files alone, as dropped ones.
TEST_F(ConverterDlgTest, FilesNamedOnTheCommandLineConvertAsDroppedOnes)
{
    const std::string pdf = environment_.WritePdf("named.pdf", 2);
    EXPECT_TRUE(Initialise({pdf}));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(WaitUntil([&] { return scripted_.Shown("Conversion complete!"); }));
    EXPECT_TRUE(test::Exists(environment_.File("named/pg_0002.htm")));
    EXPECT_TRUE(exitCodes_.empty()); // without -q the window stays
}

TEST_F(ConverterDlgTest, HelpAndWebCommandsOpenTheirTargets)
{
    Initialise();
    QApplication::setActiveWindow(&Window());
    // F1 opens help.htm beside the program through the scripted opener. With openSucceeds at its
    // default, no message appears.
    QTest::keyClick(&Window(), Qt::Key_F1);
    ASSERT_EQ(scripted_.opened.size(), 1u);
    EXPECT_EQ(scripted_.opened[0].toLocalFile().toStdString(), environment_.ModuleDir() + "/help.htm");
    EXPECT_TRUE(scripted_.messages.empty());

    // No browser, or one that fails: a beep and a box that says why, as the
    // About box's links do.
    scripted_.openSucceeds = false;
    test::Touch(environment_.ModuleDir() + "/help.htm", "<html></html>");
    QTest::keyClick(&Window(), Qt::Key_F1);
    ASSERT_EQ(scripted_.messages.size(), 1u);
    EXPECT_EQ(scripted_.messages[0].text,
              "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_EQ(scripted_.beeps, 1);
    // With the help file gone, the failure reason changes to file-not-found while the prefix stays
    // the same.
    std::filesystem::remove(environment_.ModuleDir() + "/help.htm");
    QTest::keyClick(&Window(), Qt::Key_F1);
    ASSERT_EQ(scripted_.messages.size(), 2u);
    EXPECT_EQ(scripted_.messages[1].text, "Unable to open hyperlink:\n\nThe specified file was not found.");
}

TEST_F(ConverterDlgTest, CommandKeysWorkWithAltHeldAndBeforeAnyControl)
{
    Initialise();
    QApplication::setActiveWindow(&Window());
    QWidget *nameBox = Window().findChild<QWidget *>("control1012");
    nameBox->setFocus();
    // The shortcut fires with focus in the name box and Alt added. Ctrl+Q with Shift added
    // likewise reaches Exit, which is answered No here so that nothing exits.
    QTest::keyClick(nameBox, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(Window().AlwaysOnTopAction()->isChecked());
    QTest::keyClick(&Window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(Window().AlwaysOnTopAction()->isChecked());
    scripted_.answer = [](const MessageRequest &) { return QMessageBox::No; };
    QTest::keyClick(nameBox, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(scripted_.messages.back().text, "Do you want exit?");
}

TEST_F(ConverterDlgTest, RightClickShowsTheFileMenuAtTheCursor)
{
    Initialise();
    QTest::mouseClick(&Window(), Qt::RightButton, Qt::NoModifier, QPoint(20, 200));
    EXPECT_TRUE(WaitUntil([&] { return Window().FileMenu()->isVisible(); }));
    // The popup is hidden so that it does not stay open after the test.
    Window().FileMenu()->hide();
}

} // namespace
} // namespace lumora::gui
