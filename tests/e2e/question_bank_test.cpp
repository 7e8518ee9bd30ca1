// A question bank the door cannot use: the caller hears the game's own
// words ("out of questions"), and the sysop is told why in ZUDEZU.ERR and on
// standard error, naming the missing files.
#include <gtest/gtest.h>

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
