// The door's part in league play: the league log only on a board that is in
// a league, and the names in it as the top ten holds them.
#include "game/league.h"

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/Files.h"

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

TEST_F(LeagueDoorTest, ALongNameIsCutSoTheLineStaysAGame) {
    std::string line = LeagueLogLine(std::string(5000, 'a'), 10, "12-21-2026");
    EXPECT_EQ(line, "A" + std::string(79, 'a') + ",10,12-21-2026\r\n");
}

}  // namespace
}  // namespace gametest
