// Keys typed on the sysop's terminal, as an xterm sends them, reach the door
// as PC key codes.
#include <unistd.h>

#include <string>
#include <vector>

#include "console_pty.h"
#include "console/nullkeys.h"

namespace {

// Sends raw bytes through a pseudo-terminal and checks the code that ReadKey gives for them, one
// int per key. A table feeds single keys to a parameterized test; the tests after it send several
// keys in one burst, Esc before other bytes, and a cursor position report. A test that types waits
// for the handle to become readable before it reads, because ReadKey returns 0 when no key is
// there. The last tests cover the headless key source and an open that fails, which returns null
// and leaves a reason in a string.
struct KeyCase {
    const char* name;
    std::string bytes;
    // A key with a character is its CP437 byte; one without has its PC scan code in the high byte
    // and zero in the low one, so F1, scan code 0x3B, is 0x3B00.
    int code;
};

const std::vector<KeyCase>& KeyCases() {
    static const std::vector<KeyCase> cases = {
        {"UpKeypadMode", "\x1bOA", 0x4800},   {"UpCursorMode", "\x1b[A", 0x4800},
        {"Down", "\x1bOB", 0x5000},           {"DownCursorMode", "\x1b[B", 0x5000},
        {"Left", "\x1bOD", 0x4B00},           {"LeftCursorMode", "\x1b[D", 0x4B00},
        {"Right", "\x1bOC", 0x4D00},          {"RightCursorMode", "\x1b[C", 0x4D00},
        {"Home", "\x1bOH", 0x4700},           {"HomeCursorMode", "\x1b[H", 0x4700},
        {"HomeVt", "\x1b[1~", 0x4700},        {"F1", "\x1bOP", 0x3B00},
        {"F2", "\x1bOQ", 0x3C00},             {"F3", "\x1bOR", 0x3D00},
        {"F4", "\x1bOS", 0x3E00},             {"F5", "\x1b[15~", 0x3F00},
        {"F6", "\x1b[17~", 0x4000},           {"F7", "\x1b[18~", 0x4100},
        {"F8", "\x1b[19~", 0x4200},           {"F9", "\x1b[20~", 0x4300},
        {"F10", "\x1b[21~", 0x4400},          {"AltX", "\x1bx", 0x2D00},
        {"AltShiftX", "\x1bX", 0x2D00},       {"AltN", "\x1bn", 0x3100},
        {"EscAlone", "\x1b", 27},             {"Enter", "\r", 13},
        {"BackspaceDel", "\x7f", 8},          {"BackspaceCtrlH", "\b", 8},
        {"Letter", "a", 'a'},                 {"Capital", "Z", 'Z'},
        {"Digit", "5", '5'},                  {"Space", " ", ' '},
        {"CtrlCIsAKey", "\x03", 3},           {"Utf8ToCp437", "\xc3\xa9", 0x82},
    };
    return cases;
}

class KeyTable : public SysopTerminalTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, GivesPcCode) {
    const KeyCase& k = GetParam();
    KeySource& keys = term->Keys();
    EXPECT_EQ(keys.ReadKey(), 0) << "nothing typed yet";
    pty.Type(k.bytes);
    ASSERT_TRUE(WaitReadable(keys.WaitHandle()));
    EXPECT_EQ(keys.ReadKey(), k.code);
    // A byte left behind by a sequence, such as the ~ of F5, would turn up here as a key of its
    // own.
    EXPECT_EQ(keys.ReadKey(), 0) << "the key's bytes were not consumed whole";
}

INSTANTIATE_TEST_SUITE_P(Xterm, KeyTable, ::testing::ValuesIn(KeyCases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(SysopTerminalTest, KeysTypedTogetherArriveInOrder) {
    KeySource& keys = term->Keys();
    pty.Type("ab\x1b[A\x1b[15~c");
    ASSERT_TRUE(WaitReadable(keys.WaitHandle()));
    std::vector<int> got;
    // Eleven bytes make five keys, so the sixth read must find nothing.
    for (int i = 0; i < 6; ++i) got.push_back(keys.ReadKey());
    EXPECT_EQ(got, (std::vector<int>{'a', 'b', 0x4800, 0x3F00, 'c', 0}));
}

// Esc with something other than a letter hard behind it is Esc, then that key.
TEST_F(SysopTerminalTest, EscBeforeANonLetterKeepsBoth) {
    KeySource& keys = term->Keys();
    // The literal is split because a hex escape takes in each hex digit behind it, and the 1 would
    // join \x1b. The second Esc has a third behind it, so it stands alone, and the third begins
    // Up.
    pty.Type("\x1b" "1\x1b\x1b[A");
    ASSERT_TRUE(WaitReadable(keys.WaitHandle()));
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) got.push_back(keys.ReadKey());
    EXPECT_EQ(got, (std::vector<int>{27, '1', 27, 0x4800}));
}

// The terminal's answer to the start's probe, come after the wait for it:
// no key. What only begins like one is the keys it is.
TEST_F(SysopTerminalTest, ALatePositionReportIsNoKey) {
    KeySource& keys = term->Keys();
    // The full report up to R vanishes and x is the first key. The second sequence breaks off at
    // y, so its five bytes come back one by one.
    pty.Type("\x1b[24;3Rx\x1b[2;y");
    ASSERT_TRUE(WaitReadable(keys.WaitHandle()));
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) got.push_back(keys.ReadKey());
    EXPECT_EQ(got, (std::vector<int>{'x', 27, '[', '2', ';', 'y'}));
    EXPECT_EQ(keys.ReadKey(), 0);
}

TEST_F(SysopTerminalTest, WaitHandleIsTheTerminalInput) {
    KeySource& keys = term->Keys();
    ASSERT_GE(keys.WaitHandle(), 0);
    pollfd p{keys.WaitHandle(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable before anything was typed";
    pty.Type("q");
    EXPECT_TRUE(WaitReadable(keys.WaitHandle()));
    EXPECT_EQ(keys.ReadKey(), 'q');
}

TEST(HeadlessKeys, NoKeyAndNothingToWaitOn) {
    NullKeys keys;
    EXPECT_EQ(keys.ReadKey(), 0);
    EXPECT_EQ(keys.WaitHandle(), -1);
}

TEST(SysopTerminalOpen, NoTerminalMeansHeadlessWithAReason) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string why;
    EXPECT_EQ(OpenSysopTerminal(p[0], p[1], &why), nullptr);
    EXPECT_EQ(why, "not a terminal");
    close(p[0]);
    close(p[1]);
}

TEST(SysopTerminalOpen, UnknownTerminalTypeIsHeadless) {
    // The pty is a real terminal, so the type is what makes the open fail.
    ScopedEnv termType("TERM", "no-such-terminal-type");
    Pty pty;
    std::string why;
    EXPECT_EQ(OpenSysopTerminal(pty.slave, pty.slave, &why), nullptr);
    EXPECT_NE(why.find("no-such-terminal-type"), std::string::npos) << why;
}

}  // namespace
