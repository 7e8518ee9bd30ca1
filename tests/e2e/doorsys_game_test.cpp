// A whole remote game as a BBS runs it with DOOR.SYS: over a serial device
// (direct mode, COM1 mapped to a pseudo-terminal) and over the connection
// handed to the door on standard input and output ("/FD"). The caller's
// terminal is libvterm, which answers the door's cursor-position request.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::CallerLine;
using e2e::PtyDoor;

const char* const Prompt = "Press (ENTER) to Continue";

struct Mode {
    const char* name;
    CallerLine line;
    bool sysopTerminal;
    // The caller's terminal: libvterm as it ships (xterm semantics, UTF-8),
    // or a BBS terminal that behaves like the PC's ANSI driver.
    bool pcDriver = false;
};

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

class DoorSysSession : public ::testing::Test {
protected:
    DoorSysSession() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir.Path() + "/door.sys", "Night Owl BBS", 3);
        doorSys = e2e::DoorSysLines();
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
    }

    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    }

    std::unique_ptr<PtyDoor> Start() {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.line = mode.line;
        if (run.line == CallerLine::Stdio) run.args.push_back("/FD");
        run.sysopTerminal = mode.sysopTerminal;
        run.fakeTime = fakeTime;
        run.callerTerminal = mode.pcDriver ? VtScreen::PcDriver() : VtScreen::Xterm();
        return std::make_unique<PtyDoor>(run);
    }

    std::string Row(PtyDoor& door, int row) { return door.CallerScreen().TrimmedRow(row); }

    // The press-ENTER prompt on row 23, answered. While it waits the door
    // sends nothing, so output after the Enter shows it was taken (the next
    // screen may bring its own prompt to the same place at once).
    void Continue(PtyDoor& door) {
        ASSERT_TRUE(WaitUntil(door, [&] { return Row(door, 23).find(Prompt) != std::string::npos; }))
            << door.Dump();
        ASSERT_TRUE(door.TypeAndAwaitOutput("\r")) << door.Dump();
    }

    template <typename F>
    bool WaitUntil(PtyDoor& door, F done, int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !door.Running()) return done();
            door.Pump(50);
        }
        return true;
    }

    // Waits for a question other than `previous` on row 7; gives its file
    // and record numbers.
    void NextQuestion(PtyDoor& door, const std::string& previous, int& file, int& record) {
        ASSERT_TRUE(WaitUntil(door, [&] {
            std::string text = Row(door, 7);
            return text.rfind("  Question ", 0) == 0 && text != previous &&
                   text.find("right?") != std::string::npos;
        })) << door.Dump();
        ASSERT_EQ(std::sscanf(Row(door, 7).c_str(), "  Question %d-%d", &file, &record), 2);
    }

    // Through the opening screen and the instructions to the first question.
    void OpenGame(PtyDoor& door) {
        ASSERT_TRUE(door.WaitForText("OPENING")) << door.Dump();
        ASSERT_TRUE(door.WaitForTextAt(18, 28, "Running on: Night Owl BBS")) << door.Dump();
        ASSERT_TRUE(door.WaitForTextAt(19, 28, "Your Sysop: Sam Sysop")) << door.Dump();
        Continue(door);
        ASSERT_TRUE(door.WaitForText("INSTRUCTIONS")) << door.Dump();
        Continue(door);
    }

    // Three questions answered right, wrong, right (1000, 500, 1500), the
    // top-ten list viewed, the farewell; the door then ends by itself.
    void PlayToTheEnd(PtyDoor& door) {
    // Right, wrong, right: 1000, 500, 1500.
    const bool answerRight[] = {true, false, true};
    const char* const score[] = {" 1000", " 500", " 1500"};
    std::string previous;
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q + 1);
        int file = 0, record = 0;
        NextQuestion(door, previous, file, record);
        previous = Row(door, 7);
        // The third answer is drawn last, before the choice prompt.
        ASSERT_TRUE(door.WaitForTextAt(11, 25, e2e::AnswerText(file, record, 'C')))
            << door.Dump();
        ASSERT_TRUE(door.WaitForTextAt(13, 20, "[ ] Enter Choice")) << door.Dump();
        EXPECT_EQ(door.CallerScreen().RowText(5).substr(12, 2), " " + std::to_string(q + 1));
        for (char letter : {'A', 'B', 'C'}) {
            // Each 30-character answer field centred: it starts at column 25.
            EXPECT_EQ(door.CallerScreen().RowText(9 + (letter - 'A')).substr(24, 30),
                      e2e::AnswerText(file, record, letter) +
                          std::string(30 - e2e::AnswerText(file, record, letter).size(), ' '));
        }
        char right = e2e::RightLetter(file, record);
        char wrong = right == 'A' ? 'B' : 'A';
        door.Type(std::string(1, answerRight[q] ? static_cast<char>(right + 32) : wrong));
        const char* verdict = answerRight[q] ? "That's Right!" : "Sorry, that's Wrong!";
        ASSERT_TRUE(door.WaitForTextAt(14, 55, verdict)) << door.Dump();
        ASSERT_TRUE(door.WaitForTextAt(19, 61, score[q])) << door.Dump();
        EXPECT_EQ(door.CallerScreen().Fore(14, 55), 15);  // "That's" / "Sorry, that's" white
        Continue(door);
    }

    ASSERT_TRUE(door.WaitForText("Sorry, you're out of questions for today!")) << door.Dump();
    Continue(door);
    ASSERT_TRUE(door.WaitForText("Would you like to see the Top Ten List? [Y/n]")) << door.Dump();
    door.Type("y");
    ASSERT_TRUE(door.WaitForText("Brimvale Trivia Top Ten Scores")) << door.Dump();
    ASSERT_TRUE(door.WaitForText(" 1. John Smith")) << door.Dump();
    Continue(door);
    ASSERT_TRUE(door.WaitForText("Thank you for using Brimvale Trivia")) << door.Dump();
    ASSERT_TRUE(door.WaitForText("Please wait while Night Owl BBS reloads.")) << door.Dump();
    }


    Mode mode{"Direct", CallerLine::Direct, true};
    std::string fakeTime = "@2026-12-22 10:00:00";
    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
};

class DoorSysGame : public DoorSysSession, public ::testing::WithParamInterface<Mode> {
protected:
    DoorSysGame() { mode = GetParam(); }
};

// The sysop terminal's library is loaded only by the program that draws it:
// a remote caller's door opens no terminal of its own, the brimwatch it
// starts on the sysop's terminal does.
bool CursesLoaded(pid_t pid) {
    return e2e::ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libncursesw") !=
           std::string::npos;
}

TEST_P(DoorSysGame, WholeGame) {
    auto door = Start();
    OpenGame(*door);
    EXPECT_FALSE(CursesLoaded(door->Pid()));
    PlayToTheEnd(*door);
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);

    EXPECT_EQ(e2e::ReadFile(dir / "player.dat"), "\"12-22-2026\"\r\n\"John Smith\"\r\n");
    std::vector<std::string> list = e2e::FileLines(dir / "brimval.BUL");
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], "brimval.BLT");
    EXPECT_EQ(list[1], " 1500 ,John Smith");
    EXPECT_EQ(list[2], " 0 ,NO NAME");
    std::vector<std::string> plain = e2e::FileLines(dir / "brimval.BLT");
    ASSERT_EQ(plain.size(), 14u);
    EXPECT_NE(plain[1].find("Last updated on 12-22-2026 at 10:0"), std::string::npos) << plain[1];
    EXPECT_NE(plain[3].find(" 1. John Smith"), std::string::npos);
    EXPECT_EQ(e2e::FileLines(dir / "brimvalG.BLT").size(), 14u);

    // DOOR.SYS comes back line for line, with the minutes left on line 19.
    std::vector<std::string> expected = doorSys;
    expected[18] = "60";
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), expected);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR"));
    if (mode.sysopTerminal) {
        EXPECT_NE(door->SysopBytes().find("John Smith"), std::string::npos);
        EXPECT_TRUE(door->SysopTerminalRestored());
    }
}

