// The system clock in local time, checked under libfaketime in a child run of
// this same test program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace
