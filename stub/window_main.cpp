// The window restorer as a program of its own. The stub carries it packed,
// runs it from memory where a display may answer, and waits for its report:
// "started" once the Qt application exists (nothing read, no drive touched),
// or "failed" with the reason when no window can be shown, so that the stub
// can run the text restorer instead.
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/own_program.h"
#include "image/restore_state.h"
#include "pm/main_dialog.h"
#include "pm/startup.h"
#include "posix/write_all.h"
#include "stub/choose_restorer.h"
#include "stub/window_start.h"
#include "stub/window_stop_signals.h"

namespace {

int reportFd = -1;
QtMessageHandler qtHandler = nullptr;
// The first complaint of Qt's platform layer ("could not connect to display
// :93"): it says why more plainly than the fatal message that follows.
QString firstPlatformProblem;

void Report(std::string_view text) { posix::WriteAll(reportFd, text.data(), text.size()); }

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        const bool platform = context.category && QString(context.category).startsWith("qt.qpa");
        if (platform && (type == QtWarningMsg || type == QtCriticalMsg) &&
            firstPlatformProblem.isEmpty())
            firstPlatformProblem = message;
        if (qtHandler) qtHandler(type, context, message);
        return;
    }
    // Qt would abort; the stub is told why and the program ends quietly.
    QString why =
        firstPlatformProblem.isEmpty() ? message.section('\n', 0, 0) : firstPlatformProblem;
    why.replace('\n', ' ');
    Report(std::string(stub::FailedReport) + why.toStdString() + "\n");
    std::_Exit(126);
}

// A stop signal ends the restorer as its Quit does, with the code a shell
// gives a program the signal ended.
void QuitOnSignal(int signal) { os2::QuitFromOutside(128 + signal); }

}  // namespace

int main(int argc, char** argv) {
    const char* variable = std::getenv(stub::WindowStartVariable);
    const auto start = variable ? stub::ParseWindowStart(variable) : std::nullopt;
    if (!start) {
        std::fprintf(stderr, "kova-window: only a self-restoring file starts this program\n");
        return 126;
    }
    ::unsetenv(stub::WindowStartVariable);
    reportFd = start->ReportFd;
    image::ImageOffset = start->ImageOffset;
    image::PasswordBaseOffset = start->PasswordBaseOffset;
    static const std::string programFile = start->ProgramFile;
    image::SetRunningProgramFile(programFile.c_str());

    qtHandler = qInstallMessageHandler(StartupMessages);
    // Qt gets no restorer option to interpret.
    static int qtArgc = 1;
    static char qtName[] = "kova";
    static char* qtArgv[] = {qtName, nullptr};
    new QApplication(qtArgc, qtArgv);
    qInstallMessageHandler(qtHandler);
    // Qt may fall back to a platform that shows nothing ("xcb;offscreen" without a display):
    // nobody would see the window, and the restorer would wait for ever for its OK.
    const QString platform = QGuiApplication::platformName();
    if (stub::PlatformShowsNothing(platform.toStdString()) &&
        !stub::WindowRestorerAsked(std::getenv("KOVA_SYSTEM"))) {
        Report(std::string(stub::FailedReport) + "Qt's platform " + platform.toStdString() +
               " shows no window\n");
        std::_Exit(126);
    }

    stub::WatchStopSignals(QuitOnSignal);
    ::dup2(start->StderrFd, STDERR_FILENO);
    ::close(start->StderrFd);
    Report(stub::StartedReport);
    ::close(reportFd);
    return Os2Main(argc, argv);
}
