// DisplayText and its companions: the exact remote bytes, the plain copy,
// the tracked cursor, and the local screen against an independent terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/clreol.h"
#include "display/clrmol.h"
#include "display/display.h"
#include "support/FakePlatform.h"
#include "support/VtScreen.h"

namespace {

const std::string R = "\x1b[0m";

// The colour sequence for PC colours as the remote receives it.
std::string S(const char* body) { return std::string("\x1b[") + body + "m"; }

class DisplayTextTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        console.SetWindow(1, 23);
    }

    // Rows 1-23 of the local screen and of a terminal fed the remote bytes
    // agree cell for cell: characters and colours (only the background of a
    // blank shows).
    void ExpectSamePicture(int terminalRows = 25) {
        VtScreen vt(terminalRows, 80);
        vt.Feed(serial.sent);
        for (int row = 1; row <= 23; ++row) {
            ASSERT_EQ(LocalRow(row), vt.TrimmedRow(row)) << "row " << row;
            for (int col = 1; col <= 80; ++col) {
                const Cell local = console.At(row, col);
                if (local.ch == ' ')
                    ASSERT_EQ((local.attr >> 4) & 7, vt.Back(row, col)) << "row " << row << " column " << col;
                else
                    ASSERT_EQ(local.attr, vt.Attribute(row, col)) << "row " << row << " column " << col;
            }
        }
    }
};

TEST_F(DisplayTextTest, WorkedExampleWithSectionCode) {
    std::string text = "}That's} Right!";
    DisplayText(text, 12, 0, 0, 0, 14, 55, 0, 0, 0, 1);

    EXPECT_EQ(serial.sent, "\x1b[14;55f" + S("1;31;40") + R + S("1;37;40") + "That's" + R +
                               S("1;31;40") + " Right!" + R);
    EXPECT_EQ(text, "}That's} Right!");  // only CaseMode changes the caller's text
    EXPECT_EQ(Door.CursorRow, 14);
    EXPECT_EQ(Door.CursorColumn, 68);  // 55 + the 13 plain characters
    EXPECT_EQ(LocalRow(14), std::string(54, ' ') + "That's Right!");
    EXPECT_EQ(console.At(14, 55).attr, 0x0F);
    EXPECT_EQ(console.At(14, 62).attr, 0x0C);
    ExpectSamePicture();
}

TEST_F(DisplayTextTest, WorkedExampleWithBlinkingPrefix) {
    DisplayText("Press (%}ENTER}) now", 14, 0, 0, 0, 3, 10, 0, 0, 0, 1);
    EXPECT_EQ(serial.sent, "\x1b[3;10f" + S("1;33;40") + "Press (" + R + S("1;37;40") +
                               S("5;37;40") + "ENTER" + R + S("1;33;40") + ") now" + R);
    EXPECT_EQ(Door.CursorColumn, 10 + 17);
    EXPECT_EQ(LocalRow(3), std::string(9, ' ') + "Press (ENTER) now");
    EXPECT_EQ(console.At(3, 17).attr, 0x8F);  // ENTER blinks bright white
    ExpectSamePicture();

    // The plain copy, as a caller without ANSI receives it.
    serial.sent.clear();
    Caller.AnsiActive = 0;
    DisplayText("Press (%}ENTER}) now", 14, 0, 0, 0, 3, 10, 0, 0, 0, 1);
    EXPECT_EQ(serial.sent, "Press (ENTER) now");
}

struct TextCase {
    const char* name;
    std::string text;
    int fore, back, blink, beep, row, column, centre, caseMode, useCodes;
    std::string expected;       // remote bytes
    int rowAfter, columnAfter;  // tracked cursor
    int startRow = 5, startColumn = 20;
    int ansiActive = -1, ansiGraphics = -1, literal = 0;
};

