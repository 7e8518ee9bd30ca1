// `brimwatch --today` as the sysop runs it, in a terminal read through
// libvterm, from the door directory, with the clock moved by libfaketime:
// the day's sessions from the session log, newest first, the other days and
// the damage left out; the log named by RERUDIRAR_LOG or --log; and the
// log the real door writes, read back.
#include <gtest/gtest.h>

#include <string>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"
#include "support/WatcherPty.h"

namespace {

// Five records in file order, oldest first, ending in CR LF. With the clock on 2027-01-02 the
// first is yesterday's; the other four are a quit session, a notice, a session ended by an error,
// and a line cut off inside its charset field. The second caller's name carries a two-byte UTF-8
// letter and a clear-screen escape, so one record tests both conversion and cleaning.
const std::string Log =
    "2027-01-01 23:58:00 node=1 line=stdio charset=cp437 name=\"Night Owl\" end=finished answered=20 "
    "right=16 wrong=4 score=14000 minutes=11\r\n"
    "2027-01-02 08:30:00 node=2 line=socket charset=utf8 name=\"Zo\xC3\xAB \x1b[2J\" end=quit answered=2 "
    "right=1 wrong=1 score=500 minutes=1\r\n"
    "2027-01-02 08:31:00 node=2 notice sysop console /dev/pts/9 cannot be opened\r\n"
    "2027-01-02 09:10:10 node=1 line=local charset=cp437 name=\"Sam Sysop\" end=error-70 answered=0 "
    "right=0 wrong=0 score=0 minutes=0\r\n"
    "2027-01-02 09:10:11 node=1 line=stdio charset=cp43\r\n";

// Each test gets a fresh fixture, and with it a scratch directory of its own, so no log is left
// over from another test.
class WatchTodayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running; without the faked clock no record
        // in Log would count as today's.
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime not installed";
    }
    std::unique_ptr<e2e::WatcherPty> Today(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        e2e::WatchRun w;
        w.workDir = dir.Path();
        w.args = std::move(args);
        w.env = std::move(env);
        // Set after the caller's map is moved in, so these two entries win over any a test passes
        // under the same names.
        w.env["LD_PRELOAD"] = e2e::FaketimeLibrary();
        // The @ form starts the clock at noon and lets it run on, rather than freezing it.
        w.env["FAKETIME"] = "@2027-01-02 12:00:00";
        // No door runs beside this watcher: the listing needs only the log.
        return std::make_unique<e2e::WatcherPty>(w, nullptr);
    }
    e2e::ScratchDir dir;
};

TEST_F(WatchTodayTest, TheDaysSessionsNewestFirstFromTheDoorDirectorysLog) {
    e2e::WriteFile(dir / "brimval.log", Log);
    auto w = Today({"--today"});
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0) << w->Dump();
    const VtScreen& s = w->Screen();
    EXPECT_EQ(s.TrimmedRow(1), "2 sessions today (2027-01-02), newest first:") << w->Dump();
    EXPECT_EQ(s.TrimmedRow(2), "TIME      NODE  CALLER                     SCORE  END");
    EXPECT_EQ(s.TrimmedRow(3), "09:10:10     1  Sam Sysop                      0  error-70");
    // The two UTF-8 bytes C3 AB come out as the single CP437 byte 89, and the escape byte as a
    // question mark.
    EXPECT_EQ(s.TrimmedRow(4), "08:30:00     2  Zo\x89 ?[2J                     500  quit") << "cleaned";
    EXPECT_EQ(s.TrimmedRow(5), "Also in the log today: 1 notice, 1 damaged line (skipped); see brimval.log");
    // Checked in the raw bytes, since a terminal would act on the sequence and show no trace of it
    // as text.
    EXPECT_EQ(w->Bytes().find("\x1b[2J"), std::string::npos) << "the name's escape never reaches the terminal";
    EXPECT_EQ(w->Bytes().find("Night Owl"), std::string::npos) << "yesterday's session";
}

