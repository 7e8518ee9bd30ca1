// The sysop key table, driven through InputLine as the sysop would press the
// keys while the door waits for the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/statusline.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysop_snapshot.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00, Home = 0x4700;
constexpr int F1 = 0x3B00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F7 = 0x4100, F8 = 0x4200;
constexpr int F9 = 0x4300, F10 = 0x4400, AltX = 0x2D00, AltN = 0x3100, Esc = 27;

class SysopKeysTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        Caller.UserName = "Ann Caller";
        Caller.Node = 1;
        Caller.SecurityLevel = 10;
        Caller.LogonMinute = 720;
        Door.DoorStartMinute = 720;  // 12:00, the fake clock's start
        Door.KeyboardTimeout = 240;
        Door.ProgramTitle = "Brimvale Trivia";
    }

    // The sysop presses the keys while the door waits at a question; the
    // caller answers afterwards.
    void PressDuringInput(const std::vector<int>& codes) {
        int64_t at = clock.nowMs + 100;
        for (int code : codes) keys.Press(code, at += 100);
        serial.Type("ok\r", at + 1000);
        InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    }

    // What the caller sees of typing "ok" and Enter at row 1, column 1.
    static std::string ExpectedEcho() {
        return "\x1b[1;1f\x1b[1;36;40m\x1b[0m\x1b[1;1f\x1b[1;32;40mo\x1b[0m\x1b[1;2f\x1b[1;32;40mk\x1b[0m\r\n";
    }

    // Cells of the sysop's screen as text.
    std::string Row(int row, int column, int length) const {
        return console.RowText(row).substr(column - 1, length);
    }
};

struct KeyCase {
    const char* name;
    std::vector<int> keys;
    int16_t dropFileKind;
    int16_t timeAdjust;
    int32_t securityLevel;
    int16_t printerOn, pageBell, callerAlarm;
    std::string sysopNext;
    int16_t helpLineShown;
    int row, column;
    std::string cells;  // what the sysop's screen shows there
};

const KeyCase KeyCases[] = {
    {"UpThreeTimes", {Up, Up, Up}, 3, -15, 10, 0, 0, 0, "", 0, 25, 71, " 75"},
    {"Down", {Down}, 3, 5, 10, 0, 0, 0, "", 0, 25, 71, " 55"},
    {"Left", {Left}, 3, 0, 9, 0, 0, 0, "", 0, 25, 15, "Sec(0)=9 "},
    {"RightTwice", {Right, Right}, 3, 0, 12, 0, 0, 0, "", 0, 25, 15, "Sec(0)=12"},
    {"HomeShowsHelp", {Home}, 3, 0, 10, 0, 0, 0, "", 1, 25, 1, "  F3=Print[N]"},
    {"HomeTwiceBackToStatus", {Home, Home}, 3, 0, 10, 0, 0, 0, "", 0, 25, 60, "HOME=Help"},
    {"F3", {F3}, 3, 0, 10, -1, 0, 0, "", 1, 25, 11, "[Y]"},
    {"F3Twice", {F3, F3}, 3, 0, 10, 0, 0, 0, "", 1, 25, 11, "[N]"},
    {"F4", {F4}, 3, 0, 10, 0, -1, 0, "", 1, 25, 23, "[Y]"},
    {"F7", {F7}, 3, 0, 10, 0, 0, -1, "", 1, 25, 46, "[Y]"},
    {"AltXDoorSys", {AltX}, 3, 0, 10, 0, 0, 0, "", 0, 24, 74, " "},
    {"AltXPcboardSys", {AltX}, 1, 0, 10, 0, 0, 0, "X", 0, 24, 74, "X"},
    {"AltXTwice", {AltX, AltX}, 1, 0, 10, 0, 0, 0, " ", 0, 24, 74, " "},
    {"AltNUsersSys", {AltN}, 2, 0, 10, 0, 0, 0, "N", 0, 24, 74, "N"},
    {"AltNThenAltX", {AltN, AltX}, 2, 0, 10, 0, 0, 0, "X", 0, 24, 74, "X"},
    {"KeysWithoutAnEntry", {F1, 0x3C00, 0x4900, Esc}, 1, 0, 10, 0, 0, 0, "", 0, 25, 60, "HOME=Help"},
};

