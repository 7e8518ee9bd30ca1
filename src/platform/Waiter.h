// Blocks until the caller's line or the sysop's keyboard has input, or until
// a time limit, so the input loop never spins.
#pragma once

class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns after at most maxMs milliseconds, earlier when input arrives or
    // the line hangs up.
    virtual void WaitForInput(int maxMs) = 0;
};
