// The sysop's chat (F10) during a remote game: both sides type, both
// screens show it, the minutes it took are given back, and the game goes
// on at the question it interrupted.
#include <gtest/gtest.h>

#include <string>

#include "e2e/sysop_fixture.h"

namespace {

namespace xterm = e2e::xterm;

size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

class SysopChatTest : public SysopDoorTest {
protected:
    // The text on both screens.
    void ExpectBoth(const std::string& text) {
        ASSERT_TRUE(door->WaitForText(text)) << door->Dump();
        ASSERT_TRUE(door->WaitForSysopText(text)) << door->Dump();
    }
};

TEST_F(SysopChatTest, TenMinutesOfChatFromBothSidesCostNoTime) {
    ToFirstQuestion();
    ASSERT_TRUE(WaitTimeLeft(60));
    const std::string callerBefore = e2e::ScreenText(door->CallerScreen());

    door->SysopType(xterm::F10);
    ExpectBoth("Sysop CHAT active at 10:00");
    EXPECT_EQ(e2e::CallerRow(*door, 1), "Sysop CHAT active at 10:00");

    // The clock moves on in steps shorter than the keyboard time-out, with
    // typing in between, as in a real chat.
    door->Type("Hello sysop\r");
    ExpectBoth("Hello sysop");
    clock->Set("2026-12-22 10:02:40");
    door->SysopType("Hi caller, the sysop here\r");
    ExpectBoth("Hi caller, the sysop here");

    // F10 again inside the chat: refused.
    door->SysopType(xterm::F10);
    clock->Set("2026-12-22 10:05:20");
    door->Type("Still chatting\r");
    ExpectBoth("Still chatting");
    clock->Set("2026-12-22 10:08:00");
    // Both type into the same line.
    door->SysopType("Half from the sysop, ");
    ExpectBoth("Half from the sysop, ");
    door->Type("half from the caller\r");
    ExpectBoth("Half from the sysop, half from the caller");
    EXPECT_EQ(Count(door->CallerBytes(), "Sysop CHAT active"), 1u);
    EXPECT_EQ(Count(door->SysopBytes(), "Sysop CHAT active"), 1u);

    clock->Set("2026-12-22 10:10:20");
    door->SysopType(xterm::Esc);
    ExpectBoth("Sysop CHAT ended at 10:10");
    // Ten minutes in the door, ten given back.
    ASSERT_TRUE(WaitTimeLeft(60));
    ASSERT_TRUE(e2e::WaitSysopAt(*door, 25, 75, "10:10"));

    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] {
        return e2e::ScreenText(door->CallerScreen()) == callerBefore &&
               door->CallerScreen().CursorRow() == 13 && door->CallerScreen().CursorColumn() == 21;
    })) << door->Dump();
    ASSERT_TRUE(e2e::WaitMirror(*door));

    AnswerAndFinish();
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), doorSys);
}

// A caller on a UTF-8 terminal (found so by the door's probe) types
// letters beyond ASCII in the chat: the sysop's screen shows each as the
// PC's letter, and the caller's own screen shows them back as typed.
TEST_F(SysopChatTest, Utf8CallersLettersArriveAsThePcLetters) {
    extra.env["LC_ALL"] = "C.UTF-8";  // the sysop's terminal shows Unicode
    extra.sysopScreen.utf8 = true;
    ToFirstQuestion();
    door->SysopType(xterm::F10);
    ExpectBoth("Sysop CHAT active at 10:00");
    // "Grüße aus Zürich, café £5", and a character the PC has no code for.
    door->Type("Gr\xC3\xBC\xC3\x9F" "e aus Z\xC3\xBCrich, caf\xC3\xA9 \xC2\xA3" "5 \xE2\x82\xAC!\r");
    ExpectBoth("Gr\x81\xE1" "e aus Z\x81rich, caf\x82 \x9C" "5 !");
    // The echo went back to the caller as UTF-8, not as the PC's bytes.
    EXPECT_NE(door->CallerBytes().find("\u00A3"), std::string::npos);
    door->SysopType(xterm::Esc);
    ExpectBoth("Sysop CHAT ended at 10:00");
}

}  // namespace