class SysopKeyTable : public SysopKeysTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SysopKeyTable, ChangesTheRecordAndTheSysopsLines) {
    const KeyCase& c = GetParam();
    Caller.DropFileKind = c.dropFileKind;
    Caller.MinutesLeft = 60;
    StatusLine();
    const std::string sentBefore = serial.sent;

    PressDuringInput(c.keys);

    EXPECT_EQ(Door.TimeAdjust, c.timeAdjust);
    EXPECT_EQ(Caller.SecurityLevel, c.securityLevel);
    EXPECT_EQ(Caller.PrinterOn, c.printerOn);
    EXPECT_EQ(Caller.PageBell, c.pageBell);
    EXPECT_EQ(Caller.CallerAlarm, c.callerAlarm);
    EXPECT_EQ(Caller.SysopNext, c.sysopNext);
    EXPECT_EQ(Door.HelpLineShown, c.helpLineShown);
    EXPECT_EQ(Row(c.row, c.column, static_cast<int>(c.cells.size())), c.cells);
    // The caller's input is untouched and the caller saw only its echo.
    EXPECT_EQ(Door.InputResult, "ok");
    EXPECT_EQ(serial.sent, sentBefore + ExpectedEcho());
    EXPECT_EQ(Door.TimeLeft, 60 - c.timeAdjust);
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Keys, SysopKeyTable, ::testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysopKeysTest, TimeLeftGivenBySysopCountsAgainstTheClock) {
    Caller.MinutesLeft = 60;
    clock.Set(12, 20, 0);
    PressDuringInput({Up, Up});
    EXPECT_EQ(Door.TimeLeft, 60 - 20 + 10);
    EXPECT_EQ(Row(25, 71, 3), " 50");
}

TEST_F(SysopKeysTest, ASysopKeyIsActivity) {
    Caller.MinutesLeft = 60;
    keys.Press(Up, clock.nowMs + 200000);
    keys.Press(Up, clock.nowMs + 400000);
    serial.Type("\r", clock.nowMs + 600000);
    // 600 s of waiting, but never more than 200 s without a key: no time-out.
    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), -1);
    EXPECT_EQ(Door.TimeAdjust, -10);
}

TEST_F(SysopKeysTest, CallerSequencesAreNeverSysopKeys) {
    Caller.DropFileKind = 1;
    Caller.MinutesLeft = 60;
    // xterm's F5, F10, Up, Alt-X, F8 and Esc as the caller's terminal sends them.
    serial.Type("\x1b[15~\x1b[21~\x1b[A\x1bx\x1b[19~\x1b\r");
    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), -1);
    EXPECT_EQ(Door.InputResult, "[15~[21~[Ax[19~");
    EXPECT_EQ(system.shells, 0);
    EXPECT_EQ(Door.TimeAdjust, 0);
    EXPECT_EQ(Caller.SysopNext, "");
    EXPECT_EQ(Door.ChatActive, 0);
    EXPECT_EQ(serial.sent.find("CHAT"), std::string::npos);
}

TEST_F(SysopKeysTest, F8SendsTheCallerBackToTheBbs) {
    Caller.DropFileKind = 5;  // nothing to write back
    Door.BbsName = "Brimvale BBS";
    keys.Press(F8, clock.nowMs + 500);
    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), 0);
    EXPECT_NE(serial.sent.find("Thank you for using"), std::string::npos);
    EXPECT_FALSE(serial.open);
}

