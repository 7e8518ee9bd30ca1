// What brimwatch prints of a frame's text, its command line, the list's
// lines and the screen it keeps: apart from any terminal or socket.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "brimwatch/list.h"
#include "brimwatch/options.h"
#include "brimwatch/screen.h"
#include "brimwatch/text.h"
#include "console/consolemodel.h"

namespace {

// The code points of a UTF-8 text; -1 for a byte that begins none.
std::vector<long> CodePoints(const std::string& text) {
    std::vector<long> points;
    // The loop header has no step: each pass must move i itself, by one past a bad byte or by the
    // whole length of a good sequence.
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of bytes that follow it. A stray continuation byte (0x80
        // to 0xBF) or a four-byte lead (0xF0 up) counts as -1.
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        // A sequence cut off by the end of the text is bad too: for a lone 0xC3, more is 1 and 0 +
        // 1 >= 1, so the loop below never reads past the end.
        if (more < 0 || i + static_cast<size_t>(more) >= text.size()) {
            points.push_back(-1);
            ++i;
            continue;
        }
        long cp = more == 0 ? b : more == 1 ? (b & 0x1F) : (b & 0x0F);
        // Each further byte adds six bits. For C3 A9 the lead leaves 3, then 3 << 6 | 0x29 is
        // 0xE9, the code point of é.
        for (int k = 1; k <= more; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(cp);
        i += static_cast<size_t>(more) + 1;
    }
    return points;
}

TEST(BrimwatchText, NoByteOfAFrameReachesTheTerminalAsAControl) {
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        // Built from a count and a char so that byte 0 is still a string of length one; a C string
        // would be empty there.
        const std::string one(1, static_cast<char>(b));
        const std::string ascii = brimwatch::ForTerminal(one, false);
        ASSERT_EQ(ascii.size(), 1u) << b;
        // Holds whether plain char is signed or not: a byte of 0x80 or more is then either
        // negative and fails the first half, or above 126 and fails the second.
        EXPECT_TRUE(ascii[0] >= 32 && ascii[0] < 127) << "byte " << b << " became " << int(ascii[0]);
        const auto points = CodePoints(brimwatch::ForTerminal(one, true));
        ASSERT_EQ(points.size(), 1u) << "byte " << b << " is one character";
        const long cp = points[0];
        // U+0080 to U+009F are refused as well, since a terminal may obey them as controls;
        // U+009B, for one, is CSI. The -1 that CodePoints gives for malformed UTF-8 fails here
        // through cp >= 32.
        EXPECT_TRUE(cp >= 32 && cp != 127 && !(cp >= 0x80 && cp < 0xA0)) << "byte " << b << " became U+" << std::hex << cp;
        const std::string printable = brimwatch::Printable(one);
        EXPECT_EQ(printable.size(), 1u);
        // Printable may leave bytes from 0x80 up as they are, unlike the ASCII form above. The
        // cast keeps those from looking negative, and so less than 32, where char is signed.
        EXPECT_FALSE(static_cast<unsigned char>(printable[0]) < 32 || printable[0] == 127) << b;
    }
}

TEST(BrimwatchText, ThePcsCharactersShowAsThePcShowedThem) {
    struct Case {
        std::string cp437;
        const char* utf8;
        const char* ascii;
    } cases[] = {
        {"Jane Doe", "Jane Doe", "Jane Doe"},
        {"Ren\x82", "Ren\xC3\xA9", "Rene"},              // é
        {"\xDB\xB1", "\xE2\x96\x88\xE2\x96\x92", "##"},  // full block, medium shade
        {"\x1b[2J\x07", "?[2J?", "?[2J?"},               // controls never pass
        {"\x7f", "?", "?"},
        {"\x9b" "31m", "\xC2\xA2" "31m", "c31m"},        // CP437 0x9B is a cent sign, not a CSI
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brimwatch::ForTerminal(c.cp437, true), c.utf8) << c.ascii;
        EXPECT_EQ(brimwatch::ForTerminal(c.cp437, false), c.ascii) << c.ascii;
    }
    // ESC and BEL each turn into one question mark, while 0x82 stays a single CP437 byte where
    // UTF-8 would need two. The space before Bob also ends the \x07 escape, which would otherwise
    // take the B as a hex digit.
    EXPECT_EQ(brimwatch::Printable("\x1b]0;x\x07 Bob\x82"), "?]0;x? Bob\x82") << "one byte per column still";
}

