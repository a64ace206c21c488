#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "stub/window_stop_signals.h"

namespace stub {
namespace {

int signalPipe[2] = {-1, -1};

// A signal handler may do little: it writes the signal's number down, and the
// watching thread does the rest.
void Note(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

}  // namespace

void WatchStopSignals(void (*onStop)(int signal)) {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;  // the signals then end the program
    std::thread([onStop] {
        for (;;) {
            unsigned char number = 0;
            const ssize_t n = ::read(signalPipe[0], &number, 1);
            if (n == 1) onStop(number);
            else if (n == 0 || errno != EINTR) return;
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = Note;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace stub
