// The local display switched off and on (F9) and the sysop's shell (F5)
// during a remote game: what the sysop's terminal shows, and that the
// caller's side goes on as before.
#include <gtest/gtest.h>

#include <string>

#include "e2e/sysop_fixture.h"

namespace {

namespace xterm = e2e::xterm;
using e2e::SysopRow;
using e2e::WaitSysopAt;

bool SysopRowsBlank(e2e::PtyDoor& door, int first, int last) {
    for (int row = first; row <= last; ++row)
        if (!SysopRow(door, row).empty()) return false;
    return true;
}

// F9 switches what the BBS calls the local display; a watcher shows the
// screen whatever it says, so the sysop's screen keeps mirroring the caller,
// and the caller's side goes on as before.
TEST_F(SysopDoorTest, LocalDisplayOffAndOnAgainLeavesTheWatchersScreen) {
    ToFirstQuestion();
    const std::string callerBefore = e2e::ScreenText(door->CallerScreen());

    // Home after F9: the help line showing means F9 was taken before it
    // (a watcher's keys reach the door in order).
    door->SysopType(xterm::F9 + xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print["));
    door->SysopType(xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 60, "HOME=Help"));
    door->Type(std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); })) << door->Dump();
    ASSERT_TRUE(e2e::WaitMirror(*door)) << "off, the sysop still sees the verdict";
    EXPECT_TRUE(WaitSysopAt(*door, 25, 60, "HOME=Help"));

    door->SysopType(xterm::F9 + xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print["));
    door->SysopType(xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 60, "HOME=Help"));
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("Sorry, you're out of questions for today!")) << door->Dump();
    ASSERT_TRUE(door->WaitForSysopText("Sorry, you're out of questions for today!")) << door->Dump();
    ASSERT_TRUE(e2e::WaitMirror(*door));

    ASSERT_TRUE(e2e::FinishGame(*door));
    EXPECT_EQ(door->ExitCode(), 0);
    // The caller's game was the one without F9: the question, the verdict.
    EXPECT_NE(callerBefore.find(question), std::string::npos);
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), doorSys);
}

class SysopShellTest : public SysopDoorTest,
                       public ::testing::WithParamInterface<e2e::CallerLine> {};

TEST_P(SysopShellTest, ShellCommandAndBackToTheSameQuestion) {
    ToFirstQuestion(GetParam());
    const std::string callerBefore = e2e::ScreenText(door->CallerScreen());
    const int row = door->CallerScreen().CursorRow(), column = door->CallerScreen().CursorColumn();
    ASSERT_EQ(row, 13);
    ASSERT_EQ(column, 21);

    door->SysopType(xterm::F5);
    ASSERT_TRUE(door->WaitForText("Sysop has exited to DOS ...")) << door->Dump();
    // The shell's prompt on the cleared sysop screen.
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] {
        return !SysopRow(*door, 1).empty() && SysopRowsBlank(*door, 5, 25);
    })) << door->Dump();
    door->SysopType("echo shell-$((6*7)) > shell.out; echo SHELL-$((6*7))\n");
    ASSERT_TRUE(door->WaitForSysopText("SHELL-42")) << door->Dump();
    // Five minutes in the shell: longer than the keyboard time-out, which
    // must not count them against the caller.
    clock->Set("2026-12-22 10:05:00");
    door->SysopType("exit\n");

    ASSERT_TRUE(door->WaitForText("I'm back. Thanks for waiting!")) << door->Dump();
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] {
        return e2e::ScreenText(door->CallerScreen()) == callerBefore &&
               door->CallerScreen().CursorRow() == row &&
               door->CallerScreen().CursorColumn() == column;
    })) << door->Dump();
    ASSERT_TRUE(e2e::WaitMirror(*door));
    EXPECT_EQ(e2e::ReadFile(dir / "shell.out"), "shell-42\n");

    // The interrupted question takes its answer; the five minutes came off
    // the caller's time.
    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{19, "55"}}));
}

INSTANTIATE_TEST_SUITE_P(Lines, SysopShellTest,
                         ::testing::Values(e2e::CallerLine::Direct, e2e::CallerLine::Stdio),
                         [](const auto& info) {
                             return info.param == e2e::CallerLine::Direct ? "Direct" : "Fossil";
                         });

}  // namespace
