// The machine's clock in local time. Uses clock_gettime() and localtime_r()
// only, so libfaketime moves it like any other program's. The time of day and
// the milliseconds into the second come from the same clock, so a wait until
// the next second wakes after the time text has turned.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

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

// Ends the waiting thread's flock when its wait is given up (no SA_RESTART).
extern "C" void OnWaitEnd(int) {}

// One node's place in the kernel's queue for a lock. The flock is waited in
// by a thread of its own that nothing interrupts, so the node keeps its
// place across the door's slices of waiting (hang-up checks, the sysop's
// notice): a flock ended by a signal leaves the queue, and hundreds of nodes
// leaving and joining again at every slice make the kernel walk its queue
// under one spin lock for each of them.
class QueuedLock {
public:
    // Starts waiting; false when no thread could be had.
    bool Start(int fd) {
        static const bool handled = [] {
            struct sigaction action {};
            action.sa_handler = OnWaitEnd;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;
            return ::sigaction(SIGALRM, &action, nullptr) == 0;
        }();
        if (!handled) return false;
        done_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (done_ < 0) return false;
        fd_ = fd;
        cancelled_ = false;
        result_ = -1;
        // Only the cancel reaches the thread; every other signal stays the
        // door's own.
        sigset_t all, saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        const int made = ::pthread_create(&thread_, nullptr, &QueuedLock::Run, this);
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        if (made != 0) {
            ::close(done_);
            done_ = -1;
            return false;
        }
        return true;
    }
    bool Waiting(int fd) const { return done_ >= 0 && fd_ == fd; }
    bool Active() const { return done_ >= 0; }
    // Waits up to ms for the lock; true once taken (the thread is gone then).
    // A stop signal ends the wait as in a pause.
    bool Await(int ms, bool& ended) {
        pollfd p{done_, POLLIN, 0};
        ended = false;
        if (stopsignal::Poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
        ::pthread_join(thread_, nullptr);
        ::close(done_);
        done_ = -1;
        ended = true;
        if (result_ != 0) errno = result_;
        return result_ == 0;
    }
    // Gives the wait up: the thread leaves the queue, and a lock it took
    // meanwhile is let go.
    void Cancel() {
        if (done_ < 0) return;
        cancelled_ = true;
        for (;;) {
            pollfd p{done_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) break;
            ::pthread_kill(thread_, SIGALRM);
            ::poll(&p, 1, 10);
            if (p.revents & POLLIN) break;
        }
        ::pthread_join(thread_, nullptr);
        if (result_ == 0) ::flock(fd_, LOCK_UN);
        ::close(done_);
        done_ = -1;
    }

private:
    static void* Run(void* self) {
        auto* q = static_cast<QueuedLock*>(self);
        sigset_t cancel;
        sigemptyset(&cancel);
        sigaddset(&cancel, SIGALRM);
        ::pthread_sigmask(SIG_UNBLOCK, &cancel, nullptr);
        int r;
        do {
            r = ::flock(q->fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR && !q->cancelled_);
        q->result_ = r == 0 ? 0 : errno;
        const uint64_t one = 1;
        (void)!::write(q->done_, &one, sizeof one);
        return nullptr;
    }

    int fd_ = -1;
    int done_ = -1;
    pthread_t thread_{};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> result_{-1};
};

QueuedLock& Queued() {
    static QueuedLock queued;
    return queued;
}

}  // namespace

bool SystemClock::LockWithin(int fd, int ms, int& slept) {
    slept = 0;
    if (ms <= 0) return false;
    QueuedLock& queued = Queued();
    // A wait given up without a word (its descriptor closed) is not this one.
    if (queued.Active() && !queued.Waiting(fd)) queued.Cancel();
    if (!queued.Active() && !queued.Start(fd)) {
        SleepMilliseconds(ms);
        slept = ms;
        return false;
    }
    // Measured on the clock the door's time of day comes from, so that a
    // clock moved faster for a test moves this too (more than the slice,
    // then); a step of that clock back counts as nothing.
    struct timespec before {}, after {};
    ::clock_gettime(CLOCK_REALTIME, &before);
    bool ended = false;
    const bool taken = queued.Await(ms, ended);
    ::clock_gettime(CLOCK_REALTIME, &after);
    const long passed =
        (after.tv_sec - before.tv_sec) * 1000L + (after.tv_nsec - before.tv_nsec) / 1000000L;
    constexpr long LongestStep = 60000;
    slept = static_cast<int>(passed < 0 ? 0 : passed > LongestStep ? LongestStep : passed);
    return taken;
}

void SystemClock::EndLockWait(int fd) {
    QueuedLock& queued = Queued();
    if (queued.Waiting(fd)) queued.Cancel();
}
