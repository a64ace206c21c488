/*
 * Makes the process's QApplication and turns Qt's abort over an unusable platform into a reported
 * exit. StartWindowSystem turns away other threads, then has StartupMessages listen just while
 * MakeApplication runs. Qt's message handler takes no user data, so the callback and exit code
 * reach it through the variables below, which must be set before it is installed.
 */
#include "platform/os2/win/window_system_start.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <cstdlib>
#include <thread>

namespace pmwin {
namespace {

// Static initialisation runs on the process's main thread, before main.
const std::thread::id kMainThread = std::this_thread::get_id();

void (*failedHook)(const std::string&) = nullptr;
int failedExit = 1;
QtMessageHandler previousHandler = nullptr;
QString firstPlatformProblem;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        const bool platform = context.category && QString(context.category).startsWith("qt.qpa");
        // Only the first complaint is kept, as later ones tend to follow from it.
        if (platform && (type == QtWarningMsg || type == QtCriticalMsg) &&
            firstPlatformProblem.isEmpty())
            firstPlatformProblem = message;
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    // Qt would abort: the caller is told why and the program ends quietly.
    QString why =
        firstPlatformProblem.isEmpty() ? message.section('\n', 0, 0) : firstPlatformProblem;
    why.replace('\n', ' ');
    if (failedHook) failedHook(why.toStdString());
    // Ends at once, without running destructors or atexit handlers over a half-built application.
    std::_Exit(failedExit);
}

}  // namespace

void MakeApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // Qt gets no option of the program's to interpret.
    static int argc = 1;
    // QApplication keeps references to argc and argv for its whole life, hence statics rather than
    // locals.
    static char name[] = "kova";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

WindowSystemStart StartWindowSystem(void (*failed)(const std::string& why), int failureExit) {
    WindowSystemStart start;
    if (std::this_thread::get_id() != kMainThread) {
        start.WhyNot = "the window system starts on the main thread only";
        return start;
    }
    if (QCoreApplication::instance() == nullptr) {
        failedHook = failed;
        failedExit = failureExit;
        previousHandler = qInstallMessageHandler(StartupMessages);
        MakeApplication();
        qInstallMessageHandler(previousHandler);
    }
    start.Started = true;
    start.Platform = QGuiApplication::platformName().toStdString();
    return start;
}

}  // namespace pmwin
