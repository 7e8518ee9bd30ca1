// The machine's clock in local time. Uses clock_gettime() and localtime_r()
// only, so libfaketime moves it like any other program's. The time of day and
// the milliseconds into the second come from the same clock, so a wait until
// the next second wakes after the time text has turned.
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>

#include "os/clock.h"
#include "os/stopsignal.h"

namespace {

// A text of the clock, made once a second: the door asks for the time of
// day at every pass of its input loop and every line it shows, and the
// local time of one second is the same however often it is made.
struct Formatted {
    time_t second = -1;
    std::string text;
};

const std::string& Format(const char* pattern, Formatted& last) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    if (now == last.second) return last.text;
    struct tm local;
    char text[32];
    size_t n = ::localtime_r(&now, &local) ? ::strftime(text, sizeof text, pattern, &local) : 0;
    last.second = now;
    last.text.assign(text, n);
    return last.text;
}

Formatted timeOfDay, date;

}  // namespace

std::string SystemClock::TimeText() { return Format("%H:%M:%S", timeOfDay); }

std::string SystemClock::DateText() { return Format("%m-%d-%Y", date); }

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

namespace {
// Ends a blocking flock at the end of its slice (no SA_RESTART).
extern "C" void OnSliceEnd(int) {}
}  // namespace

bool SystemClock::LockWithin(int fd, int ms, int& slept) {
    slept = 0;
    if (ms <= 0) return false;
    static const bool handled = [] {
        struct sigaction action {};
        action.sa_handler = OnSliceEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction(SIGALRM, &action, nullptr) == 0;
    }();
    if (!handled) {
        SleepMilliseconds(ms);
        slept = ms;
        return false;
    }
    // Measured on the clock the door's time of day comes from, so that a
    // clock moved faster for a test moves this too (more than the slice,
    // then); a step of that clock back counts as nothing.
    struct timespec before {}, after {};
    ::clock_gettime(CLOCK_REALTIME, &before);
    // The kernel hands the lock to one waiter when it is let go, waking no
    // other. The timer repeats, so a tick that came before the flock began
    // to wait still ends it one slice later.
    const struct timeval slice {ms / 1000, (ms % 1000) * 1000L};
    struct itimerval timer {slice, slice}, off {};
    bool taken = false;
    {
        // A stop comes in and ends the wait, as in a pause.
        stopsignal::LetIn stops;
        ::setitimer(ITIMER_REAL, &timer, nullptr);
        taken = ::flock(fd, LOCK_EX) == 0;
        ::setitimer(ITIMER_REAL, &off, nullptr);
    }
    ::clock_gettime(CLOCK_REALTIME, &after);
    const long passed =
        (after.tv_sec - before.tv_sec) * 1000L + (after.tv_nsec - before.tv_nsec) / 1000000L;
    constexpr long LongestStep = 60000;
    slept = static_cast<int>(passed < 0 ? 0 : passed > LongestStep ? LongestStep : passed);
    return taken;
}
