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
    // The same sleep, ended early with an exclusive flock on `fd` taken as
    // soon as its holder lets go; true when taken. `slept` gets the
    // milliseconds that passed on the clock meanwhile. A clock that only
    // moves time sleeps them all and takes nothing.
    virtual bool LockWithin(int fd, int ms, int& slept) {
        (void)fd;
        SleepMilliseconds(ms);
        slept = ms;
        return false;
    }
};

// The real clock of the machine (honours libfaketime like any program).
class SystemClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MillisecondsIntoSecond() override;
    void SleepMilliseconds(int ms) override;
    bool LockWithin(int fd, int ms, int& slept) override;
};
