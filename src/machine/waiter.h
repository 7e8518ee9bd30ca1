// Blocks until the caller's line or the sysop's keyboard has input, or until
// a time limit, so the input loop never spins.
#pragma once

class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns after at most maxMs milliseconds, earlier when input arrives or
    // the line hangs up.
    virtual void WaitForInput(int maxMs) = 0;
    // For a loop kept busy by input that never stops (it never waits): a
    // stop asked for meanwhile is taken now.
    virtual void TakeStops() {}
};