std::vector<TextCase> TextCases() {
    const std::string s7 = S("0;37;40"), s15 = S("1;37;40");
    return {
        {"TrackedCursor", "abc", 7, 0, 0, 0, 0, 0, 0, 0, 0, "\x1b[7;20f" + s7 + "abc" + R, 7, 23, 7, 20},
        {"ColumnCappedAt80", "abcdef", 7, 0, 0, 0, 0, 0, 0, 0, 0, "\x1b[5;78f" + s7 + "abcdef" + R, 5, 80,
         5, 78},
        {"RowClampedTo23", "x", 7, 0, 0, 0, 30, 5, 0, 0, 0, "\x1b[23;5f" + s7 + "x" + R, 23, 6},
        {"NegativeRowAndWideColumnClamped", "x", 7, 0, 0, 0, -3, 99, 0, 0, 0, "\x1b[1;80f" + s7 + "x" + R,
         1, 80},
        {"CentreTen", "0123456789", 7, 0, 0, 0, 4, 0, 1, 0, 0, "\x1b[4;35f" + s7 + "0123456789" + R, 4, 45},
        {"CentreFiftyTwo", std::string(52, 'x'), 7, 0, 0, 0, 4, 0, 1, 0, 0,
         "\x1b[4;14f" + s7 + std::string(52, 'x') + R, 4, 66},
        {"CentreEmpty", "", 7, 0, 0, 0, 4, 0, 1, 0, 0, "\x1b[4;40f" + s7 + R, 4, 40},
        {"CentreSeventyNine", std::string(79, 'y'), 7, 0, 0, 0, 4, 0, 1, 0, 0,
         "\x1b[4;1f" + s7 + std::string(79, 'y') + R, 4, 80},
        {"CentreEighty", std::string(80, 'y'), 7, 0, 0, 0, 4, 0, 1, 0, 0,
         "\x1b[4;1f" + s7 + std::string(80, 'y') + R, 4, 80},
        {"CentreCountsThePlainText", "}ab}", 7, 0, 0, 0, 4, 0, 1, 0, 1,
         "\x1b[4;39f" + s7 + R + s15 + "ab" + R + s7 + R, 4, 41},
        {"CentreOfTooLongKeepsColumn", std::string(81, 'z'), 7, 0, 0, 0, 4, 0, 1, 0, 0,
         "\x1b[4;20f" + s7 + std::string(81, 'z') + R, 4, 80},
        {"UnpairedCodeShownAsItself", "Hi } there", 10, 0, 0, 0, 1, 1, 0, 0, 1,
         "\x1b[1;1f" + S("1;32;40") + "Hi } there" + R, 1, 11},
        {"TwoSectionsOfOneCode", "~a~ b ~c~", 7, 1, 0, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + S("0;37;44") + R + S("1;34;44") + "a" + R + S("0;37;44") + " b " + R + S("1;34;44") +
             "c" + R + S("0;37;44") + R,
         2, 6},
        {"NestedCodeOfAnotherCharacter", "}ab ~cd~ ef}", 7, 0, 0, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + s7 + R + s15 + "ab " + R + S("1;34;40") + "cd" + R + s7 + " ef" + R + s7 + R, 2, 9},
        {"DarkPrefix", "*~dark~ x", 15, 0, 0, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + s15 + R + S("0;34;40") + "dark" + R + s15 + " x" + R, 2, 7},
        {"DarkBlinkingPrefix", "%*^hot^!", 7, 0, 0, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + s7 + R + S("5;31;40") + "hot" + R + s7 + "!" + R, 2, 5},
        {"BlinkingDarkPrefix", "*%^hot^!", 7, 0, 0, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + s7 + R + S("5;31;40") + "hot" + R + s7 + "!" + R, 2, 5},
        {"BlinkingBrightTextKeepsIntensity", "a%@b@c", 14, 0, 1, 0, 2, 1, 0, 0, 1,
         "\x1b[2;1f" + S("1;33;40") + S("5;33;40") + "a" + R + S("1;36;40") + S("5;36;40") + "b" + R +
             S("1;33;40") + S("5;33;40") + "c" + R,
         2, 4},
        {"BlinkingDarkText", "a", 4, 0, 1, 0, 2, 1, 0, 0, 0, "\x1b[2;1f" + S("5;31;40") + "a" + R, 2, 2},
        {"BlinkingWhiteIsStillDark", "a", 7, 0, 1, 0, 2, 1, 0, 0, 0, "\x1b[2;1f" + S("5;37;40") + "a" + R, 2, 2},
        {"BlinkingGreyIsBright", "a", 8, 0, 1, 0, 2, 1, 0, 0, 0,
         "\x1b[2;1f" + S("1;30;40") + S("5;30;40") + "a" + R, 2, 2},
        {"LiteralTextKeepsCodes", "}x} *~y", 7, 0, 0, 0, 2, 1, 0, 0, 1, "\x1b[2;1f" + s7 + "}x} *~y" + R, 2,
         6, 5, 20, -1, -1, 1},
        {"WithoutCodesCharacterForCharacter", "}x}", 7, 0, 0, 0, 2, 1, 0, 0, 0, "\x1b[2;1f" + s7 + "}x}" + R,
         2, 4},
        {"AnsiWithoutColour", "}That's} Right!", 12, 0, 0, 0, 14, 55, 0, 0, 1,
         "\x1b[14;55fThat's Right!" + R, 14, 68, 5, 20, -1, 0},
        {"NoAnsiPlainOnly", "}That's} Right!", 12, 0, 1, 0, 14, 55, 0, 0, 1, "That's Right!", 14, 68, 5, 20,
         0, -1},
        {"BeepToTheRemote", "a", 7, 0, 0, 1, 1, 1, 0, 0, 0, "\x1b[1;1f" + s7 + "a" + R + "\x07", 1, 2},
        {"UpperCase", "abc", 7, 0, 0, 0, 1, 1, 0, 1, 0, "\x1b[1;1f" + s7 + "ABC" + R, 1, 4},
        {"LowerCase", "AbC", 7, 0, 0, 0, 1, 1, 0, -1, 0, "\x1b[1;1f" + s7 + "abc" + R, 1, 4},
        {"OutOfRangeColours", "a", 40, 9, 0, 0, 1, 1, 0, 0, 0, "\x1b[1;1f" + s15 + "a" + R, 1, 2},
    };
}

