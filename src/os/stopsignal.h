// SIGTERM, SIGHUP and SIGINT: the BBS (or the sysop's session) wants the
// door gone. The handler only raises a flag; the door acts on it at its next
// wait and ends as after a lost carrier, so the drop file still goes back.
// While caught, the signals are blocked everywhere but inside Poll(), which
// lets them in atomically with the wait: a signal that comes just before a
// long wait still ends it at once.
// A send stalled by the far end gives up once the flag is up, so a stop
// never waits out the stall. A second signal ends the program at once.
#pragma once
#include <poll.h>
#include <signal.h>

namespace stopsignal {

void Catch();
void Release();
bool Requested();
// The signal that asked first (SIGHUP: a host's word that the caller hung
// up); 0 before any.
int Which();

// poll() that a stop signal ends (-1, EINTR) even when it came before the
// call; timeoutMs < 0 waits without a limit.
int Poll(pollfd* fds, nfds_t count, int timeoutMs);

// Terminal settings put back if a second signal ends the program at once;
// fd -1 forgets them.
void RememberTerminal(int fd);

// While one lives, stop signals come in as they arrive, as they did before
// they were held for the waits: around a call that may block for long (a
// lock, a pause, the sysop's shell) the first raises the flag and a second
// still ends the program at once.
class LetIn {
public:
    LetIn();
    ~LetIn();
    LetIn(const LetIn&) = delete;
    LetIn& operator=(const LetIn&) = delete;

private:
    bool active_ = false;
    sigset_t saved_;
};

// For tests: forgets a request.
void Reset();

}  // namespace stopsignal
