// A waiter that never blocks: the input loop runs its passes back to back,
// polling the line and the keyboard without pausing. Only the benchmark
// wires it (RERUDIRAR_SPIN_WAIT=1), to show what the blocking PollWaiter
// saves; a door in service always waits in poll().
#pragma once
#include "machine/waiter.h"

class SpinWaiter : public Waiter {
public:
    // Brings the sysop's terminal up to date, as PollWaiter does, and
    // returns at once.
    void WaitForInput(int maxMs) override;
};