class DisplayTextCases : public DisplayTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DisplayTextCases, RemoteBytesAndCursor) {
    const TextCase& c = GetParam();
    Caller.AnsiActive = static_cast<int16_t>(c.ansiActive);
    Caller.AnsiGraphics = static_cast<int16_t>(c.ansiGraphics);
    Door.LiteralText = static_cast<int16_t>(c.literal);
    Door.CursorRow = static_cast<int16_t>(c.startRow);
    Door.CursorColumn = static_cast<int16_t>(c.startColumn);
    std::string text = c.text;

    DisplayText(text, c.fore, c.back, c.blink, c.beep, c.row, c.column, 0, c.centre, c.caseMode,
                c.useCodes);

    EXPECT_EQ(serial.sent, c.expected);
    EXPECT_EQ(Door.CursorRow, c.rowAfter);
    EXPECT_EQ(Door.CursorColumn, c.columnAfter);
    EXPECT_EQ(Door.LiteralText, 0);
    if (c.caseMode != 0) {
        EXPECT_EQ(text, c.expected.substr(c.expected.find('m') + 1, 3));
    }
    EXPECT_EQ(console.Attribute(), 0x0F);  // left for later direct local output
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayTextCases, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTextTest, LocalSessionSendsNothingAndLocalDisplayOffDrawsNothing) {
    Caller.LocalMode = 1;
    DisplayText("}Hello}", 7, 0, 0, 1, 3, 3, 0, 0, 0, 1);
    EXPECT_EQ(serial.sent, "");
    EXPECT_EQ(LocalRow(3), "  Hello");

    Caller.LocalMode = 0;
    Caller.LocalDisplay = 0;
    DisplayText("other", 7, 0, 0, 0, 4, 1, 0, 0, 0, 0);
    EXPECT_EQ(LocalRow(4), "");
    EXPECT_NE(serial.sent, "");
}

TEST_F(DisplayTextTest, EmptyTextMovesBothCursors) {
    DisplayText("", 0, 0, 0, 0, 9, 33, 0, 0, 0, 0);
    EXPECT_EQ(serial.sent, "\x1b[9;33f" + S("0;30;40") + R);
    EXPECT_EQ(console.CursorRow(), 9);
    EXPECT_EQ(console.CursorColumn(), 33);
    VtScreen vt;
    vt.Feed(serial.sent);
    EXPECT_EQ(vt.CursorRow(), 9);
    EXPECT_EQ(vt.CursorColumn(), 33);
}

