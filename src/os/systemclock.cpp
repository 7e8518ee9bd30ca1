// The machine's clock in local time. Uses clock_gettime() and localtime_r()
// only, so libfaketime moves it like any other program's. The time of day and
// the milliseconds into the second come from the same clock, so a wait until
// the next second wakes after the time text has turned.
#include <poll.h>
#include <time.h>

#include <cerrno>

#include "os/clock.h"
#include "os/stopsignal.h"

namespace {

std::string Format(const char* pattern) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    struct tm local;
    if (!::localtime_r(&now, &local)) return {};
    char text[32];
    size_t n = ::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

}  // namespace

std::string SystemClock::TimeText() { return Format("%H:%M:%S"); }

std::string SystemClock::DateText() { return Format("%m-%d-%Y"); }

int SystemClock::MillisecondsIntoSecond() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int>(ts.tv_nsec / 1000000);
}

void SystemClock::SleepMilliseconds(int ms) {
    if (ms <= 0) return;
    // A pause is no wait for input: a stop comes in, and waits for the next.
    stopsignal::LetIn stops;
    struct timespec left {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int SystemClock::SleepOrWake(int ms, int wakeFd) {
    if (wakeFd < 0) {
        SleepMilliseconds(ms);
        return ms;
    }
    if (ms <= 0) return 0;
    // Measured on the clock the door's time of day comes from, so that a
    // clock moved faster for a test moves this too (more than the pause,
    // then); a step of that clock back counts as nothing.
    struct timespec before {}, after {};
    ::clock_gettime(CLOCK_REALTIME, &before);
    // As the pause above: a stop comes in and ends it.
    pollfd p{wakeFd, POLLIN, 0};
    stopsignal::Poll(&p, 1, ms);
    ::clock_gettime(CLOCK_REALTIME, &after);
    const long slept = (after.tv_sec - before.tv_sec) * 1000L + (after.tv_nsec - before.tv_nsec) / 1000000L;
    constexpr long LongestStep = 60000;
    return static_cast<int>(slept < 0 ? 0 : slept > LongestStep ? LongestStep : slept);
}
