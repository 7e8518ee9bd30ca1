#include "machine/pollwaiter.h"

#include <poll.h>

#include "machine/platform.h"
#include "os/stopsignal.h"

void PollWaiter::WaitForInput(int maxMs) {
    FlushBeforeBlocking();
    if (maxMs < 0) maxMs = 0;
    Platform& p = Sys();
    pollfd fds[3];
    nfds_t count = 0;
    if (SerialLine* line = p.serial; line && line->IsOpen()) {
        // Bytes the line has already read ahead are input now.
        if (line->InputBuffered()) return;
        if (int fd = line->WaitHandle(); fd >= 0) fds[count++] = {fd, POLLIN, 0};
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
    stopsignal::Poll(count ? fds : nullptr, count, maxMs);
    if (count > watched && fds[watched].revents != 0) p.watch->Service();
}
