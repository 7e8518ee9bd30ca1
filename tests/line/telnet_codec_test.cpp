// The telnet codec: commands never reach the door, answers never loop.
#include <gtest/gtest.h>

#include <string>

#include "line/telnetcodec.h"

namespace {

// Turns integer codes into raw bytes, so 255 and 0 can stand in a test string; the loop appends
// each one, and a zero does not end the string.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// The comparison is exact, so the order counts too: the three WILL offers go out before the two DO
// requests.
TEST(TelnetCodec, StartOffersEchoAndGoAheadAndBinary) {
    TelnetCodec t;
    EXPECT_EQ(t.Start(), B({IAC, WILL, 1, IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 3, IAC, DO, 0}));
}

// Commands, subnegotiations and CR pairs cut at every byte give the same data.
TEST(TelnetCodec, InputIsFilteredAcrossAnyCut) {
    // The doubled 255 is data and yields one 255, while the subnegotiation goes with its "xterm"
    // text. CR NUL and CR LF each yield a lone CR. The last CR has a command between it and "f",
    // and both must still come through.
    const std::string wire = "a" + B({IAC, IAC}) + "b" + B({IAC, SB, 24, 0}) + "xterm" +
                             B({IAC, SE}) + "c\r" + B({0}) + "d\r\ne" + B({IAC, 241}) + "\r" +
                             B({IAC, WILL, 31}) + "f";
    const std::string expected = "a" + B({255}) + "bc\rd\re\rf";
    // Both ends are included, so one piece is empty at the first and last cut. A command split
    // between the calls needs state kept in the codec, hence a new one for each cut.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        TelnetCodec t;
        std::string data, replies;
        t.Decode(wire.substr(0, cut), data, replies);
        t.Decode(wire.substr(cut), data, replies);
        EXPECT_EQ(data, expected);
        EXPECT_EQ(replies, B({IAC, DONT, 31}));  // NAWS refused
    }
}

struct Exchange {
    const char* what;
    std::string in;
    std::string replies;
};

TEST(TelnetCodec, NegotiationAnswersOnceAndNeverLoops) {
    const Exchange cases[] = {
        {"client agrees to our offers", B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0}), ""},
        {"other options refused once", B({IAC, DO, 24, IAC, DO, 24, IAC, WILL, 39, IAC, WILL, 39}),
         B({IAC, WONT, 24, IAC, DONT, 39})},
        {"refusal of an offer is not answered", B({IAC, DONT, 0, IAC, WONT, 0, IAC, DONT, 0}), ""},
        {"client echo refused", B({IAC, WILL, 1, IAC, WILL, 1}), B({IAC, DONT, 1})},
        {"a switch-off after agreement is acknowledged",
         B({IAC, DO, 0, IAC, DONT, 0, IAC, DONT, 0}), B({IAC, WONT, 0})},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetCodec t;
        // The offers must be out first, so that DO 1 here counts as the answer to one and gets no
        // reply.
        t.Start();
        std::string data, replies;
        t.Decode(c.in, data, replies);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(data, "");
    }
}

TEST(TelnetCodec, OutputDoublesIacAndPadsALoneCrUntilBinary) {
    TelnetCodec t;
    t.Start();
    std::string wire;
    t.Encode(B({'a', 255, '\r', '\n', 'b', '\r'}), wire);
    // The CR that ended the previous call is followed by "c" only now, and the joined output must
    // still have a 0 between them.
    t.Encode("c", wire);
    EXPECT_EQ(wire, B({'a', 255, 255, '\r', '\n', 'b', '\r', 0, 'c'}));
    std::string data, replies;
    // The client agrees to binary in both directions; from here a lone CR goes out unpadded, but
    // 255 is still doubled.
    t.Decode(B({IAC, DO, 0, IAC, WILL, 0}), data, replies);
    ASSERT_TRUE(t.BinaryOut());
    wire.clear();
    t.Encode(B({'\r', 'x', 255}), wire);
    EXPECT_EQ(wire, B({'\r', 'x', 255, 255}));
    // Binary is withdrawn both ways once; a second call has nothing left to withdraw.
    EXPECT_EQ(t.Finish(), B({IAC, WONT, 0, IAC, DONT, 0}));
    EXPECT_EQ(t.Finish(), "");
}

}  // namespace