TEST_F(DisplayTextTest, CarrierLostWhileSendingRunsTheHandler) {
    serial.DropCarrier();
    EXPECT_GE(RunUntilExit([] { DisplayText("bye", 7, 0, 0, 0, 1, 1, 0, 0, 0, 0); }), 0);
}

TEST_F(DisplayTextTest, NewLineAfterTextAndTheSamePictureForSeveralCalls) {
    ClearScreen(1);
    DisplayText("}That's} Right!", 12, 1, 0, 0, 2, 5, 1, 0, 0, 1);
    EXPECT_EQ(Door.CursorRow, 3);
    EXPECT_EQ(Door.CursorColumn, 1);
    DisplayText("%*{warm{ and ~*cool~", 7, 2, 0, 0, 0, 0, 1, 1, 0, 1);
    DisplayText("Press (%}ENTER}) now", 14, 0, 1, 0, 6, 0, 0, 1, 0, 1);
    DisplayText("plain at the edge", 10, 0, 0, 0, 8, 64, 0, 0, 0, 0);
    ClrEol(2, 9, 4);
    ClrMol(6, 35, 6, 3);
    ExpectSamePicture();
}

TEST_F(DisplayTextTest, NewLinesCountsAndTheBottomRule) {
    Door.CursorColumn = 17;
    NewLines(0);
    EXPECT_EQ(Door.CursorColumn, 17);
    EXPECT_EQ(serial.sent, "");

    Door.CursorRow = 22;
    NewLines(3);
    EXPECT_EQ(Door.CursorRow, 23);
    EXPECT_EQ(Door.CursorColumn, 1);
    // One line end per line, and one more for each line past row 23.
    EXPECT_EQ(serial.sent, "\r\n\r\n\r\n\r\n\r\n");

    // After an input ended by Enter alone the caller's own line end has
    // already moved the remote cursor.
    serial.sent.clear();
    Door.InputResult = "\r";
    NewLines(2);
    EXPECT_EQ(serial.sent, "\r\n\r\n");
    EXPECT_EQ(Door.CursorRow, 23);
}

