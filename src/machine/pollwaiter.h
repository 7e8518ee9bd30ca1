// The real waiter: poll() on the caller's line and the sysop's keyboard.
#pragma once
#include "machine/waiter.h"

class PollWaiter : public Waiter {
public:
    // Shows pending console output first, so the sysop sees what the door
    // wrote before it blocks.
    void WaitForInput(int maxMs) override;
};
