// The console model and its ANSI interpreter, driven as the door drives the
// PC console device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consolemodel.h"

namespace {

struct Expect {
    int row, column;
    char ch;
    int attr;  // -1: any
};

// One row of the table: a window, the bytes written, and the cursor and cells expected after them.
// name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct AnsiCase {
    const char* name;
    int windowTop, windowBottom;
    std::string input;
    int cursorRow, cursorColumn;
    std::vector<Expect> cells;
};

constexpr uint8_t Status = 0x4F;  // what rows 24-25 hold before each case

// A character put in column 80 moves the cursor on at once: "\x1b[1;80HA" ends at 2,1. A line feed
// goes down without returning to column 1, so NEW after BOT starts in column 4 and leaves the
// cursor in column 7. Scrolling happens at the bottom row of the window; below it a line feed
// stops at row 25 and moves no text. Movement by sequence is bounded by the screen, not by the
// window.
const std::vector<AnsiCase>& Cases() {
    // Attributes have the PC's layout: foreground in the low four bits with 8 for bright,
    // background in the next three, 0x80 for blink. ANSI and the PC number red and blue the other
    // way round, so 1;33;44 is yellow 6 plus bright 8 on blue 1, 0x1E, and 5;31 is 0x80 plus red
    // 4, 0x84. A literal is split, as in "\x1b" "cE", where the next letter would otherwise be
    // read as a hex digit.
    static const std::vector<AnsiCase> cases = {
        {"PlainText", 1, 25, "AB", 1, 3, {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}}},
        {"PositionH", 1, 25, "\x1b[5;10HX", 5, 11, {{5, 10, 'X', 0x07}}},
        {"PositionFColumnDefault", 1, 25, "\x1b[10fX", 10, 2, {{10, 1, 'X', -1}}},
        {"PositionRowDefault", 1, 25, "\x1b[;5HX", 1, 6, {{1, 5, 'X', -1}}},
        {"PositionBareIsHome", 1, 25, "\x1b[9;9H\x1b[HX", 1, 2, {{1, 1, 'X', -1}}},
        {"PositionClamped", 1, 25, "\x1b[99;99H", 25, 80, {}},
        {"PositionZeroIsOne", 1, 25, "\x1b[0;0HX", 1, 2, {{1, 1, 'X', -1}}},
        {"UpCount", 1, 25, "\x1b[10;10H\x1b[3A", 7, 10, {}},
        {"UpDefaultOne", 1, 25, "\x1b[10;10H\x1b[A", 9, 10, {}},
        {"UpStopsAtTopNoScroll", 1, 25, "\x1b[2;2HQ\x1b[5A", 1, 3, {{2, 2, 'Q', -1}}},
        {"DownStopsAtBottom", 1, 23, "\x1b[20;1H\x1b[9B", 25, 1, {{24, 1, 'S', Status}}},
        {"ForwardAndBack", 1, 25, "\x1b[5;10H\x1b[5C\x1b[2D", 5, 13, {}},
        {"ForwardStopsAt80", 1, 25, "\x1b[5;70H\x1b[20C", 5, 80, {}},
        {"BackStopsAt1", 1, 25, "\x1b[5;3H\x1b[20D", 5, 1, {}},
        {"ClearHomes", 1, 25, "\x1b[10;10HX\x1b[2J", 1, 1, {{10, 10, ' ', 0x07}}},
        {"ClearKeepsStatusRows", 1, 23, "\x1b[10;10HX\x1b[44m\x1b[2J", 1, 1,
         {{10, 10, ' ', 0x17}, {23, 80, ' ', 0x17}, {24, 1, 'S', Status}, {25, 80, 'S', Status}}},
        {"ClearToEndOfWindow", 1, 23, "\x1b[2;1HAB\x1b[3;1HCD\x1b[2;2H\x1b[J", 2, 2,
         {{2, 1, 'A', -1}, {2, 2, ' ', -1}, {3, 1, ' ', -1}, {24, 1, 'S', Status}}},
        {"SaveRestore", 1, 25, "\x1b[5;5H\x1b[s\x1b[10;10HX\x1b[uY", 5, 6, {{5, 5, 'Y', -1}, {10, 10, 'X', -1}}},
        {"WrapAfterColumn80", 1, 25, "\x1b[1;80HAB", 2, 2, {{1, 80, 'A', -1}, {2, 1, 'B', -1}}},
        {"Column80MovesOnAtOnce", 1, 25, "\x1b[1;80HA", 2, 1, {{1, 80, 'A', -1}}},
        {"LineFeedScrollsWindowOnly", 1, 23, "TOP\x1b[23;1HBOT\nNEW", 23, 7,
         {{1, 1, ' ', -1}, {22, 1, 'B', -1}, {23, 1, ' ', -1}, {23, 4, 'N', -1},
          {24, 1, 'S', Status}, {25, 1, 'S', Status}}},
        {"WrapScrollsWindowOnly", 1, 23, "\x1b[23;79HABC", 23, 2,
         {{22, 79, 'A', -1}, {22, 80, 'B', -1}, {23, 1, 'C', -1}, {24, 80, 'S', Status}}},
        {"ScrollBlanksWithAttribute", 1, 23, "\x1b[23;1H\x1b[41m\n", 23, 1, {{23, 1, ' ', 0x47}}},
        {"LineFeedBelowWindowNeverScrolls", 1, 23, "TOP\x1b[24;1H\n\n\n", 25, 1,
         {{1, 1, 'T', -1}, {24, 1, 'S', Status}, {25, 1, 'S', Status}}},
        {"FullScreenWindowScrollsAll", 1, 25, "\x1b[25;1H\n", 25, 1, {{24, 1, 'S', Status}, {25, 1, ' ', -1}}},
        {"InnerWindow", 5, 10, "\x1b[4;1HA\x1b[10;1HB\n", 10, 2,
         {{4, 1, 'A', -1}, {9, 1, 'B', -1}, {10, 1, ' ', -1}}},
        {"CarriageReturn", 1, 25, "AB\rC", 1, 2, {{1, 1, 'C', -1}, {1, 2, 'B', -1}}},
        {"BackspaceDoesNotErase", 1, 25, "AB\b", 1, 2, {{1, 2, 'B', -1}}},
        {"BackspaceStopsAtColumn1", 1, 25, "\x1b[3;1H\bX", 3, 2, {{3, 1, 'X', -1}}},
        {"BellShowsNothing", 1, 25, "A\aB", 1, 3, {{1, 2, 'B', -1}}},
        {"Tab", 1, 25, "A\tB\tC", 1, 18, {{1, 9, 'B', -1}, {1, 17, 'C', -1}, {1, 2, ' ', -1}}},
        {"TabFromTabStop", 1, 25, "\x1b[1;9H\tX", 1, 18, {{1, 17, 'X', -1}}},
        {"TabStopsAt80", 1, 25, "\x1b[1;75H\tX", 2, 1, {{1, 80, 'X', -1}}},
        {"Cp437Controls", 1, 25, std::string("\x01\x02\x03\x0b\x0c\x0e\x1a\x1f\x7f", 9), 1, 10,
         {{1, 1, '\x01', -1}, {1, 2, '\x02', -1}, {1, 3, '\x03', -1}, {1, 4, '\x0b', -1},
          {1, 5, '\x0c', -1}, {1, 6, '\x0e', -1}, {1, 7, '\x1a', -1}, {1, 8, '\x1f', -1},
          {1, 9, '\x7f', -1}}},
        {"Cp437High", 1, 25, "\x80\xb0\xc9\xcd\xdb\xe1\xff", 1, 8,
         {{1, 1, '\x80', -1}, {1, 2, '\xb0', -1}, {1, 3, '\xc9', -1}, {1, 4, '\xcd', -1},
          {1, 5, '\xdb', -1}, {1, 6, '\xe1', -1}, {1, 7, '\xff', -1}}},
        {"ColourBrightOnBlue", 1, 25, "\x1b[1;33;44mX", 1, 2, {{1, 1, 'X', 0x1E}}},
        {"ColourBlinkRed", 1, 25, "\x1b[5;31mX", 1, 2, {{1, 1, 'X', 0x84}}},
        {"ColourAllBits", 1, 25, "\x1b[37;47;1;5mX", 1, 2, {{1, 1, 'X', 0xFF}}},
        {"ColourForeReplaced", 1, 25, "\x1b[31m\x1b[32mX", 1, 2, {{1, 1, 'X', 0x02}}},
        {"ColourKeepsBright", 1, 25, "\x1b[1;31m\x1b[34mX", 1, 2, {{1, 1, 'X', 0x09}}},
        {"ColourResetZero", 1, 25, "\x1b[1;5;32;41m\x1b[0mX", 1, 2, {{1, 1, 'X', 0x07}}},
        {"ColourResetBare", 1, 25, "\x1b[1;32m\x1b[mX", 1, 2, {{1, 1, 'X', 0x07}}},
        {"ColourResetInList", 1, 25, "\x1b[1;31;0;36mX", 1, 2, {{1, 1, 'X', 0x03}}},
        {"ColourPcOrder", 1, 25, "\x1b[30mA\x1b[34mB\x1b[36mC\x1b[33mD\x1b[45mE", 1, 6,
         {{1, 1, 'A', 0x00}, {1, 2, 'B', 0x01}, {1, 3, 'C', 0x03}, {1, 4, 'D', 0x06}, {1, 5, 'E', 0x56}}},
        {"EraseToEndOfLine", 1, 25, "ABCDEF\x1b[1;3H\x1b[41m\x1b[K", 1, 3,
         {{1, 2, 'B', 0x07}, {1, 3, ' ', 0x47}, {1, 80, ' ', 0x47}, {2, 1, ' ', 0x07}}},
        {"EraseLineExplicitZero", 1, 25, "ABC\x1b[1;2H\x1b[0K", 1, 2, {{1, 1, 'A', -1}, {1, 2, ' ', -1}}},
        {"UnknownSequencesIgnored", 1, 25, "\x1b[?25lA\x1b[5nB\x1b[=7hC\x1b(BD\x1b" "cE\x1b[2;3xF", 1, 7,
         {{1, 1, 'A', -1}, {1, 2, 'B', -1}, {1, 3, 'C', -1}, {1, 4, 'D', -1}, {1, 5, 'E', -1},
          {1, 6, 'F', -1}}},
        {"BrokenSequenceKeepsText", 1, 25, "\x1b[12\rX", 1, 2, {{1, 1, 'X', -1}}},
        {"EscEscStartsAgain", 1, 25, "\x1b\x1b[3;3HX", 3, 4, {{3, 3, 'X', -1}}},
        {"HugeParameterClamped", 1, 25, "\x1b[99999999999;5HX", 25, 6, {{25, 5, 'X', -1}}},
    };
    return cases;
}

