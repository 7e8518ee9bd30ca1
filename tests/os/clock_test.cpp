// The system clock in local time, checked under libfaketime in a child run of
// this same test program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/clock.h"
#include "support/PtyDoor.h"

namespace {

// Runs only inside the child started below; prints what the clock reports.
TEST(ClockChild, Report) {
    if (!std::getenv("BRIM_CLOCK_CHILD")) GTEST_SKIP() << "runs under faketime only";
    SystemClock clock;
    std::printf("CLOCK[%s %s %d]\n", clock.TimeText().c_str(), clock.DateText().c_str(),
                clock.MillisecondsIntoSecond());
}

TEST(SystemClock, ReportsLocalTimeUnderFaketime) {
    const std::string library = e2e::FaketimeLibrary();
    if (library.empty()) GTEST_SKIP() << "libfaketime not installed";
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // What the faketime command does, by hand, so the child may run through
    // the same wrapper as the programs under test. A zone ahead of UTC: the
    // date and time must be the local ones.
    std::string wrapper = std::getenv("BRIM_EXEC_WRAPPER") ? std::getenv("BRIM_EXEC_WRAPPER") : "";
    std::string cmd = "BRIM_CLOCK_CHILD=1 TZ=EST5 FAKETIME='2026-12-22 23:59:58' LD_PRELOAD=" + library +
                      " " + wrapper + " '" + std::string(self) + "' --gtest_filter=ClockChild.Report 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t got = std::fread(buf, 1, sizeof buf, p)) out.append(buf, got);
    ASSERT_EQ(::pclose(p), 0) << out;
    size_t at = out.find("CLOCK[");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, 26), "CLOCK[23:59:58 12-22-2026 ") << out;
    int ms = std::atoi(out.c_str() + at + 26);
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 999);
}

TEST(SystemClock, TextsHaveTheirFixedForms) {
    SystemClock clock;
    std::string t = clock.TimeText(), d = clock.DateText();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[2], ':');
    EXPECT_EQ(t[5], ':');
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[2], '-');
    EXPECT_EQ(d[5], '-');
}

// The pause a node waiting for a lock sleeps is a wait for the lock itself:
// while another process holds it, it ends at the end of its slice with
// nothing taken; it takes the lock the moment the holder lets go, long before
// the slice is over.
TEST(SystemClock, LockWithinTakesTheLockWhenItIsLetGo) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("brim-lock-" + std::to_string(::getpid()))).string();
    const int mine = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(mine, 0);
    int letGo[2], held[2];
    ASSERT_EQ(::pipe(letGo), 0);
    ASSERT_EQ(::pipe(held), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(held[1], "h", 1);
        char c;
        (void)!::read(letGo[0], &c, 1);  // until told
        ::usleep(50000);
        ::_exit(0);  // lets go
    }
    char c;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    SystemClock clock;
    int slept = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.LockWithin(mine, 100, slept));
    EXPECT_GE(slept, 90);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

    ASSERT_EQ(::write(letGo[1], "g", 1), 1);
    const auto waiting = std::chrono::steady_clock::now();
    EXPECT_TRUE(clock.LockWithin(mine, 20000, slept));
    EXPECT_LT(std::chrono::steady_clock::now() - waiting, std::chrono::seconds(10))
        << "not taken when let go";
    EXPECT_LT(slept, 10000);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {letGo[0], letGo[1], held[0], held[1], mine}) ::close(fd);
    ::unlink(path.c_str());
}

// A node waiting in slices keeps its place in the queue for the lock: a
// process that began to wait after it, while its slices kept ending, does not
// get the lock before it when the holder lets go.
TEST(SystemClock, LockWithinKeepsItsPlaceAcrossSlices) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brim-queue-" + std::to_string(::getpid())))
                                 .string();
    const int holding = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int mine = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holding, 0);
    ASSERT_GE(mine, 0);
    ASSERT_EQ(::flock(holding, LOCK_EX), 0);
    SystemClock clock;
    int slept = -1;
    EXPECT_FALSE(clock.LockWithin(mine, 20, slept));  // in the queue now

    int taken[2];
    ASSERT_EQ(::pipe(taken), 0);
    pid_t later = ::fork();
    ASSERT_GE(later, 0);
    if (later == 0) {
        // The parent's descriptors share its locks: not held here.
        ::close(holding);
        ::close(mine);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(taken[1], "t", 1);
        ::_exit(0);  // lets go
    }
    // The later one waits in the kernel by now, and the slices keep ending.
    ::usleep(100000);
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(clock.LockWithin(mine, 20, slept));

    ::close(holding);
    EXPECT_TRUE(clock.LockWithin(mine, 20000, slept));
    pollfd p{taken[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 100), 0) << "the node that came later took the lock first";
    ::close(mine);  // lets go: the later one's turn
    char c;
    EXPECT_EQ(::read(taken[0], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(later, &status, 0), later);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {taken[0], taken[1]}) ::close(fd);
    ::unlink(path.c_str());
}

// A wait given up leaves the queue and holds nothing: another descriptor of
// the same file takes the lock, and a new wait on the old one begins afresh.
TEST(SystemClock, EndLockWaitLeavesTheQueue) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brim-given-up-" + std::to_string(::getpid())))
                                 .string();
    const int holding = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int mine = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holding, 0);
    ASSERT_GE(mine, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(holding, LOCK_EX), 0);
    SystemClock clock;
    int slept = -1;
    EXPECT_FALSE(clock.LockWithin(mine, 20, slept));
    clock.EndLockWait(mine);
    ::close(holding);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the wait given up still took the lock";
    EXPECT_FALSE(clock.LockWithin(mine, 20, slept));
    ::close(other);
    EXPECT_TRUE(clock.LockWithin(mine, 5000, slept));
    ::close(mine);
    ::unlink(path.c_str());
}

}  // namespace
