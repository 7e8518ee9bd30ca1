// Whole games on the terminals callers use: an xterm-style UTF-8 terminal as
// libvterm ships and a BBS terminal that behaves like the PC's ANSI driver
// (CP437, clear homes, bold is bright). The door's real screens are shown.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::PtyDoor;

void InstallDoor(const std::string& dir) {
    for (const char* screen : {"open.ans", "instruct.ans", "main.ans"})
        e2e::WriteFile(dir + "/" + screen,
                       e2e::ReadFile(std::string(BRIM_SOURCE_DIR) + "/data/screens/" + screen));
    e2e::MakeConfig(dir, dir + "/door.sys", "Night Owl BBS", 3);
    e2e::WriteFile(dir + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
}

// The same cells: characters, backgrounds, bold and blink, and the
// foreground (only its colour without the bright bit when sameBright is
// false: a terminal that does not brighten bold shows bold white as bold
// grey, as the door's CP437 sessions send it).
::testing::AssertionResult SameCells(const VtScreen& a, const VtScreen& b, bool sameBright) {
    for (int r = 1; r <= a.Rows(); ++r)
        for (int c = 1; c <= a.Columns(); ++c) {
            const int fa = sameBright ? a.Fore(r, c) : a.Fore(r, c) & 7;
            const int fb = sameBright ? b.Fore(r, c) : b.Fore(r, c) & 7;
            if (a.Char(r, c) != b.Char(r, c) || a.Back(r, c) != b.Back(r, c) || fa != fb ||
                a.Bold(r, c) != b.Bold(r, c) || a.Blink(r, c) != b.Blink(r, c)) {
                std::ostringstream out;
                out << "cell " << r << "," << c << ": '" << a.Char(r, c) << "' " << a.Fore(r, c)
                    << "/" << a.Back(r, c) << " against '" << b.Char(r, c) << "' " << b.Fore(r, c)
                    << "/" << b.Back(r, c) << "\nrow: " << a.TrimmedRow(r) << "\nrow: " << b.TrimmedRow(r);
                return ::testing::AssertionFailure() << out.str();
            }
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NoDefaultBackground(const VtScreen& s) {
    for (int r = 1; r <= s.Rows(); ++r)
        for (int c = 1; c <= s.Columns(); ++c)
            if (s.DefaultBack(r, c))
                return ::testing::AssertionFailure()
                       << "cell " << r << "," << c << " has the terminal's default background: "
                       << s.TrimmedRow(r);
    return ::testing::AssertionSuccess();
}

struct Terminals {
    const char* name;
    VtScreen::Setup caller;  // answers the door
    VtScreen::Setup twin;    // the other semantics, the same character set
    VtScreen::Setup light;   // stock, light default colours
};

void PrintTo(const Terminals& t, std::ostream* os) { *os << t.name; }

Terminals XtermFirst() {
    VtScreen::Setup twin = VtScreen::PcDriver();
    twin.utf8 = true;
    VtScreen::Setup light = VtScreen::Xterm();
    light.lightBackground = true;
    return {"Xterm", VtScreen::Xterm(), twin, light};
}

Terminals PcDriverFirst() {
    VtScreen::Setup twin = VtScreen::Xterm();
    twin.utf8 = false;
    VtScreen::Setup light = twin;
    light.lightBackground = true;
    return {"PcDriver", VtScreen::PcDriver(), twin, light};
}

class TerminalsGame : public ::testing::TestWithParam<Terminals> {
protected:
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        e2e::MakeQuestionBank(dir.Path());
        InstallDoor(dir.Path());
    }
    e2e::ScratchDir dir;
};

// Every screen of a whole game, read at every moment by the caller's
// terminal and by one of the other semantics, cell for cell; at every moment
// the door waits, the cursor too. A light-default terminal shows no cell in
// its own default background once the door has drawn its first screen.
TEST_P(TerminalsGame, SameScreensOnBothSemanticsAndNoDefaultBackground) {
    const Terminals t = GetParam();
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"brimval.cfg"};
    run.fakeTime = "@2026-12-22 10:00:00";
    run.callerTerminal = t.caller;
    run.watchers = {t.twin, t.light};
    PtyDoor door(run);
    e2e::ScriptedCaller caller(door, {true, false, true});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int waits = 0;
    bool drawn = false;
    while (door.Running()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door.Dump();
        door.Pump(20);
        ASSERT_TRUE(SameCells(door.CallerScreen(), door.Watcher(0), t.caller.utf8)) << door.Dump();
        drawn = drawn || door.CallerBytes().find("\x1b[2J") != std::string::npos;
        if (drawn) {
            ASSERT_TRUE(NoDefaultBackground(door.Watcher(1))) << door.Dump();
        }
        if (caller.Respond()) {
            ++waits;
            ASSERT_EQ(door.CallerScreen().CursorRow(), door.Watcher(0).CursorRow());
            ASSERT_EQ(door.CallerScreen().CursorColumn(), door.Watcher(0).CursorColumn());
        }
    }
    door.Pump(0);
    EXPECT_TRUE(SameCells(door.CallerScreen(), door.Watcher(0), t.caller.utf8)) << door.Dump();
    EXPECT_TRUE(NoDefaultBackground(door.Watcher(1))) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    // Opening, instructions, three questions and their verdicts, the end of
    // the questions, the top-ten question and the list.
    EXPECT_EQ(waits, 11);
    EXPECT_EQ(caller.Answered(), 3);
    EXPECT_TRUE(door.WaitForText("Please wait while Night Owl BBS reloads.")) << door.Dump();
    // The probe chose the terminal's character set: the board's frame went
    // out as UTF-8 or as the PC's byte.
    const bool utf8Frame = door.CallerBytes().find("\u2554\u2550") != std::string::npos;
    const bool pcFrame = door.CallerBytes().find("\xC9\xCD") != std::string::npos;
    EXPECT_EQ(utf8Frame, t.caller.utf8);
    EXPECT_EQ(pcFrame, !t.caller.utf8);
}

INSTANTIATE_TEST_SUITE_P(Callers, TerminalsGame, ::testing::Values(XtermFirst(), PcDriverFirst()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every record the same question, so two games show the same screens.
void MakeUniformBank(const std::string& dir) {
    const std::string record = e2e::QuestionRecord("Which river runs through Brimvale?",
                                                   "A) The Brim", "B) The Vale", "C) The Wend", 'A');
    std::string file;
    for (int r = 0; r < 10; ++r) file += record;
    for (int f = 1; f <= 30; ++f) e2e::WriteFile(dir + "/quesnu" + std::to_string(f), file);
}

struct Snapshot {
    std::string chars;
    std::vector<int> colours;  // fore | back << 4
};

Snapshot Take(const VtScreen& s) {
    Snapshot shot;
    for (int r = 1; r <= s.Rows(); ++r)
        for (int c = 1; c <= s.Columns(); ++c) {
            shot.chars += static_cast<char>(s.Char(r, c));
            shot.colours.push_back(s.Fore(r, c) | s.Back(r, c) << 4);
        }
    return shot;
}

// Plays the uniform game on one terminal: Enter at each press-ENTER
// prompt, A at each choice, y at the top-ten question; the screen as it
// stands at each of those waits.
std::vector<Snapshot> PlayUniform(const std::string& dir, VtScreen::Setup terminal,
                                  std::string* bytes) {
    e2e::DoorRun run;
    run.workDir = dir;
    run.args = {"brimval.cfg"};
    run.fakeTime = "@2026-12-22 10:00:00";
    run.callerTerminal = terminal;
    PtyDoor door(run);
    std::vector<Snapshot> shots;
    size_t repliedAt = SIZE_MAX;
    bool answered = false;  // the choice of the question on the screen
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (door.Running() && std::chrono::steady_clock::now() < deadline) {
        door.Pump(20);
        const size_t got = door.CallerBytes().size();
        if (got == repliedAt) continue;
        const VtScreen& s = door.CallerScreen();
        const int row = s.CursorRow(), column = s.CursorColumn();
        std::string reply;
        const size_t prompt = s.TrimmedRow(23).find("Press (ENTER) to Continue");
        if (prompt != std::string::npos && row == 23 && column >= static_cast<int>(prompt) + 26) {
            reply = "\r";
            answered = false;
        } else if (!answered && row == 13 && column == 21 &&
                   s.TrimmedRow(13).find("[ ] Enter Choice") != std::string::npos) {
            reply = "A";
            answered = true;
        } else if (const size_t ask = s.TrimmedRow(11).find("Top Ten List? [Y/n] >");
                   ask != std::string::npos && row == 11 &&
                   column == static_cast<int>(ask + std::string("Top Ten List? [Y/n] > ").size()) + 1) {
            // At the prompt itself: once the answer is echoed the cursor has
            // moved on, and a slow door has not drawn the list yet.
            reply = "y";
        }
        if (reply.empty()) continue;
        // Output that has not changed the screen yet (a cursor move) is no
        // new wait: the door has not taken the last reply so far.
        Snapshot now = Take(s);
        if (!shots.empty() && now.chars == shots.back().chars && now.colours == shots.back().colours)
            continue;
        shots.push_back(std::move(now));
        door.Type(reply);
        repliedAt = got;
    }
    door.WaitForExit();
    shots.push_back(Take(door.CallerScreen()));
    *bytes = door.CallerBytes();
    return shots;
}

// A whole game on a UTF-8 terminal shows the same glyphs in the same
// colours as on a CP437 BBS terminal, screen by screen.
TEST(Utf8Game, SameGlyphsAsTheCp437Game) {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    e2e::ScratchDir utf8Dir, cp437Dir;
    for (const e2e::ScratchDir* d : {&utf8Dir, &cp437Dir}) {
        MakeUniformBank(d->Path());
        InstallDoor(d->Path());
    }
    std::string utf8Bytes, cp437Bytes;
    const std::vector<Snapshot> utf8 = PlayUniform(utf8Dir.Path(), VtScreen::Xterm(), &utf8Bytes);
    const std::vector<Snapshot> cp437 =
        PlayUniform(cp437Dir.Path(), VtScreen::PcDriver(), &cp437Bytes);
    // Opening, instructions, three questions and verdicts, the end of the
    // questions, the top-ten question, the list, and the farewell.
    ASSERT_EQ(utf8.size(), 12u);
    ASSERT_EQ(cp437.size(), utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8[i].chars, cp437[i].chars);
        EXPECT_EQ(utf8[i].colours, cp437[i].colours);
    }
    // Not by chance: one session was sent UTF-8, the other the PC's bytes,
    // and the screens carry the frame glyphs.
    EXPECT_NE(utf8Bytes.find("\u2554\u2550"), std::string::npos);
    EXPECT_EQ(utf8Bytes.find("\xC9\xCD"), std::string::npos);
    EXPECT_NE(cp437Bytes.find("\xC9\xCD"), std::string::npos);
    EXPECT_NE(utf8[2].chars.find("\xC9\xCD\xCD"), std::string::npos);
}

}  // namespace
