// InputLine against scripted callers and sysops: what it returns, what both
// screens show and where the cursor ends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "zudezu/input_fixture.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

// A fresh working directory for a test that lets the door write its files.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char pattern[] = "/tmp/brim-input-XXXXXX";
        path_ = ::mkdtemp(pattern);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }

private:
    std::filesystem::path path_, old_;
};

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The remote stream without its ESC [ ... sequences: what a plain reading
// of the caller's screen shows, line ends included.
std::string Visible(const std::string& sent) {
    std::string out;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
            i += 2;
            while (i < sent.size() && !(sent[i] >= '@' && sent[i] <= '~')) ++i;
            continue;
        }
        out += sent[i];
    }
    return out;
}

// One scripted arrival, at a time after the input began.
struct Arrival {
    int64_t atMs;
    std::string remote;      // bytes from the caller
    std::vector<int> local;  // PC key codes from the sysop
};

struct InputCase {
    const char* name;
    int maxLength;
    int32_t timeout;
    int autoEnter;
    int echo;
    bool fossil;
    bool noNewline;
    std::vector<Arrival> script;
    std::string result;
    std::string remoteShows;  // Visible(sent)
    std::string row1;         // local screen row 1
    int row, column;          // tracked cursor afterwards
};

std::vector<int> Keys(const std::string& text) { return {text.begin(), text.end()}; }

const std::string Eighty = std::string(79, 'x') + "z";

const InputCase InputCases[] = {
    {"OneKeyAutoEnter", 1, 0, 1, 1, false, false, {{500, "b", {}}}, "b", "b\r\n", "b", 2, 1},
    {"OneKeyAutoEnterNoNewline", 1, 0, 1, 1, false, true, {{500, "b", {}}}, "b", "b", "b", 1, 2},
    {"HiddenOneKey", 1, 0, 1, 0, false, false, {{0, "", {'q'}}}, "q", "\r\n", "", 2, 1},
    {"EnterFromCaller", 0, 0, 1, 1, false, false, {{0, "hi\r", {}}}, "hi", "hi\r\n", "hi", 2, 1},
    {"EnterFromSysop", 0, 0, 1, 1, false, false, {{0, "hi", {}}, {900, "", {13}}}, "hi",
     "hi\r\n", "hi", 2, 1},
    {"BothSidesTypeOneLine", 0, 0, 1, 1, false, false,
     {{100, "a", {}}, {200, "", Keys("b")}, {300, "c", {}}, {400, "", {13}}}, "abc", "abc\r\n",
     "abc", 2, 1},
    {"EightyFirstRefused", 80, 0, 0, 1, false, false, {{0, Eighty + "y\r", {}}}, Eighty,
     Eighty + "\a\r\n", Eighty, 2, 1},
    {"CodeCharacterEchoedAsItself", 0, 0, 1, 1, false, false, {{0, "}a} ~b\r", {}}}, "}a} ~b",
     "}a} ~b\r\n", "}a} ~b", 2, 1},
    {"StarDroppedWithFossil", 0, 0, 1, 1, true, false, {{0, "a*b\r", {}}}, "ab", "ab\r\n", "ab",
     2, 1},
    {"StarKeptWithoutFossil", 0, 0, 1, 1, false, false, {{0, "a*b\r", {}}}, "a*b", "a*b\r\n",
     "a*b", 2, 1},
    {"RemoteCursorKeyIsText", 0, 0, 1, 1, false, false, {{0, "\x1b[A\r", {}}}, "[A", "[A\r\n",
     "[A", 2, 1},
    {"RemoteBackspace", 0, 0, 1, 1, false, false, {{0, "abc\bd\r", {}}}, "abd",
     "abc\b \bd\r\n", "abd", 2, 1},
    {"SysopBackspace", 0, 0, 1, 1, false, false, {{0, "abc", {}}, {500, "", {8, 'd', 13}}},
     "abd", "abc\b \bd\r\n", "abd", 2, 1},
    // The PC's letters above 127 are text; other controls are not.
    {"HighBytesAreTextControlsIgnored", 0, 0, 1, 1, false, false, {{0, "a\x82\x01\n" "b\x9c\r", {}}},
     "a\x82" "b\x9c", "a\x82" "b\x9c\r\n", "a\x82" "b\x9c", 2, 1},
    {"TimeoutEvenWhileTyping", 0, 10, 1, 1, false, false,
     {{500, "a", {}}, {3500, "b", {}}, {7500, "c", {}}, {10500, "d", {}}, {11000, "e", {}}},
     "-1", "abcde", "abcde", 1, 6},
};

