// The sysop's keys at the PC during a remote game: time and level, the
// toggles on the help line, Alt-X, each as an xterm sends it; the status
// line read back from the sysop's terminal and DOOR.SYS from the disk.
#include <gtest/gtest.h>

#include <string>

#include "e2e/sysop_fixture.h"
#include "support/E2ePcboard.h"

namespace {

namespace xterm = e2e::xterm;
using e2e::SysopRow;
using e2e::WaitSysopAt;

TEST_F(SysopDoorTest, TimeAndLevelKeysShowAndGoBackToTheBbs) {
    ToFirstQuestion();
    ASSERT_TRUE(WaitTimeLeft(60));
    ASSERT_TRUE(WaitLevel(100));

    door->SysopType(xterm::Up + xterm::Up + xterm::Up);
    ASSERT_TRUE(WaitTimeLeft(75));
    door->SysopType(xterm::Down);
    ASSERT_TRUE(WaitTimeLeft(70));
    door->SysopType(xterm::Right + xterm::Right);
    ASSERT_TRUE(WaitLevel(102));
    door->SysopType(xterm::Left);
    ASSERT_TRUE(WaitLevel(101));
    // Nothing of it reaches the caller's screen.
    EXPECT_EQ(door->CallerBytes().find("Sec("), std::string::npos);

    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{15, "101"}, {19, "70"}}));
}

// A caller with the most minutes a BBS can give: the sysop's Up gives more
// still. The sum stays at the top instead of wrapping to a negative count
// that threw the caller out as "time has expired"; five digits show as
// "9999+" clear of the clock; DOOR.SYS gets the minutes back unchanged.
TEST_F(SysopDoorTest, UpWithTheMostMinutesLeftKeepsThemAll) {
    doorSys[18] = "32767";
    e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
    ToFirstQuestion();
    ASSERT_TRUE(WaitSysopAt(*door, 25, 69, "9999+ 10:0"));
    door->SysopType(xterm::Up + xterm::Up);
    // Taken after both Ups and a time check each: the door is still here.
    door->SysopType(xterm::Right);
    ASSERT_TRUE(WaitLevel(101));
    EXPECT_TRUE(WaitSysopAt(*door, 25, 69, "9999+ 10:0"));
    EXPECT_EQ(door->CallerBytes().find("time has expired"), std::string::npos);

    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{15, "101"}, {19, "32767"}}));
}

TEST_F(SysopDoorTest, TogglesFlipOnTheHelpLineAndGoBackToTheBbs) {
    ToFirstQuestion();
    // Printer, page bell, caller alarm: columns 12, 24, 47 of row 25.
    door->SysopType(xterm::F3);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]"));
    EXPECT_NE(SysopRow(*door, 24).find("= Add Time"), std::string::npos) << door->Dump();
    door->SysopType(xterm::F4);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[N]"));
    door->SysopType(xterm::F7);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]"));
    door->SysopType(xterm::F7);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[N]"));

    // Home: back to the status line, then the help line again, then back.
    door->SysopType(xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 60, "HOME=Help"));
    EXPECT_EQ(SysopRow(*door, 24).find("= Add Time"), std::string::npos) << door->Dump();
    door->SysopType(xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 24, 6, "= Add Time     "));
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, "  F3=Print[Y]  F4=Page[Y]"));
    door->SysopType(xterm::Home);
    ASSERT_TRUE(WaitSysopAt(*door, 25, 60, "HOME=Help"));
    EXPECT_EQ(door->CallerBytes().find("F3=Print"), std::string::npos);

    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{7, "Y"}, {8, "Y"}, {9, "N"}}));
}

// Alt-X belongs to PCBoard's drop files; with DOOR.SYS the status line has
// no sysop-next mark and the key leaves everything as it was.
TEST_F(SysopDoorTest, AltXWithDoorSysDoesNothing) {
    ToFirstQuestion();
    ASSERT_TRUE(WaitTimeLeft(60));
    const std::string before = e2e::ScreenText(door->SysopScreen());
    const std::string callerBefore = e2e::ScreenText(door->CallerScreen());

    // Up after it shows when the door has taken both keys.
    door->SysopType(xterm::AltX);
    door->SysopType(xterm::Up);
    ASSERT_TRUE(WaitTimeLeft(65));
    std::string after = e2e::ScreenText(door->SysopScreen());
    // Only the minutes left may differ.
    after.replace(after.rfind(" 65 "), 4, " 60 ");
    EXPECT_EQ(after, before);
    EXPECT_EQ(door->SysopScreen().Char(24, 74), ' ');
    EXPECT_EQ(e2e::ScreenText(door->CallerScreen()), callerBefore);

    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), DoorSysWith({{19, "65"}}));
}