class AnsiTable : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiTable, CellsAndCursor) {
    const AnsiCase& c = GetParam();
    ConsoleModel m;
    // Rows 24 and 25 are filled so that a scroll or clear reaching past a window that ends at 23
    // would show. PutCell leaves the cursor at home, where the input expects to start.
    for (int col = 1; col <= ConsoleModel::Columns; ++col) {
        m.PutCell(24, col, 'S', Status);
        m.PutCell(25, col, 'S', Status);
    }
    m.SetWindow(c.windowTop, c.windowBottom);
    m.Write(c.input);
    EXPECT_EQ(m.CursorRow(), c.cursorRow);
    EXPECT_EQ(m.CursorColumn(), c.cursorColumn);
    for (const Expect& e : c.cells) {
        Cell cell = m.At(e.row, e.column);
        // Plain char may be signed: '\xb0' would then be -80 and never equal the cell's 176.
        EXPECT_EQ(cell.ch, static_cast<uint8_t>(e.ch)) << "at " << e.row << "," << e.column;
        if (e.attr >= 0) {
            EXPECT_EQ(cell.attr, e.attr) << "attribute at " << e.row << "," << e.column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Console, AnsiTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AnsiCase>& info) { return info.param.name; });

TEST(ConsoleModel, SequenceSplitAcrossWrites) {
    ConsoleModel m;
    // The interpreter has to keep a half-read sequence between calls: ESC, [5, ;7 and H together
    // move to row 5, column 7, and then Z is shown there. The blank first row proves that no piece
    // was printed as text.
    m.Write("\x1b");
    m.Write("[5");
    m.Write(";7");
    m.Write("HZ");
    EXPECT_EQ(m.At(5, 7).ch, 'Z');
    EXPECT_EQ(m.RowText(1), std::string(80, ' '));
}

TEST(ConsoleModel, DirectCellsIgnoreCursorAndWindow) {
    ConsoleModel m;
    m.SetWindow(1, 23);
    m.GotoXY(3, 4);
    // Row 25 is below the window and far from the cursor; the write must reach it and leave the
    // cursor at 3,4.
    m.PutCell(25, 80, '\xdb', 0x9E);
    m.PutCell(0, 1, 'X', 0x07);   // outside: ignored
    m.PutCell(1, 81, 'X', 0x07);  // outside: ignored
    EXPECT_EQ(m.At(25, 80).ch, 0xDB);
    EXPECT_EQ(m.At(25, 80).attr, 0x9E);
    EXPECT_EQ(m.CursorRow(), 3);
    EXPECT_EQ(m.CursorColumn(), 4);
    EXPECT_EQ(m.RowText(1), std::string(80, ' '));
    EXPECT_EQ(m.RowText(25), std::string(79, ' ') + "\xdb");
}

TEST(ConsoleModel, CopyCellsIsRowByRowCharLowAttrHigh) {
    ConsoleModel m;
    m.PutCell(1, 1, 'A', 0x1F);
    m.PutCell(2, 1, 'B', 0x70);
    m.PutCell(25, 80, 'Z', 0xCF);
    // A cell's index is (row - 1) * 80 + (column - 1): row 2, column 1 is 80, and row 25, column
    // 80 is 24 * 80 + 79 = 1999. The value is attribute * 256 + character, so 'A' (0x41) with 0x1F
    // is 0x1F41. An untouched cell is a space in 0x07, 0x0720.
    std::vector<uint16_t> cells(ConsoleModel::CellCount);
    m.CopyCells(cells.data());
    EXPECT_EQ(cells[0], 0x1F41);
    EXPECT_EQ(cells[80], 0x7042);
    EXPECT_EQ(cells[1999], 0xCF5A);
    EXPECT_EQ(cells[1], 0x0720);
}

TEST(ConsoleModel, ClearWindowUsesAttributeAndHomesToWindowTop) {
    ConsoleModel m;
    // The text goes in before the window is set, so it lands on both sides of it: rows 1 and 20
    // must survive the clear, while row 12 is blanked in the new attribute.
    m.Write("\x1b[1;1Hone\x1b[12;1Htwelve\x1b[20;1Htwenty");
    m.SetWindow(10, 15);
    m.SetAttribute(0x1E);
    m.ClearWindow();
    EXPECT_EQ(m.CursorRow(), 10);
    EXPECT_EQ(m.CursorColumn(), 1);
    EXPECT_EQ(m.At(1, 1).ch, 'o');
    EXPECT_EQ(m.At(20, 1).ch, 't');
    EXPECT_EQ(m.At(12, 1).ch, ' ');
    EXPECT_EQ(m.At(12, 1).attr, 0x1E);
    // Row 16 is the first below the window and keeps the default attribute, so the clear ends
    // exactly at row 15.
    EXPECT_EQ(m.At(16, 1).attr, 0x07);
}

TEST(ConsoleModel, GenerationMovesOnChangesOnly) {
    ConsoleModel m;
    uint64_t g = m.Generation();
    std::vector<uint16_t> cells(ConsoleModel::CellCount);
    // Reading the model, by cells, by one cell or by a row's text, must leave the number alone.
    m.CopyCells(cells.data());
    (void)m.At(1, 1);
    (void)m.RowText(1);
    EXPECT_EQ(m.Generation(), g);
    // The number has to grow, but by how much is left open, so a Write is free to count several
    // changes.
    m.Write("x");
    EXPECT_GT(m.Generation(), g);
    g = m.Generation();
    m.PutCell(3, 3, 'y', 7);
    EXPECT_GT(m.Generation(), g);
    g = m.Generation();
    // Hiding the cursor or moving it changes no cell, yet counts as a change too.
    m.SetCursorVisible(false);
    EXPECT_FALSE(m.CursorVisible());
    EXPECT_GT(m.Generation(), g);
    g = m.Generation();
    m.GotoXY(10, 10);
    EXPECT_GT(m.Generation(), g);
}
}  // namespace