TEST_F(SysopKeysTest, F9TwiceBlanksAndBringsBackOnlyTheStatusLine) {
    Caller.MinutesLeft = 60;
    DisplayText("What is the capital of Brimvale?", 15, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    StatusLine();

    keys.Press(F9, clock.nowMs + 100);
    serial.Type("abc\r", clock.nowMs + 500);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Caller.LocalDisplay, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRow(row), "") << "row " << row;
    EXPECT_FALSE(console.CursorVisible());
    // The caller still sees the echo.
    EXPECT_NE(serial.sent.find("\x1b[5;33f\x1b[1;32;40ma"), std::string::npos);

    const std::string sentBefore = serial.sent;
    keys.Press(F9, clock.nowMs + 100);
    keys.Press(13, clock.nowMs + 500);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Caller.LocalDisplay, -1);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(LocalRow(row), "") << "row " << row;
    EXPECT_EQ(Row(25, 60, 9), "HOME=Help");
    EXPECT_EQ(console.At(24, 80).attr, 0x70);
    // Switching the local screen sends the caller nothing: what went out is
    // the input's own placing at row 6 and its line end.
    EXPECT_EQ(serial.sent, sentBefore + "\x1b[6;1f\x1b[1;36;40m\x1b[0m\r\n");
}

// A watcher (brimwatch) at a node: its keys, from a given time on, and the
// shells it is asked to run.
class FakeWatch : public WatchPoint {
public:
    explicit FakeWatch(FakeClock& clock) : clock_(clock) {}
    void Press(int code, int64_t atMs) { keys_.push_back({code, atMs}); }
    void Start(int) override {}
    int WaitHandle() const override { return -1; }
    void Service() override {}
    void Draw(const ConsoleModel&) override {}
    int ReadKey() override {
        if (keys_.empty() || keys_.front().second > clock_.nowMs) return 0;
        const int code = keys_.front().first;
        keys_.erase(keys_.begin());
        return code;
    }
    int LastKeyWatcher() const override { return 7; }
    void Hold(int watcher) override { holds.push_back(watcher); }
    bool RunShell(int watcher) override {
        shells.push_back(watcher);
        if (onShell) onShell();
        return true;
    }
    std::vector<int> holds, shells;
    std::function<void()> onShell;

private:
    FakeClock& clock_;
    std::vector<std::pair<int, int64_t>> keys_;
};

