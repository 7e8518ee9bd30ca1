// The door's part in league play: the league log only on a board that is in
// a league, and the names in it as the top ten holds them.
#include "game/league.h"

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "files/files.h"

namespace gametest {
namespace {

class LeagueDoorTest : public GameTest {};

TEST_F(LeagueDoorTest, GamesGoToTheLeagueLogOnlyWhenTheBoardIsInALeague) {
    clock.date = "12-21-2026";
    Caller.UserName = "JOHN SMITH";
    RecordLeagueGame(3000);
    EXPECT_FALSE(files::Exists(LEAGUE_LOG));

    files::WriteAtomic(LEAGUE_CONFIG, "board east\n", 1);
    RecordLeagueGame(3000);
    clock.date = "12-22-2026";
    Caller.UserName = "mary\x1b[2J, jones";
    RecordLeagueGame(-500);
    EXPECT_EQ(Get(LEAGUE_LOG), "John Smith,3000,12-21-2026\r\nMary [2J  Jones,-500,12-22-2026\r\n");
}

// The league's list is offered only where its bulletin exists; "n" shows
// nothing, Enter shows it.
TEST_F(LeagueDoorTest, LeagueListOfferedWhereItExistsAndShownUnlessRefused) {
    LeagueTopTenPrompt();
    EXPECT_EQ(LocalRow(11).find("League Top Ten"), std::string::npos) << "asked without a list";

    files::WriteAtomic(LEAGUE_BULLETIN, "LEAGUE STANDINGS HEAD\r\n 1. Far Away  9000\r\n", 1);
    keys.PressText("n");
    LeagueTopTenPrompt();
    EXPECT_NE(LocalRow(11).find("Would you like to see the League Top Ten? [Y/n] > n"), std::string::npos)
        << LocalRow(11);
    EXPECT_EQ(LocalRow(1).find("LEAGUE STANDINGS HEAD"), std::string::npos);

    keys.PressText("\r\r");
    LeagueTopTenPrompt();
    EXPECT_NE(LocalRow(1).find("LEAGUE STANDINGS HEAD"), std::string::npos) << LocalRow(1);
    EXPECT_NE(LocalRow(2).find("1. Far Away  9000"), std::string::npos) << LocalRow(2);
}

TEST_F(LeagueDoorTest, ALongNameIsCutSoTheLineStaysAGame) {
    std::string line = LeagueLogLine(std::string(5000, 'a'), 10, "12-21-2026");
    EXPECT_EQ(line, "A" + std::string(79, 'a') + ",10,12-21-2026\r\n");
}

}  // namespace
}  // namespace gametest