TEST_F(DisplayTextTest, NewLinesAtTheBottomScrollOnlyTheTextArea) {
    console.PutCell(24, 1, 'S', 0x70);
    console.PutCell(25, 1, 'T', 0x70);
    DisplayText("top line", 7, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    DisplayText("bottom line", 7, 0, 0, 0, 23, 1, 1, 0, 0, 0);
    EXPECT_EQ(LocalRow(22), "bottom line");
    EXPECT_EQ(LocalRow(23), "");
    EXPECT_EQ(LocalRow(1), "");
    EXPECT_EQ(LocalRow(24), "S");
    EXPECT_EQ(LocalRow(25), "T");
    // A 24-row caller terminal scrolls by the same line.
    ExpectSamePicture(24);
}

TEST_F(DisplayTextTest, TextEndingInTheLastCellDoesNotScrollTheLocalScreen) {
    DisplayText("first", 7, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    DisplayText(std::string(80, '=').c_str(), 7, 0, 0, 0, 23, 1, 0, 0, 0, 0);
    EXPECT_EQ(LocalRow(1), "first");
    EXPECT_EQ(LocalRow(23), std::string(80, '='));
    ExpectSamePicture();
    NewLines(1);
    EXPECT_EQ(LocalRow(22), std::string(80, '='));
    ExpectSamePicture(24);
}

struct BackCase {
    int back, normalised;
    const char* sequence;
};

TEST_F(DisplayTextTest, ClearScreenNormalisesBack) {
    for (BackCase c : std::vector<BackCase>{{9, 1, "1;37;44"},
                                            {17, 1, "1;37;44"},
                                            {30, 6, "1;37;43"},
                                            {32, 0, "1;37;40"},
                                            {7, 7, "1;37;47"},
                                            {-1, -1, "1;37;40"}}) {
        serial.sent.clear();
        Door.CursorRow = 9;
        Door.CursorColumn = 9;
        int back = c.back;
        ClearScreen(back);
        EXPECT_EQ(back, c.normalised) << c.back;
        EXPECT_EQ(serial.sent, S(c.sequence) + "\x1b[2J") << c.back;
        EXPECT_EQ(Door.CursorRow, 1);
        EXPECT_EQ(Door.CursorColumn, 1);
    }
}

TEST_F(DisplayTextTest, ClearScreenClearsTheTextAreaAndRedrawsTheStatusLine) {
    Caller.Node = 7;
    DisplayText("old text", 7, 0, 0, 0, 10, 1, 0, 0, 0, 0);
    int back = 9;
    ClearScreen(back);
    EXPECT_EQ(LocalRow(10), "");
    EXPECT_EQ(console.At(10, 1).attr, 0x1F);  // cleared in blue
    EXPECT_EQ(console.RowText(24).substr(0, 3), "7 (");
    EXPECT_EQ(console.At(24, 1).attr, 0x4E);
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 1);
    ExpectSamePicture();
}

TEST_F(DisplayTextTest, WithoutAnsiClearScreenSendsAFormFeed) {
    Caller.AnsiActive = 0;
    DisplayText("old text", 7, 0, 0, 0, 10, 1, 0, 0, 0, 0);
    serial.sent.clear();
    ClearScreen(0);
    EXPECT_EQ(serial.sent, "\x0c");
    EXPECT_EQ(LocalRow(10), "");
}

TEST_F(DisplayTextTest, ClrEolSequencesAndBounds) {
    ClrEol(5, 10, 1);
    const std::string place = "\x1b[5;10f" + S("0;30;40") + R;
    EXPECT_EQ(serial.sent, place + S("1;37;44") + "\x1b[0K" + place);
    EXPECT_EQ(Door.CursorRow, 5);
    EXPECT_EQ(Door.CursorColumn, 10);

    serial.sent.clear();
    ClrEol(24, 1, 0);
    ClrEol(0, 1, 0);
    ClrEol(5, 81, 0);
    ClrEol(5, 0, 0);
    EXPECT_EQ(serial.sent, "");
}

TEST_F(DisplayTextTest, ClrEolLocalAtTheBottomRowKeepsTheScreen) {
    console.PutCell(24, 1, 'S', 0x70);
    DisplayText("keep", 7, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    DisplayText(std::string(70, '-').c_str(), 7, 0, 0, 0, 23, 1, 0, 0, 0, 0);
    ClrEol(23, 40, 0);
    EXPECT_EQ(LocalRow(1), "keep");
    EXPECT_EQ(LocalRow(23), std::string(39, '-'));
    EXPECT_EQ(LocalRow(24), "S");
    ExpectSamePicture();
}

TEST_F(DisplayTextTest, ClrMolBounds) {
    DisplayText(std::string(80, '#').c_str(), 7, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    const std::string before = serial.sent;
    ClrMol(5, 70, 11, 0);
    EXPECT_EQ(serial.sent, before);
    EXPECT_EQ(LocalRow(5), std::string(80, '#'));

    ClrMol(5, 70, 10, 0);
    EXPECT_EQ(LocalRow(5), std::string(69, '#') + std::string(10, ' ') + "#");
    EXPECT_NE(serial.sent.find(S("1;37;40") + std::string(10, ' ')), std::string::npos);
    ExpectSamePicture();

    serial.sent.clear();
    ClrMol(24, 1, 5, 0);
    ClrMol(5, 0, 5, 0);
    EXPECT_EQ(serial.sent, "");
}

TEST(AnsiColourTest, TableAndGraphicsOff) {
    Caller = CallerRecord{};
    Caller.AnsiGraphics = -1;
    const char* fore[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
                            "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
    const char* back[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
    std::string f, b;
    for (int i = 0; i < 16; ++i) {
        AnsiColour(i, i % 8, f, b);
        EXPECT_EQ(f, std::string("\x1b") + fore[i]);
        EXPECT_EQ(b, back[i % 8]);
    }
    AnsiColour(16, 8, f, b);
    EXPECT_EQ(f + b, "\x1b[1;37;40m");
    Caller.AnsiGraphics = 0;
    AnsiColour(1, 4, f, b);
    EXPECT_EQ(f + b, "\x1b[1;37;40m");
    Caller = CallerRecord{};
}

}  // namespace
