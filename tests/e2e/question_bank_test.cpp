// A question bank the door cannot use: the caller hears the game's own
// words ("out of questions"), and the sysop is told why in ZUDEZU.ERR and on
// standard error, naming the missing files.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"

namespace {

namespace fs = std::filesystem;

struct BankCase {
    const char* name;
    int missing;      // quesnu1..quesnuN removed
    bool emptyRest;   // the others cut to nothing
    const char* said;
};

class UnusableBank : public ::testing::TestWithParam<BankCase> {};

TEST_P(UnusableBank, TheSysopIsToldWhy) {
    const BankCase& c = GetParam();
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS");
    e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    for (int file = 1; file <= 30; ++file) {
        const std::string path = dir / ("quesnu" + std::to_string(file));
        if (file <= c.missing) {
            fs::remove(path);
        } else if (c.emptyRest) {
            e2e::WriteFile(path, "");
        }
    }
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    e2e::PtyDoor door(run);
    ASSERT_TRUE(e2e::OpenGame(door));
    ASSERT_TRUE(door.WaitForText("Sorry, you're out of questions for today!")) << door.Dump();
    door.Signal(SIGTERM);
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    const std::string log = e2e::ReadFile(dir / "ZUDEZU.ERR");
    EXPECT_NE(log.find("ReruDirar: NOTICE #  53"), std::string::npos) << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_NE(door.ErrorOutput().find(c.said), std::string::npos) << door.ErrorOutput();
    EXPECT_EQ(door.CallerBytes().find("question bank"), std::string::npos) << "the sysop's words, not the caller's";
}

INSTANTIATE_TEST_SUITE_P(
    Banks, UnusableBank,
    ::testing::Values(BankCase{"AllMissing", 30, false, "30 of quesnu1 to quesnu30 are missing (quesnu1, quesnu2, quesnu3, ...)"},
                      BankCase{"AllEmpty", 0, true, "quesnu1 to quesnu30 hold no question that can be asked"},
                      BankCase{"SomeMissingRestEmpty", 2, true, "2 of quesnu1 to quesnu30 are missing (quesnu1, quesnu2)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Question files the door's user may not read (copied by root with a mode
// that keeps others out): each is an error in the session log, and the
// caller plays on with the rest; with none left, the game's own words.
TEST(UnreadableBank, EachFileIsAnErrorAndTheGamePlaysOnWithTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as another user";
    for (const bool oneReadable : {true, false}) {
        SCOPED_TRACE(oneReadable ? "one file readable" : "none readable");
        e2e::ScratchDir dir;
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS");
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
        for (int file = 1; file <= 30; ++file)
            if (!(oneReadable && file == 7)) ::chmod((dir / ("quesnu" + std::to_string(file))).c_str(), 0);
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // The door directory is the door user's; only the bank (root's, mode
        // 000) is closed to it.
        ASSERT_EQ(::chown(dir.Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown((dir / "DOOR.SYS").c_str(), nobody->pw_uid, nobody->pw_gid), 0);  // the BBS's
        e2e::DoorRun run;
        run.workDir = dir.Path();
        // On the host's standard streams: the caller's pty is root's.
        run.args = {"brimval.cfg", "/FD"};
        run.line = e2e::CallerLine::Stdio;
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        run.inChild = [uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
        };
        e2e::PtyDoor door(run);
        ASSERT_TRUE(e2e::OpenGame(door)) << door.Dump();
        const char* shown = oneReadable ? "Question 7-" : "Sorry, you're out of questions for today!";
        ASSERT_TRUE(door.WaitForText(shown)) << door.Dump();
        door.Signal(SIGTERM);
        ASSERT_TRUE(door.WaitForExit()) << door.Dump();
        const std::string log = e2e::ReadFile(dir / "brimval.log");
        EXPECT_NE(log.find("error-70 place=1205 question file unreadable, its questions left out: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
        // Once a file, however often the draw came back to it.
        EXPECT_EQ(log.find("open quesnu1:"), log.rfind("open quesnu1:")) << log;
        EXPECT_EQ(log.find("error-70 place=1206"), std::string::npos) << "the directory itself is writable";
        EXPECT_NE(log.find(" end=stopped "), std::string::npos) << log;
        EXPECT_EQ(door.CallerBytes().find("unreadable"), std::string::npos);
    }
}

}  // namespace
