// Sysop chat (F10): both sides type into one line on both screens, Esc from
// the sysop ends it, the minutes spent are given back.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "display/statusline.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/input_fixture.h"
#include "zudezu/sysop_snapshot.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int F10 = 0x4400, Esc = 27;
constexpr int64_t Minute = 60000;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ChatTest : public InputLineFixture {
protected:
    void SetUp() override {
        InputLineFixture::SetUp();
        RemoteAnsiCaller();
        Sys().keys = &looking;
        Caller.MinutesLeft = 60;
        Caller.DropFileKind = 5;  // nothing to write back when the door ends
        StatusLine();
        DisplayText("Your answer? ", 15, 0, 0, 0, 5, 1, 0, 0, 0, 0);
        start = clock.nowMs;
    }

    // The caller keeps typing a dot every 30 seconds, so a long chat is no
    // inactivity, until just before `untilMs`.
    void CallerKeepsTyping(int64_t fromMs, int64_t untilMs) {
        for (int64_t at = fromMs; at < untilMs; at += 30000) serial.Type(".", start + at);
    }

    // After Esc: Enter at the press-ENTER prompt, then the answer "x".
    void ThenAnswer(int64_t atMs) {
        serial.Type("\r", start + atMs);
        serial.Type("x\r", start + atMs + 1000);
    }

    int Run() {
        return RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); });
    }

    LookingKeys looking{keys};
    int64_t start = 0;
};

TEST_F(ChatTest, BothSidesTypeAndTenMinutesCostNothing) {
    keys.Press(F10, start + 100);
    serial.Type("hello sysop\r", start + 1000);
    keys.PressText("hi caller\r", start + 2000);
    serial.Type("\x1b", start + 3000);  // the caller's Esc does not end the chat
    CallerKeepsTyping(30000, 10 * Minute);
    std::string row1, row3, row4;
    int16_t leftDuringChat = 0;
    looking.look = [&] {
        row1 = LocalRow(1);
        row3 = LocalRow(3);
        row4 = LocalRow(4);
        leftDuringChat = Door.TimeLeft;
    };
    keys.Press(LookingKeys::Marker, start + 10 * Minute);
    keys.Press(Esc, start + 10 * Minute + 500);
    ThenAnswer(10 * Minute + 1000);

    EXPECT_EQ(Run(), -1);

    EXPECT_EQ(row1, "Sysop CHAT active at 12:00");
    EXPECT_EQ(row3, "hello sysop");
    EXPECT_EQ(row4, "hi caller");
    const std::string seen = serial.sent;
    EXPECT_NE(seen.find("\x1b[3;1f\x1b[1;32;40mh"), std::string::npos);
    EXPECT_NE(seen.find("\x1b[4;1f\x1b[1;32;40mh"), std::string::npos);
    EXPECT_NE(seen.find("Sysop CHAT ended at 12:10"), std::string::npos);
    // The status line ran on meanwhile; the chat's minutes were given back.
    EXPECT_LT(leftDuringChat, 60);
    EXPECT_EQ(Door.TimeAdjust, -10);
    EXPECT_EQ(Door.TimeLeft, 60);
    EXPECT_EQ(Door.ChatActive, 0);
    // The interrupted question is back on both screens and goes on.
    EXPECT_EQ(LocalRow(5), "Your answer? x");
    EXPECT_EQ(Door.InputResult, "x");
}

TEST_F(ChatTest, F10DuringChatIsIgnored) {
    keys.Press(F10, start + 100);
    keys.Press(F10, start + 1000);
    keys.PressText("still one chat\r", start + 1500);
    keys.Press(F10, start + 2000);
    keys.Press(Esc, start + 3000);
    ThenAnswer(4000);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Count(serial.sent, "Sysop CHAT active"), 1u);
    EXPECT_EQ(Count(serial.sent, "Sysop CHAT ended"), 1u);
    EXPECT_EQ(Door.InputResult, "x");
}

TEST_F(ChatTest, ChatPastMidnightCountsItsRealMinutes) {
    clock.Set(23, 55, 10);
    start = clock.nowMs;
    Door.DoorStartMinute = 23 * 60 + 50;
    Caller.LogonMinute = Door.DoorStartMinute;
    StatusLine();
    const int16_t before = Door.TimeLeft;  // 60 - 5
    keys.Press(F10, start + 100);
    // Ten minutes on, past midnight, the sysop ends the chat.
    looking.look = [&] {
        clock.Set(0, 5, 10);
        keys.Press(Esc, clock.nowMs + 500);
        serial.Type("\r", clock.nowMs + 1000);
        serial.Type("x\r", clock.nowMs + 2000);
    };
    keys.Press(LookingKeys::Marker, start + 1000);

    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Door.TimeAdjust, -10);
    EXPECT_EQ(Door.TimeLeft, before);
    EXPECT_NE(serial.sent.find("Sysop CHAT ended at 00:05"), std::string::npos);
}

TEST_F(ChatTest, ChatShowsOnAnOtherwiseDarkLocalScreen) {
    Caller.LocalDisplay = 0;
    console.ClearWindow();
    keys.Press(F10, start + 100);
    serial.Type("anyone there?\r", start + 1000);
    std::string row3;
    looking.look = [&] { row3 = LocalRow(3); };
    keys.Press(LookingKeys::Marker, start + 2000);
    keys.Press(Esc, start + 2500);
    ThenAnswer(3000);

    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(row3, "anyone there?");
    EXPECT_EQ(Caller.LocalDisplay, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRow(row), "") << "row " << row;
}

TEST_F(ChatTest, CarrierLossDuringChatEndsTheDoorWithinASecond) {
    Door.BbsName = "Brimvale BBS";
    keys.Press(F10, start + 100);
    serial.Type("bye", start + 1000);
    const int64_t dropAt = start + 5300;
    serial.DropCarrierAt(dropAt);
    EXPECT_EQ(Run(), 0);
    EXPECT_LE(clock.nowMs - clock.slept - dropAt, 1000);
    EXPECT_EQ(LocalRow(10).substr(19), "Carrier lost ... Loading Brimvale BBS");
}

}  // namespace
