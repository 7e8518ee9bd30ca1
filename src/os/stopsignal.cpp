#include "os/stopsignal.h"

#include <poll.h>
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

// The mask before Catch(), which Poll() waits with; valid while caught.
sigset_t waitMask;
bool caught = false;

extern "C" void OnStopSignal(int sig) {
    if (requested) {
        // Asked twice: no time for an orderly end. Only async-signal-safe
        // calls here.
        if (terminalSavedValid) ::tcsetattr(terminalFd, TCSANOW, &terminalSaved);
        ::_exit(0);
    }
    requested = sig;
}

sigset_t StopSet() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : Signals) sigaddset(&stops, s);
    return stops;
}

}  // namespace

void Catch() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns at once
    for (int s : Signals) ::sigaction(s, &action, nullptr);
    if (caught) return;
    const sigset_t stops = StopSet();
    if (::sigprocmask(SIG_BLOCK, &stops, &waitMask) != 0) return;
    for (int s : Signals) sigdelset(&waitMask, s);
    caught = true;
}

void Release() {
    if (caught) {
        caught = false;
        // Let in, still to the flag, a signal that came since the last wait:
        // the door is ending anyway.
        const sigset_t stops = StopSet();
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    }
    for (int s : Signals) ::signal(s, SIG_DFL);
}

int Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    if (!caught) return ::poll(fds, count, timeoutMs);
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    return ::ppoll(fds, count, timeoutMs < 0 ? nullptr : &limit, &waitMask);
}

bool Requested() { return requested != 0; }
int Which() { return requested; }

void RememberTerminal(int fd) {
    terminalSavedValid = 0;
    terminalFd = fd;
    if (fd >= 0 && ::isatty(fd) && ::tcgetattr(fd, &terminalSaved) == 0) terminalSavedValid = 1;
}

LetIn::LetIn() {
    if (caught) active_ = ::sigprocmask(SIG_SETMASK, &waitMask, &saved_) == 0;
}

LetIn::~LetIn() {
    if (active_) ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void Reset() { requested = 0; }

}  // namespace stopsignal
