// The session log as a sysop reads it: a line for every session however it
// ended, and every problem of a host's start in the log or, where the door
// can write nothing, in the system log: never only on the caller's line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"
#include "support/SystemLogTrap.h"

namespace {

namespace fs = std::filesystem;

struct Installation {
    Installation() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "door.sys", "Night Owl BBS", 3);
        e2e::DoorSysCaller who;
        who.node = 2;
        e2e::WriteFile(dir / "door.sys", e2e::CrLfLines(e2e::DoorSysLines(who)));
    }
    e2e::DoorRun Run() const {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        return run;
    }
    std::vector<e2e::SessionLine> Sessions() const {
        std::vector<e2e::SessionLine> sessions;
        EXPECT_TRUE(e2e::SessionLogWellFormed(dir / "brimval.log", &sessions)) << e2e::ReadFile(dir / "brimval.log");
        return sessions;
    }
    e2e::ScratchDir dir;
};

// A whole game: how it ended, the answers and the score the caller saw.
TEST(SessionLog, WholeGameIsOneLine) {
    Installation at;
    e2e::PtyDoor door(at.Run());
    e2e::ScriptedCaller caller(door, {true, false});
    ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
    const std::vector<e2e::SessionLine> sessions = at.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const e2e::SessionLine& s = sessions[0];
    EXPECT_EQ(s.node, 2);
    EXPECT_EQ(s.line, "serial");
    EXPECT_EQ(s.charset, "utf8");  // the caller's xterm answered the probe
    EXPECT_EQ(s.name, "John Smith");
    EXPECT_EQ(s.end, "finished");
    EXPECT_EQ(s.answered, 3);
    EXPECT_EQ(s.right, 2);
    EXPECT_EQ(s.wrong, 1);
    EXPECT_EQ(s.score, caller.Score());
}

// A caller who leaves at the second question, as each host says so: the
// line drops, the host sends SIGHUP, or it stops the door with SIGTERM.
struct LeaveCase {
    const char* name;
    int signal;  // 0: the line drops
    const char* end;
};

class Leaving : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(Leaving, IsLoggedWithTheGameSoFar) {
    Installation at;
    e2e::PtyDoor door(at.Run());
    e2e::ScriptedCaller caller(door, {true});
    ASSERT_TRUE(e2e::WaitUntil(door, [&] {
        caller.Respond();
        return caller.Answered() == 1 && e2e::PromptWaiting(door) &&
               e2e::CallerRow(door, 13).find("[ ] Enter Choice") != std::string::npos;
    })) << door.Dump();
    if (GetParam().signal == 0)
        door.HangUp();
    else
        door.Signal(GetParam().signal);
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    const std::vector<e2e::SessionLine> sessions = at.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].end, GetParam().end);
    EXPECT_EQ(sessions[0].answered, 1);
    EXPECT_EQ(sessions[0].score, 1000);
}

INSTANTIATE_TEST_SUITE_P(Ways, Leaving,
                         ::testing::Values(LeaveCase{"LineDrops", 0, "hung-up"},
                                           LeaveCase{"HostSendsSighup", SIGHUP, "hung-up"},
                                           LeaveCase{"HostStopsTheDoor", SIGTERM, "stopped"}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Fault { DirectoryNotWritable, BankMissing, DropFileMissing };

struct SilentCase {
    const char* name;
    Fault fault;
    // Where the sysop finds it: the session log, or (nothing being
    // writable) the system log.
    bool inSystemLog;
    const char* problem;
    const char* end;
};

// Started as a host on a pty starts a door (its standard error the
// caller's pty, so the door keeps quiet there): each problem reaches the
// sysop all the same, and the caller's line never carries it.
class NeverSilent : public ::testing::TestWithParam<SilentCase> {};

TEST_P(NeverSilent, TheProblemReachesTheSysop) {
    const SilentCase& c = GetParam();
    if (!e2e::SystemLogTrap::Permitted()) GTEST_SKIP() << "no mount namespace may be made here";
    Installation at;
    e2e::SystemLogTrap trap;
    e2e::DoorRun run = at.Run();
    run.line = e2e::CallerLine::Stdio;
    run.errorOnCallerLine = true;
    run.args.push_back("/FD");
    std::string user;
    switch (c.fault) {
        case Fault::DirectoryNotWritable:
            // As copied by root from the package: the BBS's user may read it
            // but not write it.
            ::chmod(at.dir.Path().c_str(), 0755);
            if (::geteuid() == 0)
                user = "nobody";
            else
                ::chmod(at.dir.Path().c_str(), 0555);
            break;
        case Fault::BankMissing:
            for (int file = 1; file <= 30; ++file) fs::remove(at.dir / ("quesnu" + std::to_string(file)));
            break;
        case Fault::DropFileMissing: fs::remove(at.dir / "door.sys"); break;
    }
    run.inChild = trap.InChild(user);
    e2e::PtyDoor door(run);
    if (c.fault == Fault::BankMissing) {
        ASSERT_TRUE(e2e::OpenGame(door)) << door.Dump();
        ASSERT_TRUE(door.WaitForText("Sorry, you're out of questions for today!")) << door.Dump();
        door.Signal(SIGTERM);
    }
    ASSERT_TRUE(door.WaitForExit(15000)) << door.Dump();
    ::chmod(at.dir.Path().c_str(), 0755);

    const std::string log = e2e::ReadFile(at.dir / "brimval.log");
    const std::vector<std::string> messages = trap.Messages(c.inSystemLog ? 3000 : 200);
    std::string system;
    for (const std::string& m : messages) system += m + "\n";
    const std::string& where = c.inSystemLog ? system : log;
    EXPECT_NE(where.find(c.problem), std::string::npos) << "log:\n" << log << "system log:\n" << system;
    EXPECT_NE(where.find(std::string(" end=") + c.end + " "), std::string::npos)
        << "log:\n" << log << "system log:\n" << system;
    if (c.inSystemLog) {
        EXPECT_FALSE(e2e::FileThere(at.dir / "brimval.log"));
        EXPECT_NE(system.find("brimval["), std::string::npos) << "tagged brimval: " << system;
    } else {
        EXPECT_TRUE(messages.empty()) << "the log took it: " << system;
    }
    if (c.fault == Fault::DropFileMissing) {
        // The path as the sysop wrote it in the configuration, and the
        // setting that gave it.
        const std::string named = "drop file " + at.dir / "door.sys" + " (brimval.cfg line 1) not found";
        EXPECT_NE(log.find(named), std::string::npos) << log;
    }
    // The sysop's words never go to the caller.
    EXPECT_EQ(door.CallerBytes().find("place="), std::string::npos) << door.Dump();
    EXPECT_EQ(door.CallerBytes().find("brimval:"), std::string::npos) << door.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NeverSilent,
    ::testing::Values(
        SilentCase{"DirectoryNotWritable", Fault::DirectoryNotWritable, true,
                   "error-70 place=1206 Permission denied: the door directory ", "error-70"},
        SilentCase{"BankMissing", Fault::BankMissing, false,
                   "error-53 place=1205 question bank unusable: 30 of quesnu1 to quesnu30 are missing", "stopped"},
        SilentCase{"DropFileMissing", Fault::DropFileMissing, false, "error-53 place=30 File not found: drop file ",
                   "error-53"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
