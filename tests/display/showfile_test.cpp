// ShowFile: plain files page by page, cursor-moving files in one piece, the
// pause prompt, and missing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/showfile.h"
#include "display/statusline.h"
#include "support/FakePlatform.h"
#include "support/VtScreen.h"

namespace {

const std::string CLEAR = "\x1b[1;37;40m\x1b[2J";
const std::string PROMPT = "Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER";

class ShowFileTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        console.SetWindow(1, 23);
        Door.DoorStartMinute = static_cast<int16_t>(clock.Seconds() / 60);  // time left stays 60
        dir_ = std::filesystem::temp_directory_path() /
               ("display-show-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the lines with CR LF ends and gives the file's path.
    std::string File(const std::vector<std::string>& lines) {
        const std::string path = (dir_ / "screen.ans").string();
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << "\r\n";
        return path;
    }

    static std::vector<std::string> Numbered(int count) {
        std::vector<std::string> lines;
        for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
        return lines;
    }

    // The remote copy of plain lines: each ends with NUL, CR, LF.
    static std::string Remote(const std::vector<std::string>& lines, size_t from, size_t to) {
        std::string bytes;
        for (size_t i = from; i < to; ++i) bytes += lines[i] + std::string(1, '\0') + "\r\n";
        return bytes;
    }

    // The caller types this one second from now.
    void TypeLater(const std::string& keys) { serial.Type(keys, clock.nowMs + 1000); }

    size_t Count(const std::string& what) const {
        size_t n = 0;
        for (size_t at = serial.sent.find(what); at != std::string::npos; at = serial.sent.find(what, at + 1))
            ++n;
        return n;
    }

    std::filesystem::path dir_;
};

TEST_F(ShowFileTest, TwentyLinesWithoutAPause) {
    const auto lines = Numbered(20);
    std::string name = File(lines);
    ShowFile(name, 0, 1);
    EXPECT_EQ(serial.sent, CLEAR + Remote(lines, 0, 20));
    EXPECT_EQ(LocalRow(1), "line 1");
    EXPECT_EQ(LocalRow(20), "line 20");
    EXPECT_EQ(Door.CursorRow, 21);
    EXPECT_EQ(Door.CursorColumn, 1);
}

TEST_F(ShowFileTest, TwentyOneLinesThenThePausePrompt) {
    const auto lines = Numbered(21);
    std::string name = File(lines);
    TypeLater("\r");
    ShowFile(name, 0, 1);
    const std::string page = CLEAR + Remote(lines, 0, 21);
    ASSERT_EQ(serial.sent.substr(0, page.size()), page);
    const std::string rest = serial.sent.substr(page.size());
    EXPECT_NE(rest.find(PROMPT), std::string::npos);
    EXPECT_EQ(rest.substr(rest.size() - CLEAR.size()), CLEAR);  // Enter: the next page starts
}

TEST_F(ShowFileTest, AnyKeyButEShowsTheNextPage) {
    const auto lines = Numbered(45);
    std::string name = File(lines);
    TypeLater("x");
    serial.Type("\r", clock.nowMs + 5000);
    ShowFile(name, 0, 1);
    EXPECT_EQ(Count(PROMPT), 2u);
    EXPECT_EQ(Count(CLEAR), 3u);
    EXPECT_NE(serial.sent.find(Remote(lines, 21, 42)), std::string::npos);
    EXPECT_EQ(serial.sent.substr(serial.sent.size() - Remote(lines, 42, 45).size()), Remote(lines, 42, 45));
    // The last page is what the sysop sees.
    EXPECT_EQ(LocalRow(1), "line 43");
    EXPECT_EQ(LocalRow(3), "line 45");
}

TEST_F(ShowFileTest, EAtThePauseEndsTheDisplay) {
    for (const char* key : {"E", "e"}) {
        serial.sent.clear();
        const auto lines = Numbered(30);
        std::string name = File(lines);
        TypeLater(key);
        ShowFile(name, 0, 1);
        EXPECT_EQ(Count(PROMPT), 1u) << key;
        EXPECT_EQ(serial.sent.find("line 22"), std::string::npos) << key;
        EXPECT_EQ(Door.InputResult, key);
    }
}

TEST_F(ShowFileTest, PromptWithoutAnsi) {
    Caller.AnsiActive = 0;
    const auto lines = Numbered(21);
    std::string name = File(lines);
    TypeLater("e");
    ShowFile(name, 0, 1);
    EXPECT_NE(serial.sent.find(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n"),
              std::string::npos);
}

TEST_F(ShowFileTest, CursorMovingFileIsSentWhole) {
    auto lines = Numbered(30);
    lines.back() += "\x1b[A";
    std::string name = File(lines);
    ShowFile(name, 0, 1);
    std::string whole;
    for (const std::string& line : lines) whole += line;
    EXPECT_EQ(serial.sent, CLEAR + whole + std::string(1, '\0'));
    EXPECT_EQ(Door.CursorRow, 30);
    EXPECT_EQ(Count("Press"), 0u);
}

TEST_F(ShowFileTest, MarkersAndNonMarkers) {
    struct Case {
        const char* sequence;
        bool whole;
    };
    for (Case c : std::vector<Case>{{"\x1b[B", true},
                                    {"\x1b[c", true},
                                    {"\x1b[D", true},
                                    {"\x1b[s", true},  // save cursor, any case
                                    {"\x1b[2A", false},
                                    {"\x1b[10;5H", false},
                                    {"[A", false}}) {
        serial.sent.clear();
        auto lines = Numbered(22);
        lines[3] += c.sequence;
        std::string name = File(lines);
        if (!c.whole) TypeLater("e");
        ShowFile(name, 0, 1);
        EXPECT_EQ(Count(std::string(1, '\0') + "\r\n"), c.whole ? 0u : 21u) << c.sequence + 1;
        EXPECT_EQ(Count("Press"), c.whole ? 0u : 1u) << c.sequence + 1;
    }
}

TEST_F(ShowFileTest, MissingFileAndEmptyName) {
    for (std::string name : {(dir_ / "nothere.ans").string(), std::string(), std::string("   ")}) {
        serial.sent.clear();
        const int64_t slept = clock.slept;
        Door.CursorRow = 5;
        ShowFile(name, 1, 1);
        EXPECT_EQ(serial.sent, "\r\n\x1b[6;32f\x1b[1;31;40mFile not found!\x1b[0m\x07\r\n") << name;
        EXPECT_EQ(clock.slept - slept, 36 * 10000 / 182);  // 2 seconds, and no prompt
    }
}

TEST_F(ShowFileTest, NameIsTrimmedInPlace) {
    const std::string path = File(Numbered(2));
    std::string name = "  " + path + "  ";
    ShowFile(name, 0, 0);
    EXPECT_EQ(name, path);
    // Mode 0 does not clear: both cursors go to row 1, column 1.
    EXPECT_EQ(serial.sent, "\x1b[1;1f\x1b[1;37;40m\x1b[0m" + Remote(Numbered(2), 0, 2));
}

TEST_F(ShowFileTest, ModeTwoPositionsEachLine) {
    const auto lines = Numbered(3);
    std::string name = File(lines);
    ShowFile(name, 0, 2);
    EXPECT_EQ(serial.sent, "\x1b[1;1f\x1b[1;37;40m\x1b[0m"
                           "\x1b[1;1f\x1b[1;37;40mline 1\x1b[0m"
                           "\x1b[2;1f\x1b[1;37;40mline 2\x1b[0m"
                           "\x1b[3;1f\x1b[1;37;40mline 3\x1b[0m");
    EXPECT_EQ(LocalRow(2), "line 2");
    EXPECT_EQ(console.At(2, 1).attr, 0x0F);
}

TEST_F(ShowFileTest, PauseAtEndWaitsForEnter) {
    std::string name = File(Numbered(3));
    TypeLater("\r");
    const int64_t before = clock.nowMs;
    ShowFile(name, 1, 1);
    EXPECT_GE(clock.nowMs - before, 1000);  // it waited for the key
    EXPECT_NE(serial.sent.find("Continue"), std::string::npos);
}

TEST_F(ShowFileTest, LocalScreenShowsTheAnsiPictureTheCallerSees) {
    std::string name = File({"\x1b[1;44m\x1b[2J\x1b[5;10H\x1b[1;33mYellow on blue",
                             "\x1b[s\x1b[12;1H\x1b[0;32mgreen \x1b[5;31mblinking red\x1b[u!",
                             "\x1b[20;70H\x1b[37;41mend"});
    ShowFile(name, 0, 1);
    VtScreen vt;
    vt.Feed(serial.sent);
    for (int row = 1; row <= 23; ++row) {
        ASSERT_EQ(LocalRow(row), vt.TrimmedRow(row)) << row;
        for (int col = 1; col <= 80; ++col) {
            if (console.At(row, col).ch != ' ') {
                ASSERT_EQ(console.At(row, col).attr, vt.Attribute(row, col)) << row << "," << col;
            }
            ASSERT_EQ((console.At(row, col).attr >> 4) & 7, vt.Back(row, col)) << row << "," << col;
        }
    }
    EXPECT_EQ(LocalRow(5), "         Yellow on blue!");
}

// A screen file that clears the whole screen (ESC [2J) blanks the sysop's
// rows 24-25 too; the status line, or the help line when it is up, is back
// as soon as the file is shown, not at the next half-minute refresh.
// (Without the redraw both rows are blank here.)
TEST_F(ShowFileTest, BottomRowsRedrawnAfterAFileThatClearsThem) {
    Caller.UserName = "John Smith";
    for (int help = 0; help <= 1; ++help) {
        SCOPED_TRACE(help ? "help line" : "status line");
        if (help) {
            Door.HelpLineShown = 0;
            HelpLine();
        } else {
            StatusLine();
        }
        const std::string row24 = console.RowText(24), row25 = console.RowText(25);
        ASSERT_NE(row24.find(help ? "Add Time" : "John Smith"), std::string::npos) << row24;
        // Mode 1 clears the screen first, which puts the status line in the
        // help line's place; mode 2 does not.
        for (int mode = help ? 2 : 1; mode <= 2; ++mode) {
            for (const std::string& name :
                 {File({"\x1b[2J\x1b[5;10HDrawn"}), File({"plain line", "\x1b[2Jthen cleared"})}) {
                std::string n = name;
                ShowFile(n, 0, mode);
                EXPECT_EQ(console.RowText(24), row24) << name << " mode " << mode;
                EXPECT_EQ(console.RowText(25), row25) << name << " mode " << mode;
                EXPECT_EQ(Door.HelpLineShown, help);
            }
        }
    }
}

TEST_F(ShowFileTest, LocalCallerGetsNothingOnTheLine) {
    LocalCaller();
    std::string name = File(Numbered(5));
    ShowFile(name, 0, 1);
    EXPECT_EQ(serial.sent, "");
    EXPECT_EQ(LocalRow(5), "line 5");
}

}  // namespace