TEST_F(WatchTodayTest, TheLogNamedElsewhereOrMissing) {
    e2e::WriteFile(dir / "elsewhere.log", Log);
    // There is no brimval.log in this test, so two sessions can only come from the file the
    // variable names.
    auto named = Today({"--today"}, {{"RERUDIRAR_LOG", dir / "elsewhere.log"}});
    ASSERT_TRUE(named->WaitForExit()) << named->Dump();
    EXPECT_EQ(named->ExitCode(), 0);
    EXPECT_EQ(named->Screen().TrimmedRow(1), "2 sessions today (2027-01-02), newest first:") << named->Dump();

    // The variable still names a good log, so this message shows that --log wins over it. A
    // missing log is an ordinary state and exits 0, unlike the directory below, which exits 1.
    auto missing = Today({"--today", "--log", "nosuch.log"}, {{"RERUDIRAR_LOG", dir / "elsewhere.log"}});
    ASSERT_TRUE(missing->WaitForExit()) << missing->Dump();
    EXPECT_EQ(missing->ExitCode(), 0);
    EXPECT_EQ(missing->Screen().TrimmedRow(1), "No session log at nosuch.log yet: no sessions today (2027-01-02).")
        << missing->Dump();

    auto notAFile = Today({"--today", "--log", dir.Path()});
    ASSERT_TRUE(notAFile->WaitForExit()) << notAFile->Dump();
    EXPECT_EQ(notAFile->ExitCode(), 1);
    EXPECT_NE(notAFile->Screen().TrimmedRow(1).find("is not a file"), std::string::npos) << notAFile->Dump();
}

// Two callers through the real door on the same (faked) day: a whole game
// and a hang-up, shown newest first with the score the caller saw.
TEST_F(WatchTodayTest, TheDoorsOwnLogReadBack) {
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "door.sys", "Night Owl BBS", 3);
    // The score goes out through a reference because ASSERT macros need a function returning void.
    // A failed one leaves only this lambda, and the test body continues.
    const auto play = [&](const std::string& name, bool hangUp, long& score) {
        e2e::DoorSysCaller who;
        who.node = 2;
        who.name = name;
        e2e::WriteFile(dir / "door.sys", e2e::CrLfLines(e2e::DoorSysLines(who)));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = "@2027-01-02 11:00:00";
        e2e::PtyDoor door(run);
        e2e::ScriptedCaller caller(door, {true, false});
        if (hangUp) {
            // The condition also plays: each poll lets the scripted caller respond, so waiting is
            // what moves the game forward.
            ASSERT_TRUE(e2e::WaitUntil(door, [&] {
                caller.Respond();
                // The first answer taken and scored: the second question waits.
                return caller.Answered() == 1 && e2e::PromptWaiting(door) &&
                       e2e::CallerRow(door, 13).find("[ ] Enter Choice") != std::string::npos;
            })) << door.Dump();
            door.HangUp();
            // Waiting for the exit lets the door finish with its log before the next caller starts
            // or the listing reads it.
            ASSERT_TRUE(door.WaitForExit()) << door.Dump();
        } else {
            ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
        }
        score = caller.Score();
    };
    long first = 0, second = 0;
    play("Ann Early", false, first);
    play("Bob Later", true, second);
    // Checked first, so that a malformed log is reported as such and not as a wrong listing.
    ASSERT_TRUE(e2e::SessionLogWellFormed(dir / "brimval.log")) << e2e::ReadFile(dir / "brimval.log");

    auto w = Today({"--today"});
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0);
    const VtScreen& s = w->Screen();
    EXPECT_EQ(s.TrimmedRow(1), "2 sessions today (2027-01-02), newest first:") << w->Dump();
    // Both doors start at the same faked 11:00, so no time is matched here; Bob is expected above
    // Ann because he played second.
    EXPECT_NE(s.TrimmedRow(3).find("     2  Bob Later  "), std::string::npos) << w->Dump();
    EXPECT_NE(s.TrimmedRow(3).find(std::to_string(second) + "  hung-up"), std::string::npos) << w->Dump();
    EXPECT_NE(s.TrimmedRow(4).find("     2  Ann Early  "), std::string::npos) << w->Dump();
    EXPECT_NE(s.TrimmedRow(4).find(std::to_string(first) + "  finished"), std::string::npos) << w->Dump();
}

}  // namespace