TEST(BrimwatchOptions, CommandLines) {
    ::setenv("RERUDIRAR_RUNDIR", "/srv/door/run", 1);
    // The args leave out the program name, which the loop adds. The runDir, follow and node of a
    // row are compared only when it parses as Run, so Help and Bad rows leave them blank.
    struct Case {
        std::vector<const char*> args;
        brimwatch::Parsed parsed;
        std::string runDir;
        bool follow;
        int node;
        const char* why;  // part of the reason, for a Bad one
    } cases[] = {
        {{}, brimwatch::Parsed::Run, "/srv/door/run", false, 0, ""},
        {{"--follow"}, brimwatch::Parsed::Run, "/srv/door/run", true, 0, ""},
        {{"--rundir", "/tmp/r", "7"}, brimwatch::Parsed::Run, "/tmp/r", false, 7, ""},
        {{"12", "--rundir=here"}, brimwatch::Parsed::Run, "here", false, 12, ""},
        {{"65535"}, brimwatch::Parsed::Run, "/srv/door/run", false, 65535, ""},
        {{"3", "--help"}, brimwatch::Parsed::Help, "", false, 0, ""},
        {{"--bogus"}, brimwatch::Parsed::Bad, "", false, 0, "unknown option --bogus"},
        {{"--rundir"}, brimwatch::Parsed::Bad, "", false, 0, "needs a directory"},
        {{"0"}, brimwatch::Parsed::Bad, "", false, 0, "not a node number: 0"},
        {{"07"}, brimwatch::Parsed::Bad, "", false, 0, "not a node number"},
        {{"65536"}, brimwatch::Parsed::Bad, "", false, 0, "not a node number"},
        {{"3x"}, brimwatch::Parsed::Bad, "", false, 0, "not a node number"},
        {{"1", "2"}, brimwatch::Parsed::Bad, "", false, 0, "one node at a time"},
        {{"--follow", "2"}, brimwatch::Parsed::Bad, "", false, 0, "--follow is for the list"},
        {{"--report-fd", "3", "2"}, brimwatch::Parsed::Run, "/srv/door/run", false, 2, ""},
        {{"--report-fd", "3"}, brimwatch::Parsed::Bad, "", false, 0, "--report-fd is for attaching"},
        {{"2", "--report-fd"}, brimwatch::Parsed::Bad, "", false, 0, "--report-fd needs a descriptor"},
        {{"--report-fd", "x3", "2"}, brimwatch::Parsed::Bad, "", false, 0, "--report-fd needs a descriptor"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"brimwatch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Fresh for each row, so that the defaults (no follow, node 0, reportFd -1) are what a row
        // sees when it does not set them, with nothing left from the row before.
        brimwatch::Options options;
        std::string why;
        const auto parsed = brimwatch::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, why);
        // Only the first argument, both as the label of a failure and for the reportFd check
        // below.
        const std::string line = argv.size() > 1 ? argv[1] : "(none)";
        ASSERT_EQ(parsed, c.parsed) << line;
        if (parsed == brimwatch::Parsed::Bad) {
            // Matches a part of the reason, so the rows need not repeat the full wording.
            EXPECT_NE(why.find(c.why), std::string::npos) << line << ": " << why;
        }
        if (parsed != brimwatch::Parsed::Run) continue;
        EXPECT_EQ(options.runDir, c.runDir) << line;
        EXPECT_EQ(options.follow, c.follow) << line;
        EXPECT_EQ(options.node, c.node) << line;
        // The one Run row that begins with --report-fd passes descriptor 3; the other Run rows
        // must keep -1, which means none was given.
        EXPECT_EQ(options.reportFd, line == "--report-fd" ? 3 : -1) << line;
    }
    ::unsetenv("RERUDIRAR_RUNDIR");
    brimwatch::Options options;
    std::string why;
    // With the variable unset and no --rundir, the directory falls back to the relative name
    // "run".
    const char* bare[] = {"brimwatch"};
    ASSERT_EQ(brimwatch::ParseOptions(1, bare, options, why), brimwatch::Parsed::Run);
    EXPECT_EQ(options.runDir, "run");
}