// The caller's modem drops the line while a question waits for its answer:
// the door hands DOOR.SYS back and ends by itself, and the unfinished game
// leaves no daily-play entry.
TEST_P(DoorSysGame, CarrierDroppedMidQuestion) {
    auto door = Start();
    OpenGame(*door);
    int file = 0, record = 0;
    NextQuestion(*door, "", file, record);
    ASSERT_TRUE(door->WaitForTextAt(13, 20, "[ ] Enter Choice")) << door->Dump();

    const auto dropped = std::chrono::steady_clock::now();
    door->HangUp();
    // Functional deadline: the door's own time-out would take four minutes.
    ASSERT_TRUE(door->WaitForExit(5000)) << door->Dump();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - dropped);
    RecordProperty("exit_after_hangup_ms", static_cast<int>(took.count()));
    EXPECT_EQ(door->ExitCode(), 0);

    std::vector<std::string> expected = doorSys;
    expected[18] = "60";
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), expected);
    EXPECT_FALSE(e2e::FileThere(dir / "player.dat"));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR"));
    if (mode.sysopTerminal) {
        EXPECT_NE(door->SysopBytes().find("Carrier lost ..."), std::string::npos);
    }
}

// The BBS ends the door (SIGTERM), the session's terminal hangs up (SIGHUP)
// or someone presses ^C where the door was started (SIGINT) while a question
// waits: the door ends as after a lost carrier, hands DOOR.SYS back and gives
// the sysop's terminal back.
TEST_P(DoorSysGame, StopSignalEndsLikeLostCarrier) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        auto door = Start();
        OpenGame(*door);
        int file = 0, record = 0;
        NextQuestion(*door, "", file, record);
        ASSERT_TRUE(door->WaitForTextAt(13, 20, "[ ] Enter Choice")) << door->Dump();
        door->Signal(sig);
        ASSERT_TRUE(door->WaitForExit(5000)) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0);
        std::vector<std::string> expected = doorSys;
        expected[18] = "60";
        EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS"), expected);
        EXPECT_FALSE(e2e::FileThere(dir / "player.dat"));
        if (mode.sysopTerminal) {
            EXPECT_TRUE(door->SysopTerminalRestored());
        }
    }
}

// A session that crosses midnight, the clock running ten times as fast: the
// minute in the door counts across the day's turn, and the play is the new
// day's.
TEST_F(DoorSysSession, AcrossMidnight) {
    fakeTime = "@2026-12-22 23:59:55 x10";
    auto door = Start();
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    // The sysop's status line shows the clock; it is redrawn at 00:00:00.
    ASSERT_TRUE(door->WaitForSysopText("23:59")) << door->Dump();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (door->SysopScreen().RowText(25).substr(74, 5) != "00:00" &&
           std::chrono::steady_clock::now() < deadline && door->Running()) {
        door->Pump(50);
    }
    ASSERT_EQ(door->SysopScreen().RowText(25).substr(74, 5), "00:00") << door->Dump();
    Continue(*door);
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS")) << door->Dump();
    Continue(*door);
    PlayToTheEnd(*door);
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "player.dat"), "\"12-23-2026\"\r\n\"John Smith\"\r\n");
    std::vector<std::string> lines = e2e::FileLines(dir / "DOOR.SYS");
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[18], "59");  // started 23:59, ended 00:00: one minute in the door
}

INSTANTIATE_TEST_SUITE_P(Modes, DoorSysGame,
                         ::testing::Values(Mode{"Direct", CallerLine::Direct, true},
                                           Mode{"Fossil", CallerLine::Stdio, false},
                                           // the sysop's terminal named by RERUDIRAR_CONSOLE
                                           Mode{"FossilConsole", CallerLine::Stdio, true},
                                           Mode{"DirectPcDriver", CallerLine::Direct, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
