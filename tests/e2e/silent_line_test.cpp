// A host that never passes on the caller's hang-up (ENiGMA½ after another
// caller has left): the door's pseudo-terminal stays open and silent. The
// door ends by its keyboard timeout, says so, and gives the drop file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"

namespace {

TEST(SilentLine, OpenButSilentLineEndsByTheKeyboardTimeout) {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    e2e::ScratchDir dir{true};
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
    std::vector<std::string> doorSys = e2e::DoorSysLines();
    doorSys[43] = "10:00";  // logged on as the door starts
    e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg", "/FD", "--dropfile", dir / "DOOR.SYS", "--node", "1"};
    run.line = e2e::CallerLine::Stdio;
    // Sixty times as fast: the four minutes pass in four seconds.
    run.fakeTime = "@2026-12-22 10:00:00 x60";
    e2e::PtyDoor door(run);
    ASSERT_TRUE(e2e::OpenGame(door)) << door.Dump();
    std::string question;
    char right = 0;
    ASSERT_TRUE(e2e::NextQuestion(door, "", question, right)) << door.Dump();

    // Not a key for longer than the four minutes; the line stays open.
    ASSERT_TRUE(door.WaitForText("Keyboard timeout after 4.0 minutes . . .", 30000)) << door.Dump();
    ASSERT_TRUE(door.WaitForExit(15000)) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    EXPECT_NE(e2e::ReadFile(dir / "brimval.log").find(" end=inactive "), std::string::npos)
        << e2e::ReadFile(dir / "brimval.log");
    // Written back with the minutes the four idle ones left.
    const std::string back = e2e::ReadFile(dir / "DOOR.SYS");
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = back.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(back.substr(from, end - from));
    ASSERT_GE(lines.size(), 19u) << back;
    const int left = std::stoi(lines[18]);
    EXPECT_GE(left, 54) << back;
    EXPECT_LE(left, 56) << back;
}

}  // namespace