class InputLineTable : public InputLineFixture, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputLineTable, ResultEchoAndCursor) {
    const InputCase& c = GetParam();
    RemoteAnsiCaller();
    Door.UseFossil = c.fossil ? 1 : 0;
    Door.NoInputNewline = c.noNewline ? 1 : 0;
    const int64_t start = clock.nowMs;
    for (const Arrival& a : c.script) {
        if (!a.remote.empty()) serial.Type(a.remote, start + a.atMs);
        for (int key : a.local) keys.Press(key, start + a.atMs);
    }

    InputLine(c.maxLength, c.timeout, 10, 0, c.autoEnter, "", 11, 0, 0, 0, c.echo);

    EXPECT_EQ(Door.InputResult, c.result);
    EXPECT_EQ(Visible(serial.sent), c.remoteShows);
    EXPECT_EQ(LocalRow(1), c.row1);
    EXPECT_EQ(Door.CursorRow, c.row);
    EXPECT_EQ(Door.CursorColumn, c.column);
    EXPECT_EQ(Door.NoInputNewline, 0);
}

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Scripts, InputLineTable, ::testing::ValuesIn(InputCases),
                         [](const auto& info) { return std::string(info.param.name); });

class InputLineTest : public InputLineFixture {};

TEST_F(InputLineTest, TimeoutFiresOnTheFirstPassAfterItsLimitWithoutSpinning) {
    RemoteAnsiCaller();
    const int64_t start = clock.nowMs;
    InputLine(0, 10, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Door.InputResult, "-1");
    EXPECT_GE(clock.nowMs - start, 11000);
    EXPECT_LT(clock.nowMs - start, 11100);
    // One wait per idle second, not one per pass of a spinning loop.
    EXPECT_LE(waiter.waits, 12);
    // Only the (empty) prompt went out; a time-out ends no line.
    EXPECT_EQ(serial.sent, "\x1b[1;1f\x1b[1;36;40m\x1b[0m");
}

TEST_F(InputLineTest, EchoComesInTheGivenColours) {
    RemoteAnsiCaller();
    serial.Type("A\r");
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_NE(serial.sent.find("\x1b[1;1f\x1b[1;32;40mA"), std::string::npos) << serial.sent;
    EXPECT_EQ(console.At(1, 1).ch, 'A');
    EXPECT_EQ(console.At(1, 1).attr, 0x0A);
}

TEST_F(InputLineTest, PromptIsShownWithItsCodesAtTheGivenPlace) {
    RemoteAnsiCaller();
    serial.Type("x\r");
    InputLine(0, 0, 10, 0, 1, "Name: ", 11, 0, 5, 3, 1);
    EXPECT_EQ(LocalRow(5), "  Name: x");
    EXPECT_EQ(Door.InputResult, "x");
}

// The sentence runs past column 80 from column 1 of row 1; its last word
// straddles the edge.
const std::string Sentence =
    "the quick brown fox jumps over the lazy dog and then the quick brown incomprehensibilities";

TEST_F(InputLineTest, LongLineWrapsAtItsLastBlank) {
    RemoteAnsiCaller();
    serial.Type(Sentence + "\r");
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);

    const size_t cut = Sentence.rfind(' ');
    EXPECT_EQ(LocalRow(1), Sentence.substr(0, cut));
    EXPECT_EQ(LocalRow(2), Sentence.substr(cut + 1));
    EXPECT_EQ(Visible(serial.sent).substr(0, cut + 1), Sentence.substr(0, cut + 1));
    EXPECT_EQ(Door.InputResult, Sentence);
    EXPECT_EQ(Door.CursorRow, 3);
}

TEST_F(InputLineTest, BackspaceThroughTheNewLineBringsThePreviousLineBack) {
    RemoteAnsiCaller();
    const size_t cut = Sentence.rfind(' ');
    const std::string first = Sentence.substr(0, cut + 1);
    const std::string partial = Sentence.substr(cut + 1);
    serial.Type(Sentence);
    serial.Type(std::string(partial.size(), '\b'), clock.nowMs + 1000);
    serial.Type("Z\r", clock.nowMs + 2000);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);

    // The Z lands right after the blank that ended the first line: the cursor
    // went back to that line's end on both screens.
    EXPECT_EQ(Door.InputResult, first + "Z");
    EXPECT_EQ(LocalRow(1), first + "Z");
    EXPECT_EQ(LocalRow(2), "");
    const std::string placed = "\x1b[1;" + std::to_string(first.size() + 1) + "f";
    EXPECT_NE(serial.sent.rfind(placed + "\x1b[1;32;40mZ"), std::string::npos);
}

