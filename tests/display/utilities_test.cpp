// Support utilities: waiting, file tests, attributes, block letters, name
// casing, and saving and replaying the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "display/blockfont.h"
#include "display/display.h"
#include "display/namecas2.h"
#include "display/scrsave.h"
#include "display/utilities.h"
#include "support/FakePlatform.h"
#include "support/VtScreen.h"

namespace {

class UtilitiesTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        console.SetWindow(1, 23);
    }
};

TEST_F(UtilitiesTest, PauseCountsEighteenTicksASecond) {
    Pause(0);
    Pause(-3);
    EXPECT_EQ(clock.slept, 0);
    Pause(2);
    EXPECT_EQ(clock.slept, 36 * 10000 / 182);  // 36 ticks of 1/18.2 s
    clock.slept = 0;
    Pause(60);
    EXPECT_EQ(clock.slept, 1080 * 10000 / 182);
}

TEST_F(UtilitiesTest, FileTests) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("display-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string present = (dir / "Present.TXT").string();
    std::ofstream(present) << "x";

    EXPECT_EQ(FileExists(present), -1);
    EXPECT_EQ(FileExists(present + std::string(1, '\0') + "junk"), -1);
    EXPECT_EQ(FileExists((dir / "missing.txt").string()), 0);
    EXPECT_EQ(FileExists(""), 0);
    EXPECT_EQ(FileExists((dir / "no-such-dir" / "x").string()), 0);

    EXPECT_EQ(FileMissing(present + std::string(1, '\0')), 0);
    EXPECT_EQ(FileMissing((dir / "missing.txt").string() + std::string(1, '\0')), -1);
    EXPECT_EQ(FileMissing(std::string(1, '\0')), -1);
    EXPECT_EQ(FileMissing(""), -1);
    std::filesystem::remove_all(dir);
}

TEST_F(UtilitiesTest, LocalBackspace) {
    struct Case {
        int row, column;  // local cursor before
        int erasedRow, erasedColumn;
        int cursorRow, cursorColumn;  // after: one cell past the blank
    };
    for (Case c : std::vector<Case>{{5, 10, 5, 9, 5, 10}, {5, 1, 4, 80, 5, 1}, {1, 1, 1, 1, 1, 2}}) {
        console.PutCell(c.erasedRow, c.erasedColumn, 'Q', 0x1E);
        console.GotoXY(c.row, c.column);
        int row = 0, column = 0;
        LocalBackspace(row, column);
        EXPECT_EQ(row, c.erasedRow);
        EXPECT_EQ(column, c.erasedColumn);
        EXPECT_EQ(console.At(c.erasedRow, c.erasedColumn).ch, ' ');
        EXPECT_EQ(console.CursorRow(), c.cursorRow);
        EXPECT_EQ(console.CursorColumn(), c.cursorColumn);
    }
    EXPECT_EQ(serial.sent, "");
}

TEST(AttributeTest, MakeAndSplit) {
    int a = 0;
    MakeAttribute(15, 1, a);
    EXPECT_EQ(a, 31);
    MakeAttribute(31, 4, a);
    EXPECT_EQ(a, 207);  // blinking bright white on red
    int fore = 0, back = 0;
    SplitAttribute(fore, back, 207);
    EXPECT_EQ(fore, 31);
    EXPECT_EQ(back, 4);
    for (int f = 0; f < 32; ++f) {
        for (int b = 0; b < 8; ++b) {
            MakeAttribute(f, b, a);
            SplitAttribute(fore, back, a);
            EXPECT_EQ(fore, f);
            EXPECT_EQ(back, b);
        }
    }
    for (int attr = 0; attr < 256; ++attr) {
        SplitAttribute(fore, back, attr);
        MakeAttribute(fore, back, a);
        EXPECT_EQ(a, attr);
    }
}

TEST_F(UtilitiesTest, BlockTextDrawsOnlyItsRectangle) {
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) console.PutCell(row, col, '.', 0x07);
    BlockText("ERROR!", "#", 8, 20, 207);

    int set = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const Cell cell = console.At(row, col);
            const bool inside = row >= 8 && row <= 15 && col >= 20 && col <= 67;
            if (!inside) {
                ASSERT_EQ(cell.ch, '.') << row << "," << col;
                continue;
            }
            // Each cell follows its character's font bit; clear bits leave the cell.
            const uint8_t code = static_cast<uint8_t>("ERROR!"[(col - 20) / 8]);
            const bool bit = BLOCK_FONT[code][row - 8] & (0x80 >> ((col - 20) % 8));
            ASSERT_EQ(cell.ch, bit ? '#' : '.') << row << "," << col;
            if (bit) {
                ASSERT_EQ(cell.attr, 207);
                ++set;
            }
        }
    }
    EXPECT_GT(set, 6 * 10);  // every letter draws something
    EXPECT_EQ(serial.sent, "");

    BlockText("I", "", 1, 1, 0x0F);  // no fill character: the full block
    bool block = false;
    for (int col = 1; col <= 8; ++col) block |= console.At(1, col).ch == 219;
    EXPECT_TRUE(block);
}

TEST(BlockFontTest, LettersAreDistinctAndBlankIsEmpty) {
    for (int r = 0; r < 8; ++r) EXPECT_EQ(BLOCK_FONT[' '][r], 0);
    for (int a = 33; a < 127; ++a)
        for (int b = a + 1; b < 127; ++b) EXPECT_NE(BLOCK_FONT[a], BLOCK_FONT[b]) << a << " " << b;
}

