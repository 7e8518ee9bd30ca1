#include "platform/SpinWaiter.h"

#include "platform/Platform.h"

void SpinWaiter::WaitForInput(int) {
    // Drawing is skipped by the mirror when nothing changed, so this costs
    // the same on every pass as PollWaiter's flush.
    FlushConsole();
}
