// The stages of the caller's line: the PC driver's meaning of the door's
// sequences, the UTF-8 form of CP437, and both on a real line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "line/fossilserial.h"
#include "machine/platform.h"
#include "machine/pollwaiter.h"
#include "line/pcansifilter.h"
#include "line/utf8codec.h"

namespace {

std::string Filter(const std::vector<std::string>& writes, bool bright = false) {
    PcAnsiFilter f;
    f.SendBrightColours(bright);
    std::string out;
    for (const std::string& w : writes) f.Encode(w, out);
    return out;
}

// Every case also fed one byte a write: the place in a sequence survives
// any write boundary.
std::vector<std::string> Bytewise(const std::string& text) {
    std::vector<std::string> parts;
    for (char c : text) parts.emplace_back(1, c);
    return parts;
}

struct FilterCase {
    const char* name;
    std::string in;
    std::string cp437;  // out in a CP437 session
    std::string utf8;   // out in a UTF-8 session (bright colours too)
};

TEST(PcAnsiFilterTest, ClearsHomeResetsSetGreyOnBlackBoldAlsoBrightInUtf8) {
    const std::string E = "\x1b";
    const FilterCase cases[] = {
        {"text untouched", "Brimvale \xC9\xCD\xBB\x03", "Brimvale \xC9\xCD\xBB\x03",
         "Brimvale \xC9\xCD\xBB\x03"},
        {"clear homes", E + "[1;37;40m" + E + "[2J", E + "[1;37;40m" + E + "[2J" + E + "[H",
         E + "[1;37;40;97m" + E + "[2J" + E + "[H"},
        {"other erases stay", E + "[J" + E + "[0K" + E + "[1J", E + "[J" + E + "[0K" + E + "[1J",
         E + "[J" + E + "[0K" + E + "[1J"},
        {"reset", E + "[0m", E + "[0;37;40m", E + "[0;37;40m"},
        {"empty reset", E + "[m", E + "[0;37;40m", E + "[0;37;40m"},
        {"reset then colour keeps the colour", E + "[0;1;31;44mX",
         E + "[0;37;40;1;31;44mX", E + "[0;37;40;1;31;44;91mX"},
        {"dark colour", E + "[0;34;40m", E + "[0;37;40;34;40m", E + "[0;37;40;34;40m"},
        {"grey is bold black", E + "[1;30;40m", E + "[1;30;40m", E + "[1;30;40;90m"},
        {"colour while bold", E + "[1m" + E + "[32m", E + "[1m" + E + "[32m",
         E + "[1;97m" + E + "[32;92m"},
        {"bold off goes dark again", E + "[1;36m" + E + "[22m", E + "[1;36m" + E + "[22m",
         E + "[1;36;96m" + E + "[22;36m"},
        {"blink", E + "[5;37;40m", E + "[5;37;40m", E + "[5;37;40m"},
        {"positions and others", E + "[12;40f" + E + "[6n" + E + "[s" + E + "[?25l" + E + "7",
         E + "[12;40f" + E + "[6n" + E + "[s" + E + "[?25l" + E + "7",
         E + "[12;40f" + E + "[6n" + E + "[s" + E + "[?25l" + E + "7"},
        {"no sequence after all", E + "[2\r\nA", E + "[2\r\nA", E + "[2\r\nA"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Filter({c.in}), c.cp437);
        EXPECT_EQ(Filter(Bytewise(c.in)), c.cp437);
        EXPECT_EQ(Filter({c.in}, true), c.utf8);
        EXPECT_EQ(Filter(Bytewise(c.in), true), c.utf8);
    }
}

TEST(PcAnsiFilterTest, SequenceCutAtTheEndWaitsForItsRest) {
    PcAnsiFilter f;
    std::string out;
    f.Encode("A\x1b[2", out);
    EXPECT_EQ(out, "A");
    f.Encode("J", out);
    EXPECT_EQ(out, "A\x1b[2J\x1b[H");
}

std::string Encode(const std::string& in) {
    Utf8Codec c;
    std::string out;
    c.Encode(in, out);
    return out;
}

std::string Decode(const std::vector<std::string>& reads) {
    Utf8Codec c;
    std::string out;
    for (const std::string& r : reads) c.Decode(r, out);
    return out;
}

// The public CP437 table, for the codes that are easy to get wrong.
TEST(Utf8CodecTest, TextBecomesThePcGlyphsControlsAndSequencesStay) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Plain ASCII ~ 123", "Plain ASCII ~ 123"},
        {"\xC9\xCD\xBB\xBA\xC8\xBC", "\u2554\u2550\u2557\u2551\u255A\u255D"},
        {"\xB0\xB1\xB2\xDB\xDC\xDF", "\u2591\u2592\u2593\u2588\u2584\u2580"},
        {"\x82\x81\x9C\xE1\xFD", "\u00E9\u00FC\u00A3\u00DF\u00B2"},
        {"\x01\x03\x0E\x0F\x1A\x1B[0m\x1F\x7F", "\u263A\u2665\u266B\u263C\u2192\x1b[0m\u25BC\u2302"},
        {"\xFF", "\u00A0"},
        // The controls the door means as controls.
        {std::string("a\0b", 3) + "\x07\x08\x09\x0A\x0C\x0D", std::string("a\0b", 3) + "\x07\x08\x09\x0A\x0C\x0D"},
        // Nothing inside a sequence; the text after it again.
        {"\x1b[1;37;40m\xDB\x1b[12;3f\x1b" "7\xDB", "\x1b[1;37;40m\u2588\x1b[12;3f\x1b" "7\u2588"},
        // ESC before a byte that starts no sequence: the byte is text.
        {"\x1b\xDB", "\x1b\u2588"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.in), c.out) << c.in;
        // Cut anywhere, the same.
        Utf8Codec codec;
        std::string out;
        for (char ch : c.in) codec.Encode(std::string_view(&ch, 1), out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Utf8CodecTest, EveryCodeOneCharacterAndBackAgain) {
    std::string all;
    for (int code = 1; code < 256; ++code)
        if (!Utf8Codec::IsControl(static_cast<unsigned char>(code))) all += static_cast<char>(code);
    const std::string utf8 = Encode(all);
    // Each code is one character: count the UTF-8 lead bytes.
    size_t characters = 0;
    for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size());
    // The caller's side reads back every printable code; glyphs of codes
    // below 32 and 127 are dropped, never made into controls.
    std::string printable;
    for (unsigned char c : all)
        if (c >= 0x20 && c != 0x7F) printable += static_cast<char>(c);
    EXPECT_EQ(Decode({utf8}), printable);
}

