// Start-up: the settings' home, the worker, the command line, then the event
// loop for the whole life of the process.
#include "app/CommandLine.h"
#include "app/ConversionJob.h"
#include "app/DialogJobWindow.h"
#include "app/HeadlessJobWindow.h"
#include "app/StartUp.h"
#include "app/UsageDialog.h"
#include "engine/HtmlPageWriter.h"
#include "settings/ModulePath.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace lumora;
using namespace lumora::app;

// Unattended runs must not need a display: Qt then draws off the screen.
void ChooseOffscreenPlatform(bool unattended)
{
    if (unattended)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int ShowUsage(bool offscreen)
{
    if (offscreen) {
        const std::string usage = HelpText();
        std::fwrite(usage.data(), 1, usage.size(), stderr);
    } else {
        CUsageDlg dialog;
        dialog.exec();
    }
    return kExitUsage;
}

void ReportIgnoredArguments(const std::vector<std::string> &leftover)
{
    if (const std::string message = IgnoredArgumentsMessage(leftover); !message.empty())
        std::fprintf(stderr, "lumora: %s\n", message.c_str());
}

// The page writer's "Create file error" goes nowhere under -r, to standard
// error under -m, and to the window otherwise.
void RoutePageWriterMessages(JobWindow &window)
{
    SetMessageHook([&window](const std::string &message) {
        const RunFlags &flags = TheRunFlags();
        if (flags.overwriteWithoutPrompt)
            return;
        if (flags.runWithoutWindow)
            window.Report(message);
        else
            window.ShowError(message);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> arguments(argv, argv + argc);
    if (const int exitCode = AnswerInfoRequest(arguments); exitCode >= 0)
        return exitCode;
    CommandLineOptions options;
    // Parsing has no effect beyond the options, so it can come before Qt:
    // whether a display is needed depends on -m.
    const bool parsed = ParseOptions(arguments, options);
    const bool offscreen = IsUnattended(options, HasDisplay());
    ChooseOffscreenPlatform(offscreen);
    QuietLibraries(offscreen);

    // Qt sees the program name only: the converter's options are its own.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QString::fromUtf8(settings::kApplicationName.data(),
                                                       qsizetype(settings::kApplicationName.size())));
    QApplication::setOrganizationName(QString::fromUtf8(settings::kRegistryKey.data(),
                                                        qsizetype(settings::kRegistryKey.size())));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QString::fromStdString(ExecutableDirectory() + "lumora.png")));

    // Until the main window exists, the program shows no window of its own;
    // on a desktop it still asks and tells in message boxes.
    HeadlessJobWindow headlessWindow;
    DialogJobWindow dialogWindow;
    JobWindow &window = offscreen ? static_cast<JobWindow &>(headlessWindow) : dialogWindow;
    RoutePageWriterMessages(window);
    ConversionJob job(window);
    job.Start();

    int queued = 0;
    if (argc > 1) {
        if (!parsed || options.help)
            return ShowUsage(offscreen);
        if (offscreen)
            ReportIgnoredArguments(arguments);
        ApplyRunFlags(options, offscreen);
        WriteOptionsToSettings(options, offscreen);
        TheRunFlags().conversionType = kHtmlSite;
        // The worker waits until every named file is queued: with -q it
        // would otherwise end the process after a file that was quick.
        job.Pause();
        queued = QueueInputFiles(job, options);
        job.Resume();
    }
    // Without a window to come back to, a run with nothing to do ends now;
    // one with files ends after the last of them (the worker ends it).
    if (offscreen && queued == 0) {
        std::fprintf(stderr, "lumora: %s\n", NothingToConvertMessage(options).c_str());
        return ShowUsage(offscreen);
    }
    return application.exec();
}
