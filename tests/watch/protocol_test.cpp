// The frames both sides speak: what each encoder writes comes back through
// the frame reader and the decoder unchanged; what is not of a frame's
// layout is refused; the reader splits a stream however it arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch/protocol.h"

namespace {

using watch::FrameReader;
using watch::Type;

// The one frame in `bytes`, read as the other side reads it.
FrameReader::Got OnlyFrame(const std::string& bytes) {
    FrameReader reader;
    reader.Feed(bytes);
    auto got = reader.Next();
    EXPECT_TRUE(got.has_value());
    EXPECT_FALSE(reader.Next().has_value());
    // Nothing held means the encoder's length covers all it wrote: a stray byte or two after the
    // frame would be too short for a header and would show up only here.
    EXPECT_EQ(reader.Held(), 0u);
    EXPECT_FALSE(reader.Broken());
    // EXPECT_TRUE does not stop the test, so a missing frame still needs a value to return. An
    // empty Bye fails the callers' own checks on type or text.
    return got.value_or(FrameReader::Got{Type::Bye, ""});
}

// Takes exactly one frame. A frame without a payload gives "", and anything shorter than the
// header makes substr throw.
std::string Payload(const std::string& frame) { return frame.substr(watch::HeaderSize); }

// Values picked to show a wrong width or sign. 65535 fills 16 bits, 4000000000 is above the
// largest signed 32-bit number (2147483647), and score and minutesLeft are negative.
watch::NodeInfo SampleInfo() {
    watch::NodeInfo info;
    info.node = 65535;
    info.line = watch::LineKind::Serial;
    info.charset = watch::Charset::Utf8;
    info.question = 19;
    info.questions = 20;
    info.score = -1500;
    info.minutesLeft = -3;
    info.secondsSinceKey = 4000000000u;
    // The bytes above 0x7f must travel raw, whatever the charset field says. 64 is also the
    // longest name that is taken: a length byte of 65 is refused further down.
    info.name = std::string("Ren\x82 \xdb", 6) + std::string(58, 'n');  // 64 bytes
    return info;
}

watch::ScreenImage SampleScreen() {
    watch::ScreenImage s;
    // Rows and columns count from 1, so 25 and 80 are the last cell and the highest values the
    // decoder accepts.
    s.cursorRow = 25;
    s.cursorColumn = 80;
    s.cursorVisible = false;
    // The i / 160 term makes each row differ. With i * 7 alone a row would start 1120 later than
    // the one before, which is 96 in a byte, and every eighth row would repeat (8 * 96 = 768 = 3 *
    // 256). With it the step is 97, so a shifted or swapped row is noticed.
    for (size_t i = 0; i < s.cells.size(); ++i) s.cells[i] = static_cast<char>((i * 7 + i / 160) & 0xff);
    return s;
}

TEST(Protocol, TheHeaderIsTypeThenLengthLittleEndian) {
    // Type 2, length 2 as 02 00, then the key code low byte first as 00 48. The explicit length 6
    // is needed because the literal holds NUL bytes.
    EXPECT_EQ(watch::EncodeKey(0x4800), std::string("\x02\x00\x02\x00\x00\x48", 6));
    EXPECT_EQ(watch::Frame(Type::Shell), std::string("\x84\x00\x00\x00", 4));
    EXPECT_EQ(watch::Frame(Type::ShellDone), std::string("\x03\x00\x00\x00", 4));
    const std::string screen = watch::EncodeScreen(SampleScreen());
    ASSERT_EQ(screen.size(), watch::HeaderSize + 3 + 4000);
    // Low byte first: 0xa3 is 163 and 0x0f * 256 is 3840, together 4003, the 3 cursor bytes and
    // 4000 cell bytes.
    EXPECT_EQ(screen.substr(0, 4), std::string("\x83\x00\xa3\x0f", 4)) << "4003 bytes of payload";
}

TEST(Protocol, EveryFrameComesBackAsSent) {
    // A version this build does not speak must decode as well: the decoder checks only the layout,
    // which leaves the server able to answer a foreign version with a Bye.
    for (const watch::Hello h : {watch::Hello{watch::Version, watch::Mode::Attach}, watch::Hello{0xBEEF, watch::Mode::Info}}) {
        const auto got = OnlyFrame(watch::EncodeHello(h));
        ASSERT_EQ(got.type, Type::Hello);
        const auto back = watch::DecodeHello(got.payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->version, h.version);
        EXPECT_EQ(back->mode, h.mode);
    }
    // 'a' and 29 fit the low byte, while codes such as 0x4800 have only the high byte set, so
    // losing either byte shows. 0xFFFF must come back as 65535, not as -1.
    for (const int code : {int{'a'}, 29, 0x4800, 0x2D00, 0x4400, 0xFFFF}) {
        const auto got = OnlyFrame(watch::EncodeKey(code));
        ASSERT_EQ(got.type, Type::Key);
        // The decoder returns an optional, and an empty one equals no code, so a refusal fails
        // here too.
        EXPECT_EQ(watch::DecodeKey(got.payload), code);
    }
    {
        const auto got = OnlyFrame(watch::EncodeWelcome({watch::Version, 65535}));
        ASSERT_EQ(got.type, Type::Welcome);
        const auto back = watch::DecodeWelcome(got.payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->version, watch::Version);
        EXPECT_EQ(back->node, 65535);
    }
    {
        const watch::NodeInfo info = SampleInfo();
        const auto got = OnlyFrame(watch::EncodeInfo(info));
        ASSERT_EQ(got.type, Type::Info);
        const auto back = watch::DecodeInfo(got.payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->node, info.node);
        EXPECT_EQ(back->line, info.line);
        EXPECT_EQ(back->charset, info.charset);
        EXPECT_EQ(back->question, info.question);
        EXPECT_EQ(back->questions, info.questions);
        EXPECT_EQ(back->score, info.score);
        EXPECT_EQ(back->minutesLeft, info.minutesLeft);
        EXPECT_EQ(back->secondsSinceKey, info.secondsSinceKey);
        EXPECT_EQ(back->name, info.name);
    }
    {
        const watch::ScreenImage screen = SampleScreen();
        const auto got = OnlyFrame(watch::EncodeScreen(screen));
        ASSERT_EQ(got.type, Type::Screen);
        const auto back = watch::DecodeScreen(got.payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->cursorRow, 25);
        EXPECT_EQ(back->cursorColumn, 80);
        EXPECT_FALSE(back->cursorVisible);
        EXPECT_EQ(back->cells, screen.cells);
    }
    {
        const auto got = OnlyFrame(watch::EncodeBye("node 3 ended"));
        EXPECT_EQ(got.type, Type::Bye);
        EXPECT_EQ(got.payload, "node 3 ended");
    }
    // A length of 0 is a whole frame: the reader must hand it out after the four header bytes
    // without waiting for more.
    for (const Type bare : {Type::Shell, Type::ShellDone}) {
        const auto got = OnlyFrame(watch::Frame(bare));
        EXPECT_EQ(got.type, bare);
        EXPECT_TRUE(got.payload.empty());
    }
}

TEST(Protocol, TextsLongerThanTheirFieldsAreCutToIt) {
    watch::NodeInfo info = SampleInfo();
    info.name = std::string(100, 'x');
    // The encoder cuts a long text where the decoder would refuse it, so a long caller name still
    // arrives, shortened, instead of costing the whole Info frame.
    const auto back = watch::DecodeInfo(Payload(watch::EncodeInfo(info)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, std::string(watch::MaxNameBytes, 'x'));
    // 500 bytes in, 200 out. The goodbye has its own limit, far below what a frame may carry.
    EXPECT_EQ(Payload(watch::EncodeBye(std::string(500, 'r'))).size(), 200u);
}

TEST(Protocol, DecodersRefuseWhatIsNotOfTheirLayout) {
    const std::string hello = Payload(watch::EncodeHello({watch::Version, watch::Mode::Attach}));
    const std::string key = Payload(watch::EncodeKey(0x4800));
    const std::string welcome = Payload(watch::EncodeWelcome({watch::Version, 3}));
    watch::NodeInfo named = SampleInfo();
    named.name = "Jane";
    const std::string info = Payload(watch::EncodeInfo(named));
    // The name is the last field, a length byte and then its text. "Jane" makes that 1 + 4 = 5
    // bytes from the end, so cutting at this index drops the length byte as well.
    const size_t nameLength = info.size() - 5;  // where the name's length byte is
    const std::string screen = Payload(watch::EncodeScreen(SampleScreen()));
    // Takes the payload by value, so each case spoils one byte of its own copy and the rest stays
    // valid.
    const auto with = [](std::string p, size_t at, char byte) {
        p[at] = byte;
        return p;
    };
    const auto hellos = [](const std::string& p) { return watch::DecodeHello(p).has_value(); };
    // Two zero bytes have the right size and are refused for their value: 0 is what the server's
    // ReadKey() gives when no key waits.
    const auto keys = [](const std::string& p) { return watch::DecodeKey(p).has_value(); };
    const auto welcomes = [](const std::string& p) { return watch::DecodeWelcome(p).has_value(); };
    const auto infos = [](const std::string& p) { return watch::DecodeInfo(p).has_value(); };
    const auto screens = [](const std::string& p) { return watch::DecodeScreen(p).has_value(); };
    // The decoders return different types, so the lambdas reduce each to a yes or no. They capture
    // nothing, which lets them convert to the one plain function pointer type held here.
    struct Case {
        const char* what;
        bool (*decode)(const std::string&);
        std::string payload;
    } cases[] = {
        {"hello one byte short", hellos, hello.substr(0, 2)},
        {"hello one byte long", hellos, hello + 'x'},
        {"hello of mode 2", hellos, with(hello, 2, 2)},
        {"empty key", keys, ""},
        {"key of one byte", keys, key.substr(0, 1)},
        {"key of three bytes", keys, key + '\0'},
        {"key code 0", keys, std::string(2, '\0')},
        {"welcome short", welcomes, welcome.substr(0, 3)},
        {"welcome long", welcomes, welcome + 'x'},
        {"info without its fixed part", infos, info.substr(0, nameLength)},
        {"info whose name is shorter than said", infos, info.substr(0, info.size() - 1)},
        {"info whose name is longer than said", infos, info + 'x'},
        {"info naming 65 bytes", infos, info.substr(0, nameLength) + static_cast<char>(65) + std::string(65, 'x')},
        {"info of line kind 4", infos, with(info, 2, 4)},
        {"info of charset 2", infos, with(info, 3, 2)},
        {"screen one cell byte short", screens, screen.substr(0, screen.size() - 1)},
        {"screen one byte long", screens, screen + 'x'},
        {"screen of row 0", screens, with(screen, 0, 0)},
        {"screen of row 26", screens, with(screen, 0, 26)},
        {"screen of column 0", screens, with(screen, 1, 0)},
        {"screen of column 81", screens, with(screen, 1, 81)},
        {"screen whose cursor shows as 2", screens, with(screen, 2, 2)},
    };
    // Each decoder takes its untouched payload, so the refusals are the fields'.
    EXPECT_TRUE(hellos(hello) && keys(key) && welcomes(welcome) && infos(info) && screens(screen));
    // EXPECT rather than ASSERT, so one accepted payload does not hide the cases after it.
    for (const Case& c : cases) EXPECT_FALSE(c.decode(c.payload)) << c.what;
}

TEST(Protocol, TheReaderTakesFramesByteByByteAndInOneLump) {
    const std::string first = watch::EncodeKey(0x4D00);
    const std::string second = watch::EncodeScreen(SampleScreen());
    const std::string stream = first + second;

    FrameReader bytewise;
    std::vector<FrameReader::Got> got;
    for (size_t i = 0; i < stream.size(); ++i) {
        bytewise.Feed(stream.substr(i, 1));
        // The key frame is 6 bytes and the screen frame 4 + 4003 = 4007, so frames may come out
        // only at i = 5 and i = 4012.
        while (auto f = bytewise.Next()) {
            got.push_back(*f);
            // A frame is out exactly when its last byte came.
            EXPECT_TRUE(i + 1 == first.size() || i + 1 == stream.size()) << "at byte " << i;
        }
    }
    // The check inside the loop says nothing about a frame that never came out, so the count is
    // needed before got is indexed.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, Type::Key);
    EXPECT_EQ(watch::DecodeKey(got[0].payload), 0x4D00);
    EXPECT_EQ(got[1].type, Type::Screen);
    EXPECT_EQ(got[1].payload, Payload(second));

    FrameReader lump;
    // Two whole frames and the first 100 bytes of a third, as one read from a stream may deliver
    // them.
    lump.Feed(stream + second.substr(0, 100));
    // Declarators in one declaration are evaluated left to right, so a is the key and b the
    // screen.
    const auto a = lump.Next(), b = lump.Next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, Type::Key);
    EXPECT_EQ(b->payload, Payload(second));
    EXPECT_FALSE(lump.Next()) << "the third frame is not complete";
    // The 100 bytes include the third frame's header: a failed Next() takes nothing away, and the
    // rest can simply be fed after it.
    EXPECT_EQ(lump.Held(), 100u);
    lump.Feed(second.substr(100));
    const auto c = lump.Next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->payload, Payload(second));
    EXPECT_EQ(lump.Held(), 0u);
    EXPECT_FALSE(lump.Broken());
}

TEST(Protocol, AHeaderAnnouncingMoreThanTheLimitBreaksTheReaderForGood) {
    FrameReader atLimit;
    // The limit itself is still allowed; only one byte more is refused.
    atLimit.Feed(watch::Frame(Type::Bye, std::string(watch::MaxPayload, 'b')));
    const auto fits = atLimit.Next();
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->payload.size(), watch::MaxPayload);

    FrameReader over;
    // 01 20 is 0x2001 = 8193, one over the limit. No payload follows, so the refusal must come
    // from the header alone, before anything of that size is gathered.
    over.Feed(std::string("\x83\x00\x01\x20", 4));  // 8193 bytes announced
    EXPECT_FALSE(over.Next());
    EXPECT_TRUE(over.Broken());
    // A well-formed frame, yet it must not come out: once a length is refused, the reader has no
    // way to know where the next frame starts.
    over.Feed(watch::EncodeKey('a'));
    EXPECT_FALSE(over.Next()) << "nothing after a broken header is a frame";
    EXPECT_TRUE(over.Broken());
}

}  // namespace