// A watcher's F5: the shell is the watcher's (on its own terminal, as its
// own user); the door runs none, shows the caller the messages and comes
// back to the interrupted input where it was.
TEST_F(SysopKeysTest, WatchersF5ShellRunsInTheWatcherAndComesBackToTheSameQuestion) {
    FakeWatch watch(clock);
    Sys().watch = &watch;
    Caller.MinutesLeft = 60;
    DisplayText("Your answer? ", 15, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    const int16_t row = Door.CursorRow, column = Door.CursorColumn;

    std::string inShell;
    watch.onShell = [&] {
        inShell = Row(1, 1, 80);
        clock.Advance(600000);  // ten minutes at the prompt of the shell
    };
    serial.Type("ab", clock.nowMs + 100);
    watch.Press(F5, clock.nowMs + 200);
    serial.Type("\r", clock.nowMs + 601000);  // the press-ENTER after the shell
    serial.Type("c\r", clock.nowMs + 602000);

    EXPECT_EQ(RunUntilExit([] { InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), -1);
    Sys().watch = nullptr;

    EXPECT_EQ(system.shells, 0) << "the door itself never runs a shell for a remote caller";
    EXPECT_EQ(watch.shells, std::vector<int>{7});
    EXPECT_EQ(watch.holds, (std::vector<int>{7, 0})) << "held by that watcher for the shell, then let go";
    EXPECT_EQ(inShell, std::string(80, ' '));
    EXPECT_NE(serial.sent.find("Sysop has exited to DOS ..."), std::string::npos);
    EXPECT_NE(serial.sent.find("I'm back. Thanks for waiting!"), std::string::npos);
    // The interrupted input went on where it was, on both screens.
    EXPECT_EQ(Door.InputResult, "abc");
    EXPECT_EQ(LocalRow(5), "Your answer? abc");
    const std::string cAt = "\x1b[5;" + std::to_string(column + 2) + "f\x1b[1;32;40mc";
    EXPECT_NE(serial.sent.find(cAt), std::string::npos);
    EXPECT_EQ(Door.CursorRow, row + 1);
}

// F5 on the door's own terminal: a shell there only when the sysop is the
// one playing (a local session); with a remote caller nothing happens at
// all, whatever terminal the key came from.
TEST_F(SysopKeysTest, DoorsOwnShellOnlyInALocalSession) {
    for (int16_t local : {1, 0}) {
        SCOPED_TRACE(local ? "local session" : "remote caller");
        CountingMirror mirror;
        Sys().mirror = &mirror;
        Caller.LocalMode = local;
        system.shells = 0;
        bool suspendedInShell = false;
        system.onShell = [&] { suspendedInShell = mirror.suspended; };
        const size_t sentBefore = serial.sent.size();
        keys.Press(F5, clock.nowMs + 100);
        keys.Press('\r', clock.nowMs + 200);  // the press-ENTER after the shell
        keys.Press('x', clock.nowMs + 300);
        keys.Press('\r', clock.nowMs + 400);
        InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
        EXPECT_EQ(system.shells, local);
        EXPECT_EQ(suspendedInShell, local == 1);
        EXPECT_EQ(mirror.resumes, local);
        const bool told = LocalRow(1).find("I'm back") != std::string::npos ||
                          serial.sent.find("Sysop has exited", sentBefore) != std::string::npos;
        if (local == 0) {
            EXPECT_FALSE(told) << "no shell message for a shell that never runs";
        }
        Sys().mirror = nullptr;
    }
}

// A watcher's chat belongs to that watcher until it ends: the door says so
// to the watch point, which keeps the others' F5 and F10 out meanwhile.
TEST_F(SysopKeysTest, WatchersChatIsHeldForItsWatcher) {
    FakeWatch watch(clock);
    Sys().watch = &watch;
    Caller.MinutesLeft = 60;
    // F1 does nothing; it only marks the moments for the fake wait.
    for (int64_t at : {100, 200, 300}) keys.Press(F1, clock.nowMs + at);
    watch.Press(F10, clock.nowMs + 100);
    watch.Press('h', clock.nowMs + 200);
    watch.Press(Esc, clock.nowMs + 300);
    serial.Type("\r", clock.nowMs + 1000);  // the press-ENTER after the chat
    serial.Type("x\r", clock.nowMs + 2000);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    Sys().watch = nullptr;
    EXPECT_EQ(watch.holds, (std::vector<int>{7, 0}));
    EXPECT_NE(serial.sent.find("Sysop CHAT active at"), std::string::npos);
    EXPECT_NE(serial.sent.find("h"), std::string::npos);
    EXPECT_EQ(Door.ChatActive, 0);
    EXPECT_EQ(Door.InputResult, "x");
}

// Watchers show the screen model whatever F9 or the drop file says of the
// local display: the model is kept, and F9 only flips the flag that goes
// back to the BBS.
TEST_F(SysopKeysTest, AWatchedSessionKeepsItsScreenWhateverTheLocalDisplaySays) {
    Door.KeepScreenModel = 1;
    Caller.LocalDisplay = 0;  // the drop file's "screen off"
    Caller.MinutesLeft = 60;
    DisplayText("What is the capital of Brimvale?", 15, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    StatusLine();
    EXPECT_EQ(LocalRow(5), "What is the capital of Brimvale?");
    EXPECT_EQ(Row(25, 60, 9), "HOME=Help");

    keys.Press(F9, clock.nowMs + 100);
    serial.Type("abc\r", clock.nowMs + 500);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Caller.LocalDisplay, -1);
    keys.Press(F9, clock.nowMs + 100);
    serial.Type("d\r", clock.nowMs + 500);
    InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    EXPECT_EQ(Caller.LocalDisplay, 0);
    EXPECT_EQ(LocalRow(5), "What is the capital of Brimvale?abc");
    EXPECT_EQ(LocalRow(6), "d");
    EXPECT_EQ(Row(25, 60, 9), "HOME=Help");
    Door.KeepScreenModel = 0;
}

}  // namespace