TEST(NameCaseTest, Examples) {
    struct Case {
        const char* in;
        const char* proper;
        const char* name;
    };
    for (Case c : std::vector<Case>{
             {"o'NEIL-SMITH", "O'Neil-Smith", "O'Neil-Smith"},
             {"MCDONALD", "Mcdonald", "Mcdonald"},
             {"JOHN SMITH III", "John Smith Iii", "John Smith III"},
             {"mary jones iv", "Mary Jones Iv", "Mary Jones IV"},
             {"mary jones v", "Mary Jones V", "Mary Jones V"},
             {"henry iv", "Henry Iv", "Henry Iv"},
             {"al bo ii", "Al Bo Ii", "Al Bo II"},
             {"x2y 9lives", "X2Y 9Lives", "X2Y 9Lives"},
             // The PC's letters go on the word: "Müller", "Ängström".
             {"HANS M\x81LLER", "Hans M\x81ller", "Hans M\x81ller"},
             {"\x8eNGSTR\x94M", "\x8engstr\x94m", "\x8engstr\x94m"},
             {"", "", ""},
         }) {
        std::string text = c.in;
        ProperCase(text);
        EXPECT_EQ(text, c.proper);
        std::string name = c.in;
        NameCase(name);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(UtilitiesTest, DosVersion) {
    int major = 0, minor = 0;
    DosVersion(major, minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);
    system.major = 0;
    DosVersion(major, minor);
    EXPECT_EQ(major, 1);
}

// A saved screen with runs of several colours, a blinking word, a row of one
// colour and the last cell filled.
std::vector<uint16_t> SampleScreen() {
    std::vector<uint16_t> cells(2000, 0x0720);
    auto put = [&](int row, int col, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i)
            cells[(row - 1) * 80 + (col - 1) + i] = static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attr << 8);
    };
    put(1, 1, "Brimvale Trivia", 0x0E);
    put(3, 10, "Hello", 0x1E);
    put(3, 15, " there", 0x4F);
    put(4, 80, " ", 0x2A);
    put(5, 1, std::string(80, 'x'), 0x2A);
    put(7, 30, "Blink", 0x8F);
    put(7, 36, "dark", 0x84);
    put(12, 40, "}not a code}", 0x0B);
    put(23, 75, "12345", 0x0C);
    put(25, 1, "STATUS LINE", 0x70);  // rows 24-25 are not replayed
    return cells;
}

TEST_F(UtilitiesTest, RestoreScreenRedrawsRowsOneToTwentyThreeOnBothScreens) {
    const std::vector<uint16_t> saved = SampleScreen();
    console.PutCell(25, 1, 'S', 0x70);
    DisplayText("something else", 7, 0, 0, 0, 3, 3, 0, 0, 0, 0);
    serial.sent.clear();

    RestoreScreen(saved.data());

    VtScreen vt;
    vt.Feed(serial.sent);
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint16_t cell = saved[(row - 1) * 80 + (col - 1)];
            const uint8_t ch = cell & 0xFF, attr = cell >> 8;
            ASSERT_EQ(console.At(row, col).ch, ch) << row << "," << col;
            ASSERT_EQ(console.At(row, col).attr, attr) << row << "," << col;
            ASSERT_EQ(vt.Char(row, col), ch) << row << "," << col;
            if (ch != ' ') {
                ASSERT_EQ(vt.Attribute(row, col), attr) << row << "," << col;
            }
            ASSERT_EQ(vt.Back(row, col), (attr >> 4) & 7) << row << "," << col;
        }
    }
    EXPECT_NE(LocalRow(25).find("Sec("), std::string::npos);  // the status line, not the saved row
    EXPECT_EQ(serial.sent.find("STATUS"), std::string::npos);

    // A row of one colour that follows the same colour goes out in one call.
    const std::regex rowFive("\x1b\\[5;[0-9]+f");
    EXPECT_EQ(std::distance(std::sregex_iterator(serial.sent.begin(), serial.sent.end(), rowFive),
                            std::sregex_iterator()),
              1);
    EXPECT_NE(serial.sent.find("\x1b[5;1f\x1b[1;32;42m" + std::string(80, 'x')), std::string::npos);
}

TEST_F(UtilitiesTest, ScrSaveCopiesTheLocalScreen) {
    DisplayText("saved", 14, 1, 0, 0, 2, 4, 0, 0, 0, 0);
    std::vector<uint16_t> buffer(2000, 0);
    ScrSave(buffer.data(), 0, 1);
    EXPECT_EQ(buffer[80 + 3], static_cast<uint16_t>('s' | 0x1E << 8));
    EXPECT_EQ(buffer[0], static_cast<uint16_t>(console.At(1, 1).ch | console.At(1, 1).attr << 8));
}

TEST_F(UtilitiesTest, RestoreScreenShowsControlCodesAsBlanks) {
    std::vector<uint16_t> saved(2000, 0x0720);
    saved[9 * 80 + 4] = 0x071B;  // an escape character in row 10
    saved[9 * 80 + 5] = 0x0700;
    saved[9 * 80 + 6] = 0x0741;
    RestoreScreen(saved.data());
    EXPECT_EQ(LocalRow(10), "      A");
    VtScreen vt;
    vt.Feed(serial.sent);
    EXPECT_EQ(vt.TrimmedRow(10), "      A");
}

}  // namespace
