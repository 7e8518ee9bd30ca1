// DetectTerminal and PressEnter against scripted terminals.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "support/FakePlatform.h"
#include "zudezu/input_fixture.h"
#include "zudezu/DoorState.h"
#include "zudezu/zudezu.h"

namespace {

const std::string Request = "\x1b[6n";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class DetectTerminalTest : public InputLineFixture {
protected:
    void SetUp() override {
        InputLineFixture::SetUp();
        RemoteAnsiCaller();
        Caller.AnsiActive = 0;
        start = clock.nowMs;
    }
    int64_t Elapsed() const { return clock.nowMs - start; }
    int64_t start = 0;
};

TEST_F(DetectTerminalTest, LocalModeSendsNothingAndSetsAnsi) {
    LocalCaller();
    Caller.AnsiActive = 0;
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, -1);
    EXPECT_EQ(serial.sent, "");
    EXPECT_EQ(Elapsed(), 0);
}

TEST_F(DetectTerminalTest, AnswerInTheFirstWaitEndsItAtOnce) {
    serial.Type("\x1b[12;1R", start + 300);
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, -1);
    EXPECT_EQ(Count(serial.sent, Request), 1u);
    EXPECT_LT(Elapsed(), 400);
    // The rest of the answer is not left for the game's first input.
    EXPECT_EQ(serial.ComReadChar(), 0);
}

TEST_F(DetectTerminalTest, AnswerThreeSecondsLateIsFoundInTheSecondAttempt) {
    serial.Type("\x1b[1;1R", start + 3000);
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, -1);
    EXPECT_EQ(Count(serial.sent, Request), 2u);
    EXPECT_GE(Elapsed(), 3000);
    EXPECT_LT(Elapsed(), 3200);
}

TEST_F(DetectTerminalTest, TypingBeforeTheRequestDoesNotCount) {
    // A "[" typed before the probe is purged; an echo without one is no answer.
    serial.Type("[[[");
    serial.Type("6n", start + 100);
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, 0);
    EXPECT_EQ(Count(serial.sent, Request), 2u);
}

TEST_F(DetectTerminalTest, SilenceCostsFourSecondsAndKeepsTheReadersValue) {
    for (int16_t before : {0, -1}) {
        Caller.AnsiActive = before;
        serial.sent.clear();
        start = clock.nowMs;
        DetectTerminal();
        EXPECT_EQ(Caller.AnsiActive, before);
        EXPECT_EQ(Count(serial.sent, Request), 2u);
        EXPECT_GE(Elapsed(), 3900);
        EXPECT_LE(Elapsed(), 4100);
        // Waiting, not spinning: a few wake-ups a second at most.
        EXPECT_LE(waiter.waits, 100);
    }
}

TEST_F(DetectTerminalTest, CarrierLostDuringTheProbeEndsTheDoorAtOnce) {
    Caller.DropFileKind = 5;  // nothing to write back
    serial.DropCarrierAt(start + 700);
    EXPECT_EQ(RunUntilExit([] { DetectTerminal(); }), 0);
    EXPECT_LE(Elapsed() - clock.slept, 800);
    EXPECT_EQ(LocalRow(10).substr(19, 16), "Carrier lost ...");
}

class PressEnterTest : public InputLineFixture {};

TEST_F(PressEnterTest, WithAnsiThePromptLeavesNoTrace) {
    RemoteAnsiCaller();
    DisplayText("Question ten", 15, 0, 0, 0, 10, 5, 0, 0, 0, 0);
    const int16_t column = Door.CursorColumn;
    serial.sent.clear();
    serial.Type("abc", clock.nowMs + 500);
    serial.Type("\r", clock.nowMs + 1500);
    PressEnter();

    // The prompt went to row 23, centred (" Press (ENTER) to Continue " is 27
    // long), and was cleared again.
    EXPECT_NE(serial.sent.find("\x1b[23;26f"), std::string::npos) << serial.sent;
    EXPECT_NE(serial.sent.find("ENTER"), std::string::npos);
    EXPECT_EQ(LocalRow(23), "");
    EXPECT_EQ(LocalRow(10), "    Question ten");
    EXPECT_EQ(Door.CursorRow, 10);
    EXPECT_EQ(Door.CursorColumn, column);
    // What was typed is kept but shown on neither screen.
    EXPECT_EQ(serial.sent.find("abc"), std::string::npos);
    EXPECT_EQ(Door.InputResult, "abc");
    EXPECT_EQ(Door.NoInputNewline, 0);
}

TEST_F(PressEnterTest, OnTheLastRowTheTextMovesUpFirst) {
    RemoteAnsiCaller();
    DisplayText("bottom line", 15, 0, 0, 0, 23, 1, 0, 0, 0, 0);
    keys.Press(13, clock.nowMs + 200);
    PressEnter();
    EXPECT_EQ(LocalRow(22), "bottom line");
    EXPECT_EQ(LocalRow(23), "");
    EXPECT_EQ(Door.CursorRow, 23);
}

TEST_F(PressEnterTest, WithoutAnsiThePromptStays) {
    RemoteAnsiCaller();
    Caller.AnsiActive = 0;
    Caller.LocalDisplay = 0;
    DisplayText("Question ten", 15, 0, 0, 0, 10, 1, 0, 0, 0, 0);
    serial.sent.clear();
    serial.Type("\r", clock.nowMs + 500);
    PressEnter();
    const std::string prompt = std::string(27, ' ') + " Press (ENTER) to Continue ";
    EXPECT_EQ(serial.sent, "\r\n" + prompt);
    EXPECT_EQ(Door.CursorRow, 11);
    EXPECT_EQ(Door.CursorColumn, 1 + static_cast<int>(prompt.size()));
}

}  // namespace
