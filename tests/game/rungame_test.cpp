// The whole main sequence from the command line: identity, start-up in LOCAL
// mode, the game, the end; a failing file goes to the error log.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/session.h"
#include "game_fixture.h"
#include "files/files.h"

namespace gametest {
namespace {

class RunGameTest : public GameTest {
protected:
    RunGameTest() {
        Door = DoorState{};
        Caller = CallerRecord{};
        PutScreens();
        MakeFullBank();
    }
};

TEST_F(RunGameTest, LocalGameFromStartToEnd) {
    PutConfig("3");
    keys.PressText(
        "\r\r"
        "b\r"
        "a\r"
        "b\r"
        "\r"
        "n");
    EXPECT_EQ(RunUntilExit([] { RunGame("brimval.cfg LOCAL"); }), 0);
    EXPECT_EQ(Door.ProgramTitle, "Brimvale Trivia");
    EXPECT_EQ(Door.ProgramVersion, " v1.0");
    EXPECT_EQ(Door.ProgramShortName, "brimval");
    EXPECT_EQ(Door.KeyboardTimeout, 240);
    EXPECT_EQ(files::SplitLines(Get("brimval.BUL")).at(1), " 1500 ,Sysop");
    EXPECT_EQ(Get("player.dat"), "\"12-22-2026\"\r\n\"SysOp\"\r\n");
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 3u);
    EXPECT_FALSE(Exists("ZUDEZU.ERR"));
}

TEST_F(RunGameTest, MissingConfigurationEndsThroughTheErrorLog) {
    keys.PressText("\r\r\r\r");
    EXPECT_EQ(RunUntilExit([] { RunGame("brimval.cfg LOCAL"); }), 0);
    std::string log = Get("ZUDEZU.ERR");
    EXPECT_EQ(log.rfind("ReruDirar: ERROR # ", 0), 0u) << log;
    EXPECT_NE(log.find(" 53 "), std::string::npos) << log;
    EXPECT_FALSE(Exists("player.dat"));
    EXPECT_FALSE(Exists("brimval.BUL"));
}

TEST_F(RunGameTest, CallerWithoutAnsiIsTurnedAway) {
    // A remote caller whose terminal never answers the cursor query and
    // whose drop file does not say ANSI either.
    Caller.DropFileKind = 0;
    Door.TimeLeft = 60;
    RemoteAnsiCaller();
    Caller.AnsiActive = 0;
    Caller.AnsiGraphics = 0;
    Door.DoorStartMinute = 720;
    Caller.LogonMinute = 720;
    serial.Type("\r", clock.nowMs + 10000);
    EXPECT_EQ(RunUntilExit([] { PlayGame(SystemRandomSource()); }), 0);
    EXPECT_NE(serial.sent.find("Sorry....You need ANSI to use this door!"), std::string::npos);
    EXPECT_FALSE(Exists("player.dat"));
    EXPECT_FALSE(Exists("brimval.BUL"));
}

}  // namespace
}  // namespace gametest
