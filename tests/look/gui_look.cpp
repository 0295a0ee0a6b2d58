// Looks at the windows as a user sees them: drops PDF files on the main
// window, saves pictures of it while it converts, then of every preference
// page and of the About box. Boxes are answered Yes/OK and printed.
//
//   gui_look <picture folder> <pdf>...
//
// Run it on a display (xvfb-run -a build/bin/gui_look shots a.pdf) or with
// QT_QPA_PLATFORM=offscreen.
#include "gui/AboutDlg.h"
#include "gui/ConverterDlg.h"
#include "gui/GradientProgress.h"
#include "gui/PropertySheetWithLogoDlg.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

namespace {

using namespace lumora;

// Processes pending events first, so the picture shows the latest layout and painting. Then prints
// the path so a caller can collect the files.
void Save(QWidget &widget, const QString &path)
{
    QCoreApplication::processEvents();
    widget.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Sends a drag-enter and then a drop at the widget's centre, both carrying the paths as local file
// URLs, in the order a real drag produces them.
void Drop(QWidget &target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(target.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(target.rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
}

// Keeps the event loop running for the given time instead of sleeping outright, so conversion
// progress and repaints go on.
void Wait(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Needs a folder and at least one PDF. Anything less prints the usage and returns 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: gui_look <picture folder> <pdf>...\n");
        return 2;
    }
    const QString folder = argv[1];
    QStringList pdfs;
    for (int i = 2; i < argc; ++i)
        pdfs << QString::fromLocal8Bit(argv[i]);

    gui::Prompts prompts = gui::StandardPrompts();
    bool complete = false;
    // Prints every box's text and remembers when the completion box has appeared. Questions are
    // answered Yes, everything else OK.
    prompts.message = [&](QWidget *, const gui::MessageRequest &request) {
        std::printf("box: %s\n", qPrintable(request.text));
        complete = complete || request.text == "Conversion complete!";
        return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    };
    // Reports success without opening anything.
    prompts.openUrl = [](const QUrl &) { return true; };

    gui::CConverterDlg window(prompts);
    window.Initialise({});
    window.show();
    Wait(300);
    Save(window, folder + "/window-idle.png");

    Drop(window, pdfs);
    int shot = 0;
    QElapsedTimer clock;
    clock.start();
    // Checks every 700 ms for up to 600000 ms, ten minutes. A picture is saved only once the bar
    // has moved past 0, and six at most.
    while (!complete && clock.elapsed() < 600000) {
        Wait(700);
        if (window.CurrentBar()->GetPos() > 0 && shot < 6)
            Save(window, folder + QString("/window-converting-%1.png").arg(++shot));
    }

    // Visits each preference page for 150 ms and saves pictures numbered from 1. Rejecting the
    // sheet afterwards saves none of its settings.
    gui::CPropertySheetWithLogoDlg sheet(prompts, &window);
    sheet.show();
    for (int page = 0; page < gui::CPropertySheetWithLogoDlg::kPageCount; ++page) {
        sheet.Tabs()->setCurrentIndex(page);
        Wait(150);
        Save(sheet, folder + QString("/preferences-%1.png").arg(page + 1));
    }
    sheet.reject();

    gui::CAboutDlg about(prompts, &window);
    about.show();
    Wait(150);
    Save(about, folder + "/about.png");
    return 0;
}
