// DetectTerminal and PressEnter against scripted terminals.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "support/FakePlatform.h"
#include "support/VtScreen.h"
#include "zudezu/input_fixture.h"
#include "zudezu/doorstate.h"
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
        // These cases are about the ANSI question alone: the character set
        // is the sysop's, so no second question follows.
        system.env["RERUDIRAR_CHARSET"] = "cp437";
        // The drop file's word on ANSI has its own case below.
        Caller.AnsiGraphics = 0;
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

// A terminal that never answers: the drop file's word on ANSI decides, as
// AnsiActive from the formats that carry it or the graphics field
// (DOOR.SYS "GR", DORINFO 1, ...) as AnsiGraphics.
TEST_F(DetectTerminalTest, SilenceCostsFourSecondsAndTheDropFileDecides) {
    struct Case {
        int16_t active, graphics, expected;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{-1, 0, -1}, Case{0, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << c.active << "/" << c.graphics);
        Caller.AnsiActive = c.active;
        Caller.AnsiGraphics = c.graphics;
        serial.sent.clear();
        waiter.waits = 0;
        start = clock.nowMs;
        DetectTerminal();
        EXPECT_EQ(Caller.AnsiActive, c.expected);
        EXPECT_EQ(serial.Charset(), LineCharset::Cp437);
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

// The character-set question, asked of real emulators: a UTF-8 terminal and
// two 8-bit ones (a CP437 BBS terminal, an 8-bit xterm). The terminal had
// a BBS menu on it with the cursor after its prompt; the probe must leave
// every cell as it was and the cursor where it stood.
class CharsetProbeTest : public InputLineFixture {
protected:
    void SetUp() override {
        InputLineFixture::SetUp();
        RemoteAnsiCaller();
        Caller.AnsiActive = 0;
    }

    int64_t start = 0;

    // The caller's terminal answers after latencyMs.
    void Attach(VtScreen& vt, int latencyMs = 40) {
        vt.OnReply([this, latencyMs](const std::string& reply) {
            serial.Type(reply, clock.nowMs + latencyMs);
        });
        serial.terminal = [&vt](std::string_view bytes) { vt.Feed(bytes); };
    }
};

TEST_F(CharsetProbeTest, UnicodeTerminalGetsUtf8EightBitOnesCp437AndNoTraceIsLeft) {
    VtScreen::Setup eightBitXterm = VtScreen::Xterm();
    eightBitXterm.utf8 = false;
    struct Case {
        const char* name;
        VtScreen::Setup setup;
        LineCharset expected;
    };
    for (const Case& c : {Case{"UTF-8 xterm", VtScreen::Xterm(), LineCharset::Utf8},
                          Case{"CP437 BBS terminal", VtScreen::PcDriver(), LineCharset::Cp437},
                          Case{"8-bit xterm", eightBitXterm, LineCharset::Cp437}}) {
        // Where the cursor stood: after a prompt, at column 1 of a fresh
        // line, and too near the right edge for two cells.
        for (const std::string& menu :
             {std::string("\x1b[3;1HMain menu\r\n\r\nYour choice: "),
              std::string("\x1b[3;1HMain menu\r\n\r\n"),
              std::string("\x1b[3;1HMain menu\x1b[5;79H")}) {
            SCOPED_TRACE(testing::Message() << c.name << " / " << menu.substr(5));
            VtScreen vt(25, 80, c.setup);
            vt.Feed(menu);
            std::vector<std::string> before;
            for (int r = 1; r <= 25; ++r) before.push_back(vt.RowText(r));
            const int row = vt.CursorRow(), column = vt.CursorColumn();
            Attach(vt);
            serial.SetCharset(LineCharset::Cp437);
            serial.sent.clear();
            start = clock.nowMs;

            DetectTerminal();
            EXPECT_EQ(Caller.AnsiActive, -1);
            EXPECT_EQ(serial.Charset(), c.expected);
            EXPECT_EQ(Count(serial.sent, "\x1b[6n"), 2u);
            // One more round trip than the ANSI question alone.
            EXPECT_LE(clock.nowMs - start, 2 * 40 + 2 * 100);
            for (int r = 1; r <= 25; ++r) EXPECT_EQ(vt.RowText(r), before[r - 1]) << "row " << r;
            EXPECT_EQ(vt.CursorRow(), row);
            EXPECT_EQ(vt.CursorColumn(), column);
            // Nothing of the answers is left for the game's first input.
            EXPECT_EQ(serial.ComReadChar(), 0);
            serial.terminal = nullptr;
        }
    }
}

// The sysop's word first (the command line, then RERUDIRAR_CHARSET), then
// the drop file's, and only then the terminal's answer.
TEST_F(CharsetProbeTest, ChoiceOrder) {
    struct Case {
        const char* commandLine;
        const char* setting;  // nullptr: not set
        int16_t dropFile;
        bool utf8Terminal;
        LineCharset expected;
        bool probed;
    };
    const LineCharset U = LineCharset::Utf8, C = LineCharset::Cp437;
    const Case cases[] = {
        {"BRIMVAL.CFG", nullptr, 0, true, U, true},
        {"BRIMVAL.CFG", nullptr, 0, false, C, true},
        {"BRIMVAL.CFG /CP437", nullptr, 0, true, C, false},
        {"brimval.cfg /utf8", nullptr, 0, false, U, false},
        {"/UTF8 BRIMVAL.CFG /FD", "cp437", 1, false, U, false},
        {"BRIMVAL.CFG /CP437", "utf8", 2, true, C, false},
        {"BRIMVAL.CFG", "UTF8", 1, false, U, false},
        {"BRIMVAL.CFG", "cp437", 2, true, C, false},
        {"BRIMVAL.CFG", "auto", 2, false, U, false},
        {"BRIMVAL.CFG", nullptr, 1, true, C, false},
        {"BRIMVAL.CFG", "auto", 0, true, U, true},
        {"BRIMVAL.CFG", "latin1", 0, false, C, true},
        // Not whole words: the terminal is asked.
        {"BRIMVAL.CFG /UTF8X", nullptr, 0, false, C, true},
        {"C:\\DOORS/CP437 BRIMVAL.CFG", nullptr, 0, true, U, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine << " / " << (c.setting ? c.setting : "-")
                                        << " / " << c.dropFile << " / " << c.utf8Terminal);
        Door.CommandLine = c.commandLine;
        system.env.clear();
        if (c.setting) system.env["RERUDIRAR_CHARSET"] = c.setting;
        Caller.DropFileCharset = c.dropFile;
        Caller.AnsiActive = 0;
        VtScreen vt(25, 80, c.utf8Terminal ? VtScreen::Xterm() : VtScreen::PcDriver());
        Attach(vt);
        serial.SetCharset(c.expected == U ? LineCharset::Cp437 : LineCharset::Utf8);
        serial.sent.clear();
        DetectTerminal();
        EXPECT_EQ(serial.Charset(), c.expected);
        EXPECT_EQ(Count(serial.sent, "\x1b[6n"), c.probed ? 2u : 1u);
        EXPECT_EQ(serial.sent.find("\xC3\xA9") != std::string::npos, c.probed);
        serial.terminal = nullptr;
    }
}

// A terminal that answers the ANSI question but not the second one stays
// CP437, after one more two-second wait; one that answers neither is not
// asked the second question at all, though the drop file says ANSI.
TEST_F(CharsetProbeTest, NoSecondAnswerStaysCp437) {
    const int64_t begin = clock.nowMs;
    serial.Type("\x1b[1;1R", begin + 100);
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, -1);
    EXPECT_EQ(serial.Charset(), LineCharset::Cp437);
    EXPECT_EQ(Count(serial.sent, "\x1b[6n"), 2u);
    EXPECT_GE(clock.nowMs - begin, 2100);
    EXPECT_LE(clock.nowMs - begin, 2300);

    serial.sent.clear();
    Caller.AnsiActive = 0;
    Caller.AnsiGraphics = -1;
    DetectTerminal();
    EXPECT_EQ(Caller.AnsiActive, -1);
    EXPECT_EQ(serial.Charset(), LineCharset::Cp437);
    EXPECT_EQ(serial.sent.find("\xC3"), std::string::npos);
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