// The baseline caller of the list tests. Each test changes its own copy, so a value it leaves
// alone, such as the 20 questions, still turns up in the expected text.
watch::NodeInfo Jane() {
    watch::NodeInfo info;
    info.node = 3;
    info.line = watch::LineKind::Socket;
    info.charset = watch::Charset::Utf8;
    info.question = 3;
    info.questions = 20;
    info.score = 2500;
    info.minutesLeft = 41;
    info.secondsSinceKey = 7;
    info.name = "Jane Doe";
    return info;
}

TEST(BrimwatchList, ALineSaysEverythingOfTheNodeUnderItsHeading) {
    // An entry is the node number, its info if there is any, and the text to show in place of the
    // info when there is none.
    const std::vector<std::string> lines = brimwatch::ListLines({{3, Jane(), ""}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "NODE  CALLER                LINE    CHARSET   QUESTION    SCORE   LEFT    IDLE");
    EXPECT_EQ(lines[1], "   3  Jane Doe              socket  UTF-8         3/20     2500    41m      7s");
}

TEST(BrimwatchList, EachLineKindAndCharsetHasItsName) {
    struct Case {
        watch::LineKind line;
        watch::Charset charset;
        const char* shown;
    } cases[] = {
        {watch::LineKind::Local, watch::Charset::Cp437, "local   CP437"},
        {watch::LineKind::Stdio, watch::Charset::Utf8, "stdio   UTF-8"},
        {watch::LineKind::Socket, watch::Charset::Cp437, "socket  CP437"},
        {watch::LineKind::Serial, watch::Charset::Utf8, "serial  UTF-8"},
    };
    for (const Case& c : cases) {
        watch::NodeInfo info = Jane();
        info.line = c.line;
        info.charset = c.charset;
        // One line is formatted by itself here, so the name width is passed in; ListLines has to
        // work it out from all the names.
        const std::string line = brimwatch::FormatLine({3, info, ""}, brimwatch::MinNameWidth);
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
}

TEST(BrimwatchList, ColumnsStayInLineWithLongAndHostileNames) {
    watch::NodeInfo hostile = Jane();
    hostile.name = "\x1b]52;c;cGF5\x07\x1b[2J\r\nEvil";
    watch::NodeInfo longName = Jane();
    longName.name = std::string(40, 'L');
    watch::NodeInfo negative = Jane();
    negative.score = -500;
    negative.minutesLeft = -2;
    negative.question = 0;
    // Node 4 has no info, only a reason, so its line has no LINE column and the loop below stops
    // at node 3.
    const std::vector<std::string> lines =
        brimwatch::ListLines({{1, hostile, ""}, {2, longName, ""}, {3, negative, ""}, {4, std::nullopt, "no answer"}});
    ASSERT_EQ(lines.size(), 5u);
    const size_t column = lines[0].find("LINE");
    ASSERT_NE(column, std::string::npos);
    // Four places for the number and two spaces put the name at offset 6, so a name of 40 ends at
    // 46 and LINE cannot start before that.
    EXPECT_GE(column, 40u + 6) << "the name column is as wide as the longest name";
    for (size_t i = 1; i <= 3; ++i) {
        for (const char c : lines[i]) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << lines[i];
        // The column is taken from the heading, so this ties all three rows to it, whatever the
        // length or content of the name.
        EXPECT_EQ(lines[i].find("socket"), column) << lines[i];
    }
    // One question mark for each control: the first pair stands for BEL and ESC, the second for CR
    // and LF. A one-for-one swap keeps the padding right.
    EXPECT_NE(lines[1].find("?]52;c;cGF5??[2J??Evil"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(" 0/20 "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("-500"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("-2m"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "   4  (no answer)");
}

TEST(BrimwatchList, NoNodesIsOneLineSayingSo) {
    EXPECT_EQ(brimwatch::ListLines({}), (std::vector<std::string>{"no live nodes"}));
}

TEST(BrimwatchList, TheFollowedPageShowsWhatFitsAndCountsTheRest) {
    std::vector<std::string> lines{"NODE  CALLER"};
    // The 90 dots make every line wider than the 80 columns, and node 1 also carries an escape
    // sequence.
    for (int n = 1; n <= 29; ++n) lines.push_back("node " + std::to_string(n) + (n == 1 ? " \x1b[2J" : "") + std::string(90, '.'));
    ConsoleModel page;
    brimwatch::FillFollowPage(page, lines);
    EXPECT_EQ(page.RowText(1).substr(0, 12), "NODE  CALLER");
    EXPECT_EQ(page.At(1, 1).attr, 0x0F) << "the heading stands out";
    EXPECT_EQ(page.RowText(2).substr(0, 11), "node 1 ?[2J") << "no control reaches a cell";
    EXPECT_EQ(page.At(2, 1).attr, 0x07);
    EXPECT_EQ(page.RowText(2).size(), 80u);
    // Node n sits on row n + 1, so node 22 on row 23 shows that the overlong lines were cut at the
    // edge and did not wrap onto the next row.
    EXPECT_EQ(page.RowText(23).substr(0, 8), "node 22.");
    // Rows 2 to 23 hold 22 of the 29 nodes, which leaves 7 to be counted here.
    EXPECT_EQ(page.RowText(24).substr(0, 21), "  (7 nodes not shown)");
    EXPECT_NE(page.RowText(25).find("q or Ctrl-C ends"), std::string::npos) << page.RowText(25);
    EXPECT_EQ(page.At(25, 1).attr, 0x70);
    EXPECT_FALSE(page.CursorVisible());

    // A shorter list next time leaves nothing of the longer one behind.
    brimwatch::FillFollowPage(page, {"no live nodes"});
    EXPECT_EQ(page.RowText(1).substr(0, 14), "no live nodes ");
    // The first row is not bright by position alone: the empty list's message is no heading and
    // gets the normal attribute.
    EXPECT_EQ(page.At(1, 1).attr, 0x07);
    EXPECT_EQ(page.RowText(2), std::string(80, ' '));
    EXPECT_EQ(page.RowText(24), std::string(80, ' '));
}

TEST(BrimwatchScreen, TheModelHoldsEveryCellAndTheCursorOfTheFrame) {
    watch::ScreenImage image;
    for (size_t i = 0; i < watch::ScreenCells; ++i) {
        image.cells[2 * i] = static_cast<char>(i % 251);                  // every code, controls too
        // 13 shares no factor with 256, so any 256 cells in a row run through every attribute
        // value once.
        image.cells[2 * i + 1] = static_cast<char>((i * 13 + 5) % 256);  // blink and bright included
    }
    image.cursorRow = 24;
    image.cursorColumn = 79;
    image.cursorVisible = false;

    ConsoleModel model;
    // Leaves text, a colour and a cursor position behind, so that ApplyScreen has to replace all
    // of them and not merely fill a blank model.
    model.Write("\x1b[1;31mstale text that must go\x1b[10;10H");
    const uint64_t before = model.Generation();
    brimwatch::ApplyScreen(image, model);
    EXPECT_NE(model.Generation(), before) << "the mirror sees the change";
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            // Rows and columns count from 1, cells from 0: row 2, column 1 is cell 80, and row 25,
            // column 80 is cell 1999. The character is at byte 2 * i, its attribute right after
            // it.
            const size_t i = static_cast<size_t>((row - 1) * 80 + column - 1);
            const Cell cell = model.At(row, column);
            ASSERT_EQ(cell.ch, static_cast<uint8_t>(image.cells[2 * i])) << row << "," << column;
            ASSERT_EQ(cell.attr, static_cast<uint8_t>(image.cells[2 * i + 1])) << row << "," << column;
        }
    EXPECT_EQ(model.CursorRow(), 24);
    EXPECT_EQ(model.CursorColumn(), 79);
    EXPECT_FALSE(model.CursorVisible());

    image.cursorRow = 1;
    image.cursorColumn = 1;
    image.cursorVisible = true;
    // Applied again to the same model, to show that a hidden cursor comes back and moves home.
    brimwatch::ApplyScreen(image, model);
    EXPECT_EQ(model.CursorRow(), 1);
    EXPECT_EQ(model.CursorColumn(), 1);
    EXPECT_TRUE(model.CursorVisible());
}

}  // namespace
