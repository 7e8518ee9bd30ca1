// The encoder's bytes for the display's typical turns: what it leaves out
// and what it must still send. (That its screens are the literal stream's
// is shown on the terminals themselves: tests/display/wire_display_test,
// tests/e2e/wire_games_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/pcansifilter.h"
#include "line/wireencoder.h"

namespace {

// "~" before a piece: a wait (the cursor settles); "#": the piece is a
// screen file's bytes; "!": the terminal is forgotten.
std::string Encoded(const std::vector<std::string>& pieces, bool bright = false) {
    WireEncoder encoder;
    encoder.SendBrightColours(bright);
    std::string out;
    for (const std::string& piece : pieces) {
        if (piece == "~")
            encoder.Settle(out);
        else if (piece == "!")
            encoder.Forget();
        else if (piece.rfind("#", 0) == 0)
            encoder.EncodeAsIs(piece.substr(1), out);
        else
            encoder.Encode(piece, out);
    }
    return out;
}

// A known state to start from: the screen cleared in white on black, the
// cursor home.
const std::string Cleared = "\x1b[0;37;40m\x1b[2J";
const std::string ClearedOut = "\x1b[0;37;40m\x1b[2J";

struct Case {
    const char* what;
    std::vector<std::string> in;
    std::string out;
    bool bright = false;
};

TEST(WireEncoderTest, SendsOnlyWhatTheNextCellAndTheFinalCursorNeed) {
    const Case cases[] = {
        {"nothing known at the start: a colour without a reset goes as the door wrote it",
         {"\x1b[1;37;40mHi"}, "\x1b[1;37;40mHi"},
        {"moves superseded before anything is printed are not sent",
         {Cleared, "\x1b[3;1f\x1b[5;7f\x1b[9;9f", "~"}, ClearedOut + "\x1b[9;9H"},
        {"a clear homes the cursor on both terminals only when it is placed",
         {Cleared, "~"}, ClearedOut + "\x1b[H"},
        {"a reset and a full set that change nothing are not sent",
         {Cleared, "A\x1b[0m\x1b[0;37;40mB\x1b[0m"}, ClearedOut + "\x1b[HAB"},
        {"a blanked field: its bold and its blanks, then the cursor back by a relative move",
         {Cleared, "\x1b[17;33f\x1b[0;30;40m\x1b[0m", "\x1b[1;37;40m        ",
          "\x1b[17;33f\x1b[0;30;40m\x1b[0m", "~"},
         ClearedOut + "\x1b[17;33H\x1b[1m        \x1b[8D"},
        {"bold goes off only with a reset, so the colours follow it",
         {Cleared, "\x1b[1;33;40mX\x1b[0;37;44mY"}, ClearedOut + "\x1b[H\x1b[1;33mX\x1b[0;37;44mY"},
        {"blink keeps bright foreground as the PC sets it",
         {Cleared, "\x1b[1;33;40m\x1b[5;33;40mZ"}, ClearedOut + "\x1b[H\x1b[1;5;33mZ"},
        {"a new line and a carriage return are one move, made when a cell needs it",
         {Cleared, "\x1b[5;7fabc\r\n", "\x1b[0;31;40mq"}, ClearedOut + "\x1b[5;7Habc\r\n\x1b[31mq"},
        {"an echo taken back: backspace, blank, backspace",
         {Cleared, "\x1b[4;10fk", "~", "\b \b", "~"}, ClearedOut + "\x1b[4;10Hk\b \b"},
        {"a line feed that may scroll is sent at once, in the colour of the moment",
         {Cleared, "\x1b[24;1f\x1b[0;37;41m\n"}, ClearedOut + "\x1b[24;1H\x1b[41m\n"},
        {"after the terminal is forgotten, the first code is a full one and the place absolute",
         {Cleared, "\x1b[3;3fa", "!", "\x1b[0;37;40m\x1b[3;4fb"}, ClearedOut + "\x1b[3;3Ha\x1b[3;4H\x1b[0;37;40mb"},
        {"a screen file's bytes pass as they are, after the place and colour the door asked for",
         {Cleared, "\x1b[0;32;40m\x1b[2;2f", "#\x1b[1mfile\x1b[0m"},
         ClearedOut + "\x1b[2;2H\x1b[32m\x1b[1mfile\x1b[0;37;40m"},
        {"after a screen file nothing is known: a colour without reset passes, a move is absolute",
         {Cleared, "#\x1b[5mf", "\x1b[1;37;40m\x1b[1;2fX"},
         ClearedOut + "\x1b[H\x1b[5mf\x1b[1;37;40m\x1b[1;2HX"},
        {"the answer to a position question is the cursor's, so it goes first",
         {Cleared, "\x1b[7;7f\x1b[6n"}, ClearedOut + "\x1b[7;7H\x1b[6n"},
        {"a colour code it has no model of passes, and the colour is unknown after it",
         {Cleared, "\x1b[0;36;40m\x1b[7mR\x1b[0;36;40mS"},
         ClearedOut + "\x1b[36m\x1b[7m\x1b[HR\x1b[0;36;40mS"},
        {"a UTF-8 terminal gets the bright foreground after the PC's",
         {Cleared, "\x1b[1;33;40mX\x1b[1;34;40mY"}, ClearedOut + "\x1b[H\x1b[1;33;93mX\x1b[34;94mY", true},
        {"a bright reset form on a UTF-8 terminal",
         {Cleared, "\x1b[1;33;40mX\x1b[0;37;40m\x1b[1;31;44mY"},
         ClearedOut + "\x1b[H\x1b[1;33;93mX\x1b[31;44;91mY", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Encoded(c.in, c.bright), c.out) << c.what;
}

// The literal form is the PC filter's, byte for byte, waits and screen
// files included.
TEST(WireEncoderTest, LiteralFormIsTheDisplaysStream) {
    const std::string door = "\x1b[2J\x1b[1;1f\x1b[1;33;40mHello\x1b[0m\x1b[5;5f\x1b[0;30;40m\x1b[0m";
    for (bool bright : {false, true}) {
        PcAnsiFilter filter;
        filter.SendBrightColours(bright);
        std::string expected;
        filter.Encode(door, expected);
        filter.Encode("\x1b[1mfile", expected);
        WireEncoder encoder;
        encoder.SetLiteral(true);
        encoder.SendBrightColours(bright);
        std::string out;
        encoder.Encode(door, out);
        encoder.Settle(out);
        encoder.EncodeAsIs("\x1b[1mfile", out);
        encoder.Finish(out);
        EXPECT_EQ(out, expected);
    }
}

// When the line is handed back, the terminal has the colour and place the
// door left, even those no cell needed yet.
TEST(WireEncoderTest, FinishLeavesTheTerminalAsTheDoorLeftIt) {
    WireEncoder encoder;
    std::string out;
    encoder.Encode(Cleared + "x\x1b[0;37;40m\x1b[12;40f", out);
    encoder.Finish(out);
    EXPECT_EQ(out, ClearedOut + "\x1b[Hx\x1b[12;40H");
    encoder.Encode("\x1b[0;33;40m", out);
    encoder.Finish(out);
    EXPECT_EQ(out, ClearedOut + "\x1b[Hx\x1b[12;40H\x1b[33m");
}

}  // namespace
