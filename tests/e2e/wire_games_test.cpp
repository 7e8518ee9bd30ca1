// Whole games played both ways, the literal stream (RERUDIRAR_WIRE=literal,
// or "/LITERAL" on the command line) and the encoded one (the default), on
// a CP437 BBS terminal and on a UTF-8 xterm: every question the same, so
// the two games show the same screens. At every wait for the caller, each
// terminal the door serves (the test's own reading of ANSI.SYS, libvterm as
// a BBS terminal, libvterm as xterm with dark and with light default
// colours) shows the same cells and cursor for both streams.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/PtyDoor.h"
#include "support/WireScreens.h"

namespace {

using e2e::PtyDoor;

void InstallUniformDoor(const std::string& dir, int questions) {
    for (const char* screen : {"open.ans", "instruct.ans", "main.ans"})
        e2e::WriteFile(dir + "/" + screen,
                       e2e::ReadFile(std::string(BRIM_SOURCE_DIR) + "/data/screens/" + screen));
    e2e::MakeConfig(dir, dir + "/door.sys", "Night Owl BBS", questions);
    e2e::WriteFile(dir + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    const std::string record = e2e::QuestionRecord("Which river runs through Brimvale?",
                                                   "A) The Brim", "B) The Vale", "C) The Wend", 'A');
    std::string file;
    for (int r = 0; r < 10; ++r) file += record;
    for (int f = 1; f <= 30; ++f) e2e::WriteFile(dir + "/quesnu" + std::to_string(f), file);
}

struct Game {
    std::string bytes;           // everything the caller's line carried
    std::vector<size_t> waits;   // how much of it had come at each wait
};

// Enter at each press-ENTER prompt, A at each choice, y at the top-ten
// question; a wait is taken once the cursor stands at its prompt and the
// line has been quiet for a moment.
Game Play(const std::string& dir, VtScreen::Setup terminal, std::vector<std::string> args,
          std::map<std::string, std::string> env) {
    e2e::DoorRun run;
    run.workDir = dir;
    run.args = std::move(args);
    run.env = std::move(env);
    run.fakeTime = "@2026-12-22 10:00:00";
    run.callerTerminal = terminal;
    PtyDoor door(run);
    Game game;
    size_t repliedAt = SIZE_MAX;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
            reply = "y";
        }
        if (reply.empty()) continue;
        // Whatever else belongs to this wait comes first.
        size_t before;
        do {
            before = door.CallerBytes().size();
            door.Pump(30);
        } while (door.CallerBytes().size() != before);
        game.waits.push_back(door.CallerBytes().size());
        door.Type(reply);
        repliedAt = door.CallerBytes().size();
    }
    EXPECT_TRUE(door.WaitForExit()) << door.Dump();
    game.waits.push_back(door.CallerBytes().size());
    game.bytes = door.CallerBytes();
    return game;
}

// The screens of one game at each of its waits.
std::vector<WireScreens::Shot> Shots(const Game& game, WireScreens& screens) {
    std::vector<WireScreens::Shot> shots;
    size_t fed = 0;
    for (size_t at : game.waits) {
        screens.Feed(std::string_view(game.bytes).substr(fed, at - fed));
        fed = at;
        shots.push_back(screens.Take());
    }
    return shots;
}

struct Caller {
    const char* name;
    VtScreen::Setup terminal;
};

void PrintTo(const Caller& c, std::ostream* os) { *os << c.name; }

class WireGames : public ::testing::TestWithParam<Caller> {
protected:
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    }
};

TEST_P(WireGames, EncodedGameShowsTheLiteralGamesScreensAtEveryWait) {
    const Caller caller = GetParam();
    e2e::ScratchDir literalDir, switchDir, encodedDir;
    for (const e2e::ScratchDir* d : {&literalDir, &switchDir, &encodedDir}) InstallUniformDoor(d->Path(), 10);
    const Game literal = Play(literalDir.Path(), caller.terminal, {"brimval.cfg"}, {{"RERUDIRAR_WIRE", "literal"}});
    const Game encoded = Play(encodedDir.Path(), caller.terminal, {"brimval.cfg"}, {});

    // Opening, instructions, ten questions and verdicts, the bonus question
    // and its verdict, the end of the questions, the top-ten question, the
    // list, and the farewell.
    ASSERT_GE(literal.waits.size(), 26u);
    ASSERT_EQ(encoded.waits.size(), literal.waits.size());
    if (!caller.terminal.utf8) {
        // The word on the command line gives the same stream as the setting.
        const Game byWord = Play(switchDir.Path(), caller.terminal, {"brimval.cfg", "/Literal"}, {});
        EXPECT_EQ(byWord.bytes.size(), literal.bytes.size());
    }

    const bool utf8 = caller.terminal.utf8;
    WireScreens literalScreens(utf8), encodedScreens(utf8);
    const auto literalShots = Shots(literal, literalScreens);
    const auto encodedShots = Shots(encoded, encodedScreens);
    for (size_t i = 0; i < literalShots.size(); ++i)
        ASSERT_EQ(literalScreens.Difference(literalShots[i], encodedShots[i]), "") << "at wait " << i;

    std::cout << caller.name << " game, " << literal.waits.size() << " waits: literal " << literal.bytes.size() << " bytes, encoded "
              << encoded.bytes.size() << " bytes\n";
    // Far fewer bytes, not a few: the colour and place codes were most of them.
    EXPECT_LT(encoded.bytes.size() * 10, literal.bytes.size() * 7);
}

INSTANTIATE_TEST_SUITE_P(Callers, WireGames,
                         ::testing::Values(Caller{"Cp437BbsTerminal", VtScreen::PcDriver()},
                                           Caller{"Utf8Xterm", VtScreen::Xterm()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
