// Time of day and sleeping, behind an interface so tests can move time.
#pragma once
#include <sys/file.h>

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
    // moves time sleeps them all, then tries the lock once. A failure other
    // than the lock being held leaves its errno.
    virtual bool LockWithin(int fd, int ms, int& slept) {
        SleepMilliseconds(ms);
        slept = ms;
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    // The wait for the lock on `fd` is given up before its descriptor is
    // closed: nothing goes on waiting for it.
    virtual void EndLockWait(int fd) { (void)fd; }
};

// The real clock of the machine (honours libfaketime like any program).
class SystemClock : public Clock {
public:
    std::string TimeText() override;
    std::string DateText() override;
    int MillisecondsIntoSecond() override;
    void SleepMilliseconds(int ms) override;
    bool LockWithin(int fd, int ms, int& slept) override;
    void EndLockWait(int fd) override;
};
