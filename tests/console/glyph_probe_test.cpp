// Whether the sysop's terminal shows UTF-8: the terminal's reply to the
// probe decides, and the locale the environment names goes first.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console_pty.h"
#include "console/glyphprobe.h"

namespace {

// One reply and the two decisions drawn from it: what it says about the terminal and, together
// with the locale, how the glyphs are shown.
struct ReplyCase {
    const char* name;
    bool localeUtf8;
    std::string reply;
    GlyphAnswer answer;
    GlyphChoice choice;
};

const std::vector<ReplyCase>& ReplyCases() {
    // A report reads ESC [ row ; column R, and the column decides. Column 3 means the cursor moved
    // two cells from column 1, the answer for UTF-8; 1, 4, 5 and 6 mean the bytes were taken some
    // other way. The row must be there, but 1, 7 and 12 do equally well. A report cut off or
    // without one of its numbers counts as no reply.
    static const std::vector<ReplyCase> cases = {
        {"Utf8TerminalMovesTwoColumns", false, "\x1b[12;3R", GlyphAnswer::Utf8, GlyphChoice::TakeUtf8},
        {"KeysBeforeTheReportArePassedOver", false, "ab\x1b" "x\x1b[1;3R", GlyphAnswer::Utf8,
         GlyphChoice::TakeUtf8},
        {"EveryByteACharacter", false, "\x1b[12;6R", GlyphAnswer::Other, GlyphChoice::StandIns},
        {"C1BytesTakenAsControls", false, "\x1b[12;4R", GlyphAnswer::Other, GlyphChoice::StandIns},
        {"WideBlocks", false, "\x1b[12;5R", GlyphAnswer::Other, GlyphChoice::StandIns},
        {"NothingMoved", false, "\x1b[12;1R", GlyphAnswer::Other, GlyphChoice::StandIns},
        {"NoReply", false, "", GlyphAnswer::None, GlyphChoice::StandIns},
        {"ReportCutOff", false, "\x1b[12;3", GlyphAnswer::None, GlyphChoice::StandIns},
        {"NoRow", false, "\x1b[;3R", GlyphAnswer::None, GlyphChoice::StandIns},
        {"NoColumn", false, "\x1b[12;R", GlyphAnswer::None, GlyphChoice::StandIns},
        {"AKeyNotAReport", false, "\x1b[1;2Q", GlyphAnswer::None, GlyphChoice::StandIns},
        {"ReportAfterABrokenOne", false, "\x1b[1x\x1b[7;3R", GlyphAnswer::Utf8, GlyphChoice::TakeUtf8},
        {"LocaleUtf8WhateverTheReply", true, "\x1b[12;6R", GlyphAnswer::Other, GlyphChoice::Locale},
        {"LocaleUtf8AndNoReply", true, "", GlyphAnswer::None, GlyphChoice::Locale},
    };
    return cases;
}

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, DecidesHowTheGlyphsAreShown) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(JudgeGlyphReply(c.reply), c.answer);
    EXPECT_EQ(ChooseGlyphs(c.localeUtf8, JudgeGlyphReply(c.reply)), c.choice);
}

INSTANTIATE_TEST_SUITE_P(Probe, ReplyTable, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphProbe, TheCleanUpBlanksWhatWasDrawnAndUndoesAn8BitTerminalsControls) {
    int column = 0;
    JudgeGlyphReply("\x1b[3;6R", &column);
    EXPECT_EQ(column, 6);
    // Column n means n - 1 cells to blank: 3 gives two spaces and 6 gives five.
    EXPECT_EQ(GlyphCleanUp(3), "\r  \r");
    EXPECT_EQ(GlyphCleanUp(6), "\r     \r");
    EXPECT_EQ(GlyphCleanUp(0), "\r     \r") << "nothing known: every cell the bytes could take";
    // An 8-bit terminal takes the bytes 0x96 and 0x88 of U+2588 as controls, start of guarded area
    // and set tab stop. ESC W ends the area; the carriage return and ESC [ C go to column 2, where
    // the stop was set, and ESC [ g clears it.
    EXPECT_EQ(GlyphCleanUp(4), "\x1bW\r\x1b[C\x1b[g\r   \r") << "guarded area ended, tab stop cleared";
}

// The probe on a real pseudo-terminal: the far end answers as a UTF-8
// terminal would, or not at all.
class ProbeOnPty : public ::testing::Test {
protected:
    std::string ReadAll() {
        std::string out;
        char buffer[256];
        for (;;) {
            pollfd p{pty.master, POLLIN, 0};
            // A tenth of a second without output counts as the end of it.
            if (::poll(&p, 1, 100) <= 0) break;
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    Pty pty;
};

TEST_F(ProbeOnPty, AnsweredAsUtf8TheReportIsReadAndTheModesPutBack) {
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    // Line editing has to be on at the start, or the comparison at the end would prove nothing
    // about putting it back.
    ASSERT_TRUE(before.c_lflag & ICANON);
    // The probe blocks until it is answered, so the terminal's part runs on a thread of its own.
    // Bytes are gathered until the whole request is there, as it may arrive in pieces, and the
    // wait is bounded so that the join returns.
    std::thread terminal([&] {
        std::string asked;
        char buffer[64];
        while (asked.find("\x1b[6n") == std::string::npos) {
            if (!WaitReadable(pty.master)) return;
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n <= 0) return;
            asked.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_NE(asked.find("\xE2\x96\x88"), std::string::npos) << "U+2588 is what is asked about";
        pty.Type("\x1b[1;3R");
    });
    EXPECT_EQ(AskTerminalForUtf8(pty.slave, pty.slave, 2000), GlyphAnswer::Utf8);
    // Joined before ReadAll, so that two readers never compete for the master side.
    terminal.join();
    EXPECT_EQ(ReadAll(), "\r  \r") << "the two cells blanked";
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line editing back as they were";
}

TEST_F(ProbeOnPty, ASilentTerminalHoldsTheStartOnlyForTheWait) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskTerminalForUtf8(pty.slave, pty.slave, GlyphProbeWaitMs), GlyphAnswer::None);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));
    const std::string written = ReadAll();
    EXPECT_EQ(written.substr(0, GlyphQuestion.size()), GlyphQuestion);
    // With no report the column is unknown, so five cells are blanked, as GlyphCleanUp(0) does.
    EXPECT_EQ(written.substr(GlyphQuestion.size()), "\r     \r");
}

}  // namespace
