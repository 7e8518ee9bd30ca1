#include "platform/StopSignal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace stopsignal {

namespace {

volatile sig_atomic_t requested = 0;

int terminalFd = -1;
termios terminalSaved{};
volatile sig_atomic_t terminalSavedValid = 0;

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnStopSignal(int) {
    if (requested) {
        // Asked twice: no time for an orderly end. Only async-signal-safe
        // calls here.
        if (terminalSavedValid) ::tcsetattr(terminalFd, TCSANOW, &terminalSaved);
        ::_exit(0);
    }
    requested = 1;
}

}  // namespace

void Catch() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns at once
    for (int s : Signals) ::sigaction(s, &action, nullptr);
}

void Release() {
    for (int s : Signals) ::signal(s, SIG_DFL);
}

bool Requested() { return requested != 0; }

void RememberTerminal(int fd) {
    terminalSavedValid = 0;
    terminalFd = fd;
    if (fd >= 0 && ::isatty(fd) && ::tcgetattr(fd, &terminalSaved) == 0) terminalSavedValid = 1;
}

void Reset() { requested = 0; }

}  // namespace stopsignal
