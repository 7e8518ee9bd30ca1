// The session log: one line at every session's end saying how it ended,
// the sysop's errors and notices beside it, and the system log for what no
// file takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dropfile/callerrecord.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace {

namespace fs = std::filesystem;

// The log's lines, which end in LF as every Linux log's do.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string bytes = e2e::ReadFile(path);
    for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
        end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
    }
    return lines;
}

class SessionLogTest : public DoorTest {
protected:
    SessionLogTest() {
        system.env.erase("RERUDIRAR_LOG");  // the door directory's own log
        clock.date = "01-02-2027";
        clock.Set(21, 5, 9);
        Door.ProgramTitle = "Brimvale Trivia";
        Door.BbsName = "Night Owl";
        Door.CommandLine = "BRIMVAL.CFG";
        RemoteAnsiCaller();
        Caller.DropFileKind = 5;  // nothing to write back
        Caller.Node = 3;
        Caller.UserName = "John Smith";
    }
    std::vector<std::string> Log() const { return Lines("brimval.log"); }
    e2e::ScratchDir dir{true};
};

struct EndCase {
    const char* name;
    std::function<void()> ending;
    const char* end;
};

// Whatever ended it, one line: the game's outcome unless the door itself
// ended the session after it, the door's first end, an error over all.
class SessionEnds : public SessionLogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEnds, OneLineSaysHow) {
    Door.ProgressRight = 7;
    Door.ProgressWrong = 3;
    Door.ProgressScore = 5500;
    Door.DoorStartMinute = 21 * 60 + 1;  // four minutes before the clock
    Door.MinutesInDoor = 4;
    keys.Press(' ');  // ends DoorError's pause
    ASSERT_EQ(RunUntilExit(GetParam().ending), 0);
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("2027-01-02 21:05:09 node=3 line=serial charset=cp437 name=\"John Smith\" end=") +
                              GetParam().end + " answered=10 right=7 wrong=3 score=5500 minutes=4");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEnds,
    ::testing::Values(
        EndCase{"Finished", [] { sessionlog::GameOutcome("finished"); ExitDoor("Y"); }, "finished"},
        EndCase{"QuitThenTimedOut", [] {
                    sessionlog::GameOutcome("quit");
                    sessionlog::DoorEnd("inactive");
                    ExitDoor("Y");
                }, "inactive"},
        EndCase{"HungUpAfterFinishing", [] { sessionlog::GameOutcome("finished"); CarrierLossHandler(); }, "hung-up"},
        EndCase{"SysopThenCarrierInTheFarewell", [] {
                    sessionlog::DoorEnd("sysop");
                    CarrierLossHandler();
                }, "sysop"},
        EndCase{"ErrorAfterFinishing", [] { sessionlog::GameOutcome("finished"); DoorError(70, 1204); }, "error-70"},
        EndCase{"NothingSaid", [] { ExitDoor("N"); }, "stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

// The error has its own line before the session's, with the place and
// what failed; a notice and an error the session went on after, too.
TEST_F(SessionLogTest, ErrorsAndNoticesHaveLinesOfTheirOwn) {
    LogDoorNotice(62, 1401, "damaged top ten moved aside");
    LogDoorNotice(53, 1205, "question bank unusable", true);
    keys.Press(' ');
    RememberFaultText("open qasked.dat: Permission denied");
    ASSERT_EQ(RunUntilExit([] { DoorError(70, 1204); }), 0);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "2027-01-02 21:05:09 node=3 notice place=1401 damaged top ten moved aside");
    EXPECT_EQ(log[1], "2027-01-02 21:05:09 node=3 error-53 place=1205 question bank unusable");
    EXPECT_EQ(log[2], "2027-01-02 21:05:09 node=3 error-70 place=1204 Permission denied: open qasked.dat: "
                      "Permission denied");
    EXPECT_NE(log[3].find(" end=error-70 "), std::string::npos) << log[3];
    EXPECT_TRUE(system.systemLog.empty()) << "the files took every line";
}

// A name from the BBS can neither end its field nor hold a control; the
// PC's letters are written as the sysop's tools read them, in UTF-8.
TEST_F(SessionLogTest, NameIsCleanedAndInUtf8) {
    Caller.UserName = "J\x1b[2J \"Q\" M\x81ller";
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("name=\"J [2J 'Q' M\xC3\xBCller\" end="), std::string::npos) << log[0];
}

// RERUDIRAR_LOG names the log; one that logrotate moved away is made anew
// under its name by the next session, the moved one keeping its lines.
TEST_F(SessionLogTest, NamedLogIsReopenedByNameAfterRotation) {
    fs::create_directory("logs");
    system.env["RERUDIRAR_LOG"] = "logs/trivia.log";
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);
    fs::rename("logs/trivia.log", "logs/trivia.log.1");
    Door.SessionLogged = 0;
    Caller.Node = 4;
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);
    EXPECT_EQ(Lines("logs/trivia.log.1").size(), 1u);
    const std::vector<std::string> now = Lines("logs/trivia.log");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0].find(" node=4 "), std::string::npos) << now[0];
    EXPECT_FALSE(e2e::FileThere("brimval.log"));
}

// Neither ZUDEZU.ERR nor the log can be written (both are directories
// here, as good as a directory the door's user cannot write): the error and
// the session line go to the system log, and the sysop's standard error
// says where they went.
TEST_F(SessionLogTest, WhatNoFileTakesGoesToTheSystemLog) {
    fs::create_directory("ZUDEZU.ERR");
    fs::create_directory("brimval.log");
    keys.Press(' ');
    RememberFaultText("open qasked.dat: Permission denied");
    ASSERT_EQ(RunUntilExit([] { DoorError(70, 1204); }), 0);
    ASSERT_EQ(system.systemLog.size(), 2u);
    EXPECT_EQ(system.systemLog[0],
              "node=3 error-70 place=1204 Permission denied: open qasked.dat: Permission denied");
    EXPECT_EQ(system.systemLog[1].rfind("node=3 line=serial charset=cp437 name=\"John Smith\" end=error-70 ", 0), 0u)
        << system.systemLog[1];
    const std::string said = notices.All();
    EXPECT_NE(said.find("could not be logged in ZUDEZU.ERR"), std::string::npos) << said;
    EXPECT_NE(said.find("it is in the system log"), std::string::npos) << said;
    EXPECT_NE(said.find("session ended: node=3"), std::string::npos) << said;
}

// A notice that no file takes is not lost either.
TEST_F(SessionLogTest, NoticeNoFileTakesGoesToTheSystemLog) {
    fs::create_directory("ZUDEZU.ERR");
    fs::create_directory("brimval.log");
    LogDoorNotice(68, 0, "RERUDIRAR_CONSOLE /dev/pts/9 is the caller's line");
    ASSERT_EQ(system.systemLog.size(), 1u);
    EXPECT_EQ(system.systemLog[0], "node=3 notice place=0 RERUDIRAR_CONSOLE /dev/pts/9 is the caller's line");
}

}  // namespace