// With a PCBoard caller Alt-X marks what the caller does after the door:
// "X" and blank in turn, blinking at column 74 of the status line, and the
// mark goes back in PCBOARD.SYS byte 8.
class PcboardSysopTest : public SysopDoorTest {
protected:
    void SetUp() override {
        SysopDoorTest::SetUp();
        if (IsSkipped()) return;
        pcboardSys = e2e::PcboardSys().bytes;
        e2e::WriteFile(dir / "PCBOARD.SYS", pcboardSys);
        e2e::WriteFile(dir / "PCBUSERS", e2e::UserFile());
        e2e::WriteFile(dir / "PCBOARD.DAT", e2e::PcboardDat("PCBUSERS"));
        e2e::MakeConfig(dir.Path(), dir / "PCBOARD.SYS", "Night Owl BBS", 1);
    }
    std::string pcboardSys;
};

TEST_F(PcboardSysopTest, AltXTogglesTheMarkOnTheStatusLine) {
    ToFirstQuestion();
    ASSERT_TRUE(WaitSysopAt(*door, 24, 1, "1 (38400E) JOHN SMITH"));
    EXPECT_EQ(door->SysopScreen().Char(24, 74), ' ');

    door->SysopType(xterm::AltX);
    ASSERT_TRUE(WaitSysopAt(*door, 24, 74, "X"));
    EXPECT_TRUE(door->SysopScreen().Blink(24, 74));
    door->SysopType(xterm::AltX);
    ASSERT_TRUE(WaitSysopAt(*door, 24, 74, " "));

    // The caller's ESC x is only an "x" at the answer prompt.
    door->Type(xterm::AltX + std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    EXPECT_EQ(door->SysopScreen().Char(24, 74), ' ');

    door->SysopType(xterm::AltX);
    ASSERT_TRUE(WaitSysopAt(*door, 24, 74, "X"));
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(e2e::FinishGame(*door));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    const std::string after = e2e::ReadFile(dir / "PCBOARD.SYS");
    ASSERT_EQ(after.size(), 128u);
    EXPECT_EQ(after[8], 'X');
    // Minutes used (bytes 54-55) is brought up to date; the rest is as read.
    std::string want = pcboardSys;
    want[8] = 'X';
    want.replace(54, 2, e2e::Le16(15));
    EXPECT_EQ(after, want);
}

// A caller's terminal can send the very bytes of the sysop's keys; on the
// line they are only characters of the caller's input. They are typed at a
// press-ENTER prompt, which takes any text (at the answer prompt the "A" of
// ESC [ A would be an answer).
TEST_F(SysopDoorTest, TheCallersSysopKeySequencesChangeNothing) {
    ToFirstQuestion(e2e::CallerLine::Stdio);
    ASSERT_TRUE(WaitTimeLeft(60));
    const std::string statusBefore = SysopRow(*door, 25).substr(0, 73);
    door->Type(std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); })) << door->Dump();

    door->Type(xterm::F5 + xterm::F10 + xterm::Up + xterm::Up + xterm::Up + xterm::AltX + "\r");
    ASSERT_TRUE(door->WaitForText("Sorry, you're out of questions for today!")) << door->Dump();
    // The clear of the new screen drew the status line afresh.
    ASSERT_TRUE(WaitSysopAt(*door, 25, 1, statusBefore));
    EXPECT_EQ(door->CallerBytes().find("Sysop has exited to DOS"), std::string::npos);
    EXPECT_EQ(door->CallerBytes().find("CHAT"), std::string::npos);
    EXPECT_EQ(door->SysopBytes().find("CHAT"), std::string::npos);

    ASSERT_TRUE(e2e::FinishGame(*door));
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), doorSys);
}

}  // namespace
