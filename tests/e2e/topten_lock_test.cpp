// A door at the end of its game while something else holds the top ten's
// lock (the test, with flock on brimval.BUL.lock, as a node stopped by the
// sysop would): the play is on record before the wait, the first stop
// signal or the caller's hang-up ends the wait at once with DOOR.SYS handed
// back and the list untouched, a wait past five seconds is logged, and a
// lock let go lets the game end as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::PtyDoor;

enum class End { Sigterm, Sighup, HangUp, LetGo };

struct Case {
    const char* name;
    End end;
    // libfaketime's clock for the door: ten times as fast makes the wait
    // past five seconds short.
    const char* fakeTime;
    int waitMs;  // how long the door waits at the lock before the end comes
    bool logged;  // the wait is in ZUDEZU.ERR
};

// Is the program holding the file open (its descriptors, as /proc shows them)?
bool HasOpen(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(e.path(), ignored) == path) return true;
    }
    return false;
}

class TopTenLockWait : public ::testing::TestWithParam<Case> {
protected:
    TopTenLockWait() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 1);
        doorSys = e2e::DoorSysLines();
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        inode = e2e::InodeOf(dir / "DOOR.SYS");
    }
    ~TopTenLockWait() override {
        if (lockFd >= 0) ::close(lockFd);
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    uint64_t inode = 0;
    int lockFd = -1;
};

TEST_P(TopTenLockWait, EndsAtOnceWithThePlayRecorded) {
    const Case& c = GetParam();
    if (c.fakeTime[0] && e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    const std::string lock = std::filesystem::canonical(dir.Path()).string() + "/brimval.BUL.lock";
    lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);

    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    run.fakeTime = c.fakeTime;
    PtyDoor door(run);
    e2e::ScriptedCaller caller(door);
    // The one question and the final stats, then the door is at the lock
    // (before the question, the lock file open is the test's own, not yet
    // closed on exec).
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (caller.Answered() == 0 || !HasOpen(door.Pid(), lock)) {
        ASSERT_TRUE(door.Running()) << door.Dump();
        ASSERT_LT(Clock::now(), deadline) << door.Dump();
        door.Pump(10);
        caller.Respond();
    }
    ASSERT_EQ(caller.Answered(), 1) << door.Dump();
    // Recorded before the wait: a stop from here on cannot give a replay.
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, std::vector<std::string>{"John Smith"});
    const auto waitEnds = Clock::now() + std::chrono::milliseconds(c.waitMs);
    while (Clock::now() < waitEnds) {
        ASSERT_TRUE(door.Running()) << "the door did not wait for the lock\n" << door.Dump();
        door.Pump(20);
    }
    EXPECT_EQ(door.CallerBytes().find("Would you like to see the Top Ten List?"), std::string::npos)
        << "the list's question came while the lock was held";

    const auto stopped = Clock::now();
    switch (c.end) {
        case End::Sigterm: door.Signal(SIGTERM); break;
        case End::Sighup: door.Signal(SIGHUP); break;
        case End::HangUp: door.HangUp(); break;
        case End::LetGo:
            ::close(lockFd);
            lockFd = -1;
            break;
    }
    if (c.end == End::LetGo) {
        ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
        EXPECT_NE(caller.ListClosedAt(), 0u) << door.Dump();
        std::vector<e2e::TopTenEntry> list;
        ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].name, "John Smith");
        EXPECT_EQ(list[0].score, 1000);
    } else {
        ASSERT_TRUE(door.WaitForExit(2000)) << door.Dump();
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
        EXPECT_LT(tookMs, 1000) << "the stop waited for the lock";
        // The list as it was: nothing of it written.
        for (const char* f : {"brimval.BUL", "brimval.BLT", "brimvalG.BLT"})
            EXPECT_FALSE(e2e::FileThere(dir / f)) << f;
    }
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_TRUE(e2e::DoorSysWrittenBack(dir / "DOOR.SYS", inode, doorSys));
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, std::vector<std::string>{"John Smith"});

    const std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
    ASSERT_EQ(log.size(), c.logged ? 1u : 0u) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    if (c.logged) {
        EXPECT_EQ(log[0].rfind("ReruDirar: NOTICE #  70  in Line 1403  ON ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find("brimval.BUL.lock held elsewhere for over 5 seconds"),
                  std::string::npos)
            << log[0];
    }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Ends, TopTenLockWait,
    ::testing::Values(Case{"Sigterm", End::Sigterm, "", 300, false},
                      Case{"Sighup", End::Sighup, "", 300, false},
                      Case{"HangUp", End::HangUp, "", 300, false},
                      Case{"LetGo", End::LetGo, "", 300, false},
                      // Five seconds and more on the door's clock.
                      Case{"SigtermAfterALongWait", End::Sigterm, "+0 x10", 700, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