TEST(Utf8CodecTest, InputIsCp437OrDropped) {
    struct Case {
        std::vector<std::string> reads;
        std::string out;
    };
    const Case cases[] = {
        {{"caf\u00E9 M\u00FCller \u00A3"}, "caf\x82 M\x81ller \x9C"},
        {{"\xC3", "\xA9", "\xE2\x96", "\x88"}, "\x82\xDB"},    // cut between reads
        {{"\u20AC5 \u4E2D!"}, "5 !"},                      // no CP437 form
        {{"\u266A\u2302x"}, "x"},                          // a note is no CR, a house no DEL
        {{"\xC3(\xA9\xFF\xC0\xAF\xE0\x80\xAF."}, "(."},      // malformed and overlong
        {{"\x1b[12;2R\r\x08"}, "\x1b[12;2R\r\x08"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.reads), c.out) << c.out;
}

// Both stages on a real line, after the door chose UTF-8: the literal
// stream, byte for byte.
TEST(CallerLineStagesTest, Utf8SessionOnASocket) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
        FossilSerial line(sv[0], sv[0]);
        line.SetLiteralWire(true);
        int16_t status = 0;
        line.ComOpen(1, status, 0, 0, 0, 3, 1);
        ASSERT_TRUE(line.IsOpen());
        char buf[256];

        line.ComSendText("\x1b[2J\xC9\x1b[0m");
        ssize_t n = ::read(sv[1], buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\x1b[2J\x1b[H\xC9\x1b[0;37;40m");

        line.SetCharset(LineCharset::Utf8);
        line.ComSendText("\x1b[1;30;40m\xC9\x03");
        n = ::read(sv[1], buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\x1b[1;30;40;90m\u2554\u2665");

        ASSERT_EQ(::write(sv[1], "\xC3\xA9\xC3", 3), 3);
        pollfd p{sv[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        EXPECT_TRUE(line.ComCharWaiting());
        EXPECT_EQ(line.ComReadChar(), 0x82);
        // Half a character is not input yet, so a waiter may block.
        EXPECT_EQ(line.ComReadChar(), 0);
        EXPECT_FALSE(line.InputBuffered());
        ASSERT_EQ(::write(sv[1], "\x9C", 1), 1);
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        EXPECT_TRUE(line.ComCharWaiting());
        EXPECT_TRUE(line.InputBuffered());
        EXPECT_EQ(line.ComReadChar(), 0x9A);  // Ü
        line.ComClose();
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

}  // namespace

namespace {

// Every record waiting on a packet socket: one per write the line made.
std::vector<std::string> Records(int fd) {
    std::vector<std::string> records;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        records.emplace_back(buf, static_cast<size_t>(n));
    }
    return records;
}

std::string Joined(const std::vector<std::string>& records) {
    std::string all;
    for (const std::string& r : records) all += r;
    return all;
}

}  // namespace

// A held step's pieces go out as one write carrying exactly the bytes the
// pieces would have carried one by one: the stages keep their state across
// pieces (a sequence or a UTF-8 character cut between two), gathered or not.
TEST(CallerLineStagesTest, HeldPiecesGoOutInOneWriteWithTheSameBytes) {
    struct Case {
        const char* name;
        LineCharset charset;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"colours and text", LineCharset::Cp437, {"\x1b[1;33;40m", "Question 1", "\x1b[0m\r\n"}},
        {"a sequence cut between pieces", LineCharset::Cp437, {"\x1b[2", "J\xC9", "\x1b[0", "m"}},
        {"PC glyphs as UTF-8", LineCharset::Utf8, {"\x1b[1;30;40m\xC9", "\xCD\xCD", "\xBB\x03\r\n"}},
        {"nothing in between", LineCharset::Utf8, {"", "\x1b[5;37;40m", "", "\xDB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto send = [&](bool held) {
            int sv[2];
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
            std::vector<std::string> records;
            {
                FossilSerial line(sv[0], sv[0]);
                int16_t status = 0;
                line.ComOpen(1, status, 0, 0, 0, 3, 1);
                EXPECT_TRUE(line.IsOpen());
                line.SetCharset(c.charset);
                if (held) line.HoldOutput();
                for (const std::string& piece : c.pieces) {
                    // Nested steps send nothing until the outermost ends.
                    line.HoldOutput();
                    line.ComSendText(piece);
                    line.ReleaseOutput();
                }
                if (held) {
                    EXPECT_TRUE(Records(sv[1]).empty());
                    line.ReleaseOutput();
                }
                records = Records(sv[1]);
                line.ComClose();
            }
            ::close(sv[0]);
            ::close(sv[1]);
            return records;
        };
        const std::vector<std::string> oneByOne = send(false);
        const std::vector<std::string> gathered = send(true);
        EXPECT_EQ(gathered.size(), 1u);
        EXPECT_EQ(Joined(gathered), Joined(oneByOne));
        EXPECT_FALSE(Joined(gathered).empty());
    }
}

// What a step holds goes out before the door waits, and before the line is
// closed. Before the first wait bytes go out as they come; after a wait,
// everything up to the next wait is one write (the step from a key to the
// next prompt), unless it grows past a screen's worth.
TEST(CallerLineStagesTest, HeldTextGoesOutBeforeAWaitAndAtClose) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    {
        FossilSerial line(sv[0], sv[0]);
        int16_t status = 0;
        line.ComOpen(1, status, 0, 0, 0, 3, 1);
        ASSERT_TRUE(line.IsOpen());
        Platform saved = Sys();
        ConsoleModel console;
        Sys().serial = &line;
        Sys().console = &console;
        Sys().keys = nullptr;
        PollWaiter waiter;

        line.ComSendText("first");
        EXPECT_EQ(Records(sv[1]), (std::vector<std::string>{"first"}));
        line.HoldOutput();
        line.ComSendText("Press ");
        line.ComSendText("ENTER");
        waiter.WaitForInput(0);
        EXPECT_EQ(Records(sv[1]), (std::vector<std::string>{"Press ENTER"}));

        // After the wait: held for the next one, steps and all.
        line.ComSendText(" again");
        line.ReleaseOutput();
        line.HoldOutput();
        line.ComSendText("held");
        line.ReleaseOutput();
        line.ComSendText(" too");
        EXPECT_TRUE(Records(sv[1]).empty());
        waiter.WaitForInput(0);
        EXPECT_EQ(Records(sv[1]), (std::vector<std::string>{" againheld too"}));

        // A long output goes out as it is made.
        const std::string piece(3000, 'x');
        line.ComSendText(piece);
        line.ComSendText(piece);
        EXPECT_TRUE(Records(sv[1]).empty());
        line.ComSendText(piece);
        char whole[16384];
        EXPECT_EQ(::recv(sv[1], whole, sizeof whole, MSG_DONTWAIT), 9000);

        line.HoldOutput();
        line.ComSendText(" then");
        line.ComClose();
        EXPECT_EQ(Records(sv[1]), (std::vector<std::string>{" then"}));
        Sys() = saved;
    }
    ::close(sv[0]);
    ::close(sv[1]);
}