TEST_F(InputLineTest, FirstWrappedLineComesBackToTheInputsOwnColumn) {
    RemoteAnsiCaller();
    Door.CursorColumn = 41;
    // From column 41 the wrap comes as the cursor reaches column 80, after
    // "zeta "; three backspaces take "eta" back off row 2.
    serial.Type("alpha beta gamma delta epsilon zeta eta\b\b\bX\r");
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(LocalRow(1).substr(40), "alpha beta gamma delta epsilon zeta X");
    EXPECT_EQ(LocalRow(2), "");
    EXPECT_EQ(Door.InputResult, "alpha beta gamma delta epsilon zeta X");
}

TEST_F(InputLineTest, TwentyFirstWrapIsReportedAsSubscriptOutOfRange) {
    ScratchDirectory dir;
    RemoteAnsiCaller();
    std::string text;
    while (text.size() < 22 * 80) text += "word ";
    serial.Type(text + "\r");
    EXPECT_GE(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), 0);
    EXPECT_NE(ReadFile("ZUDEZU.ERR").find("ReruDirar: ERROR #  9  in Line"), std::string::npos);
}

TEST_F(InputLineTest, TwentyWrapsAreAllowed) {
    RemoteAnsiCaller();
    std::string text;
    while (text.size() < 20 * 76) text += "word ";
    serial.Type(text + "\r");
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Door.InputResult, text);
}

TEST_F(InputLineTest, StatusLineIsRefreshedInEachThirtiethSecond) {
    RemoteAnsiCaller();
    clock.Set(12, 0, 55);
    InputLine(0, 8, 10, 0, 1, "", 11, 0, 0, 0, 1);
    // Nothing had drawn the status line before; at 12:01:00 the input did.
    EXPECT_EQ(console.RowText(25).substr(74, 5), "12:01");
}

TEST_F(InputLineTest, TypingRestartsTheInactivityClock) {
    RemoteAnsiCaller();
    serial.Type("a", clock.nowMs + 30000);
    serial.Type("\r", clock.nowMs + 31000);
    const int32_t typedAt = clock.Seconds() + 30;
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Door.LastKeyTime, typedAt);
    EXPECT_EQ(Door.LastKeyCode, 13);
}

TEST_F(InputLineTest, LocalModeReadsOnlyTheKeyboard) {
    LocalCaller();
    keys.PressText("ok\r", clock.nowMs + 100);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Door.InputResult, "ok");
    EXPECT_EQ(serial.sent, "");
    EXPECT_EQ(LocalRow(1), "ok");
}

TEST_F(InputLineTest, CarrierLossEndsTheDoorWithinASecond) {
    RemoteAnsiCaller();
    Door.BbsName = "Brimvale BBS";
    Caller.DropFileKind = 5;  // a kind with nothing to write back
    const int64_t dropAt = clock.nowMs + 5300;
    serial.DropCarrierAt(dropAt);
    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), 0);
    EXPECT_LE(clock.nowMs - clock.slept - dropAt, 1000);
    EXPECT_EQ(LocalRow(10).substr(19), "Carrier lost ... Loading Brimvale BBS");
    EXPECT_EQ(console.At(10, 20).attr, 0x0C);
    EXPECT_EQ(console.At(10, 37).attr, 0x0B);
}

}  // namespace

namespace {

// A stop that comes while the caller's input never stops arriving: the
// loop never reaches its wait, so it must ask for stops on its own.
class StopWhileFlooded : public Waiter {
public:
    explicit StopWhileFlooded(Waiter& inner) : inner_(inner) {}
    void WaitForInput(int maxMs) override { inner_.WaitForInput(maxMs); }
    void TakeStops() override {
        if (++asked == 3) ExitDoor("N");  // the stop came in by now
    }
    int asked = 0;

private:
    Waiter& inner_;
};

TEST_F(InputLineTest, AStopIsTakenWhileInputNeverStopsArriving) {
    RemoteAnsiCaller();
    StopWhileFlooded stopping(waiter);
    Sys().waiter = &stopping;
    // Backspaces keep every pass busy and the input empty.
    serial.Type(std::string(100000, '\b'), clock.nowMs);
    serial.Type("\r", clock.nowMs);
    // The door ends from the stop (an input that returned would give -1),
    // long before the flood and its Enter were read.
    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), 0);
    EXPECT_EQ(stopping.asked, 3);
}

}  // namespace
