#include "machine/spinwaiter.h"

#include "machine/platform.h"
#include "os/stopsignal.h"

void SpinWaiter::WaitForInput(int) {
    // Drawing is skipped by the mirror when nothing changed, so this costs
    // the same on every pass as PollWaiter's flush.
    FlushBeforeBlocking();
    // Stop signals are let in only inside a wait.
    stopsignal::Poll(nullptr, 0, 0);
    if (SerialLine* line = Sys().serial) line->HoldUntilWait();
}
