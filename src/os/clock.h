// Time of day and sleeping, behind an interface so tests can move time.
#pragma once
#include <cstdint>
#include <string>

class Clock {
public:
    virtual ~Clock() = default;
    // "HH:MM:SS", local time.
    virtual std::string TimeText() = 0;
    // "MM-DD-YYYY", local time.
    virtual std::string DateText() = 0;
    // Milliseconds into the current second (0-999), for waiting until the
    // next whole second.
    virtual int MillisecondsIntoSecond() = 0;
    virtual void SleepMilliseconds(int ms) = 0;
    // The same sleep, ended early once `wakeFd` is readable (the lock a
    // node waits for let go); gives the milliseconds that passed on the
    // clock meanwhile. A clock that only moves time sleeps them all.
    virtual int SleepOrWake(int ms, int wakeFd) {
        (void)wakeFd;
        SleepMilliseconds(ms);
        return ms;
    }
};

// The real clock of the machine (honours libfaketime like any program).
class SystemClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MillisecondsIntoSecond() override;
    void SleepMilliseconds(int ms) override;
    int SleepOrWake(int ms, int wakeFd) override;
};
