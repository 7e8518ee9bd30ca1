// The system clock in local time, checked under libfaketime in a child run of
// this same test program.
#include <gtest/gtest.h>
#include <fcntl.h>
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

}  // namespace
