#include "machine/pollwaiter.h"

#include <poll.h>

#include "machine/platform.h"
#include "os/stopsignal.h"

void PollWaiter::WaitForInput(int maxMs) {
    FlushBeforeBlocking();
    if (maxMs < 0) maxMs = 0;
    Platform& p = Sys();
    pollfd fds[4];
    nfds_t count = 0;
    // The line's descriptors come first; what the poll finds on them is the
    // line's next look for input and hang-up, so a key costs one poll.
    SerialLine* line = nullptr;
    nfds_t lineFds = 0;
    if (SerialLine* l = p.serial; l && l->IsOpen()) {
        // Bytes the line has already read ahead are input now.
        if (l->InputBuffered()) {
            l->HoldUntilWait();
            return;
        }
        if (int fd = l->WaitHandle(); fd >= 0) {
            line = l;
            fds[count++] = {fd, static_cast<short>(l->WaitEvents()), 0};
            if (int out = l->HangupHandle(); out >= 0) fds[count++] = {out, 0, 0};
            lineFds = count;
        }
    }
    if (p.keys) {
        if (int fd = p.keys->WaitHandle(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    // The watchers' handle is one more descriptor: none attached, it never
    // wakes the wait.
    const nfds_t watched = count;
    if (p.watch) {
        if (int fd = p.watch->WaitHandle(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    // Any event ends the wait: input, a hang-up (POLLHUP comes unasked) or an
    // error; so does a stop signal, which is let in only here.
    const int r = stopsignal::Poll(count ? fds : nullptr, count, maxMs);
    if (line && r >= 0) line->WaitEnded(fds[0].revents, lineFds > 1 ? fds[1].revents : 0);
    if (count > watched && fds[watched].revents != 0) p.watch->Service();
    if (p.serial) p.serial->HoldUntilWait();
}
