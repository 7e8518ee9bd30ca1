// The shipped screens, read through an independent terminal emulator the way
// the door shows them: after a clear, line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/VtScreen.h"

namespace {

std::string Screen(const char* name) {
    std::ifstream in(std::filesystem::path(BRIM_SOURCE_DIR) / "data" / "screens" / name,
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// As the door sends a plain screen file: cleared, then each line with NUL CR LF.
void Show(VtScreen& vt, const std::string& file, int* lines) {
    vt.Feed("\x1b[1;37;40m\x1b[2J\x1b[1;1f");
    std::istringstream in(file);
    std::string line;
    *lines = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        vt.Feed(line);
        vt.Feed(std::string("\0\r\n", 3));
        ++*lines;
    }
}

void At(VtScreen& vt, int row, int column, const std::string& text, int fore) {
    vt.Feed("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f\x1b[" +
            (fore > 7 ? "1" : "0") + ";3" + std::to_string("04261537"[fore & 7] - '0') +
            ";40m" + text + "\x1b[0m");
}

}  // namespace

TEST(Screens, StayWithinTwentyLinesAndEightyColumns) {
    for (const char* name : {"open.ans", "instruct.ans", "main.ans"}) {
        std::string file = Screen(name);
        ASSERT_FALSE(file.empty()) << name;
        // No cursor movement: the door pages such files line by line, and a
        // 21st line would stop the screen with a page prompt.
        EXPECT_EQ(file.find("\x1b[A"), std::string::npos) << name;
        VtScreen vt(25, 80);
        int lines = 0;
        Show(vt, file, &lines);
        EXPECT_LE(lines, 20) << name;
        // Nothing wrapped: the cursor ends at the start of the row after the last line.
        EXPECT_EQ(vt.CursorRow(), lines + 1) << name;
        for (int r = lines + 1; r <= 23; ++r) EXPECT_EQ(vt.TrimmedRow(r), "") << name << " row " << r;
    }
}

TEST(Screens, BoardLabelsAndTheGamesValuesDoNotOverlap) {
    VtScreen vt(25, 80);
    int lines = 0;
    Show(vt, Screen("main.ans"), &lines);
    std::string question = "Which famous ship sank on its first voyage in 1912?";
    question.resize(75, ' ');
    auto field = [](std::string s) { s.resize(30, ' '); return s; };
    At(vt, 5, 13, " 12", 15);
    At(vt, 7, 3, question, 14);
    At(vt, 9, 25, field("Titanic"), 14);
    At(vt, 10, 25, field("Lusitania"), 14);
    At(vt, 11, 25, field("Mayflower"), 14);
    At(vt, 13, 20, "[ ] Enter Choice", 11);
    At(vt, 14, 55, "Sorry, that's Wrong!", 12);
    At(vt, 17, 33, " 11", 11);
    At(vt, 17, 69, " 9", 11);
    At(vt, 19, 33, " 2", 11);
    At(vt, 19, 61, " 10000", 11);

    auto text = [&](int row, int column, size_t n) { return vt.RowText(row).substr(column - 1, n); };
    EXPECT_EQ(text(5, 3, 9), "Question:");
    EXPECT_EQ(text(5, 13, 3), " 12");
    EXPECT_EQ(text(7, 3, 51), question.substr(0, 51));
    EXPECT_EQ(text(9, 21, 11), "A)  Titanic");
    EXPECT_EQ(text(10, 21, 13), "B)  Lusitania");
    EXPECT_EQ(text(11, 21, 13), "C)  Mayflower");
    EXPECT_EQ(text(13, 20, 16), "[ ] Enter Choice");
    EXPECT_EQ(text(14, 55, 20), "Sorry, that's Wrong!");
    EXPECT_EQ(text(17, 17, 19), "Right Answers:   11");
    EXPECT_EQ(text(17, 53, 18), "Questions Left:  9");
    EXPECT_EQ(text(19, 17, 18), "Wrong Answers:   2");
    EXPECT_EQ(text(19, 54, 13), "Score:  10000");
    // The labels keep their own colour beside the values.
    EXPECT_EQ(vt.Fore(17, 17), 9);
    EXPECT_EQ(vt.Fore(17, 35), 11);
}

TEST(Screens, OpeningScreenLeavesRoomForTheBbsAndSysop) {
    VtScreen vt(25, 80);
    int lines = 0;
    Show(vt, Screen("open.ans"), &lines);
    for (int row : {18, 19}) EXPECT_EQ(vt.RowText(row).substr(27, 46), std::string(46, ' ')) << row;
    At(vt, 18, 28, "Running on: ", 15);
    At(vt, 18, 40, "Brimvale Demo BBS", 12);
    EXPECT_EQ(vt.RowText(18).substr(27, 29), "Running on: Brimvale Demo BBS");
}
