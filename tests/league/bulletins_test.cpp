// The league's bulletins: the board's own layout with a board column, the
// colour one placed on a terminal as the board's colour list is, named by the
// door's G rule; and the door's league log line as the tool reads it.
#include "league/bulletins.h"

#include <gtest/gtest.h>

#include "game/bltsubs.h"
#include "game/league.h"
#include "league/games.h"
#include "support/E2eFiles.h"
#include "support/VtScreen.h"

namespace leaguetest {
namespace {

std::vector<league::Entry> Ten() {
    return {{123456, "01-02-2026", "m1", "Member One", "Ann Lee"},
            {99, "01-02-2026", "m2", "A Board Name Longer Than Its Column", "A Player Name Far Longer Than The Column"},
            {0, "01-02-2026", "hub", "Hub", "Bo"}};
}

TEST(LeagueBulletins, PlainLayoutIsTheBoardsWithABoardColumn) {
    std::vector<std::string> lines = league::PlainLeagueLines(Ten(), "01-02-2026", "13:05");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], std::string(21, ' ') + "Brimvale Trivia League Top Ten Scores");
    EXPECT_EQ(lines[1], std::string(22, ' ') + "Last updated on 01-02-2026 at 13:05");
    EXPECT_EQ(lines[2], std::string(79, '='));
    EXPECT_EQ(lines[13], std::string(79, '='));
    // Columns from 1: label 11 (entry 10 at 10), board 41, score 57-66.
    EXPECT_EQ(lines[3].substr(10, 11), " 1. Ann Lee");
    EXPECT_EQ(lines[3].substr(40, 10), "Member One");
    EXPECT_EQ(lines[3].substr(56), "    123456");
    EXPECT_EQ(lines[4].substr(10, 28), " 2. A Player Name Far Longer");  // cut to 24
    EXPECT_EQ(lines[4].substr(38, 2), "  ");
    EXPECT_EQ(lines[4].substr(40, 16), "A Board Name Lo ");  // cut to 15
    EXPECT_EQ(lines[12].substr(9, 13), " 10. NO NAME ");
    EXPECT_EQ(lines[12].substr(56), "         0");
    for (size_t k = 3; k < 13; ++k) EXPECT_EQ(lines[k].size(), 66u) << k;
}

TEST(LeagueBulletins, ColourBulletinShowsTheSameColumnsAsTheBoardsColourList) {
    std::vector<std::string> plain = league::PlainLeagueLines(Ten(), "01-02-2026", "13:05");
    std::vector<std::string> colour = league::ColourLeagueLines(Ten(), "01-02-2026", "13:05");
    ASSERT_EQ(colour.size(), 14u);
    VtScreen screen(25, 80, VtScreen::PcDriver());
    for (const std::string& line : colour) screen.Feed(line + "\r\n");
    for (int row = 1; row <= 14; ++row) {
        SCOPED_TRACE(row);
        const std::string shown = screen.TrimmedRow(row);
        const std::string& p = plain[static_cast<size_t>(row - 1)];
        if (row == 3 || row == 14) {
            EXPECT_EQ(shown.size(), 79u);
            continue;
        }
        if (row <= 2) {
            EXPECT_EQ(shown, p);
            continue;
        }
        // One column right of the plain label, four right of its board and
        // score: the board's own colour list puts its scores at 61.
        EXPECT_EQ(shown.substr(11, 29), p.substr(10, 29));
        EXPECT_EQ(shown.substr(44, 15), p.substr(40, 15));
        EXPECT_EQ(shown.substr(60), p.substr(56));
    }
}

TEST(LeagueBulletins, NamedByTheDoorsGRuleApartFromTheBoardsOwn) {
    EXPECT_EQ(ColourBulletinName(league::PLAIN_BULLETIN), league::COLOUR_BULLETIN);
    EXPECT_EQ(LEAGUE_BULLETIN, league::PLAIN_BULLETIN);
    EXPECT_EQ(LEAGUE_LOG, league::GAMES_LOG);
    EXPECT_NE(league::PLAIN_BULLETIN, "brimval.BLT");
    EXPECT_NE(league::COLOUR_BULLETIN, ColourBulletinName("brimval.BLT"));
}

TEST(LeagueBulletins, TheDoorsLogLineReadsBackAsTheToolsOwn) {
    e2e::ScratchDir dir;
    const std::string hostile = "ann\x1b[2J, o'brien\x07";
    EXPECT_EQ(LeagueLogLine(hostile, 1500, "01-02-2026"),
              league::GameLine("Ann [2J  O'Brien ", 1500, "01-02-2026"));
    e2e::WriteFile(dir / "league.dat", LeagueLogLine(hostile, 1500, "01-02-2026") +
                                           LeagueLogLine("Bo", -500, "12-31-2025"));
    std::vector<league::Entry> games = league::ReadGames(dir / "league.dat", "m1", "One");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], (league::Entry{1500, "01-02-2026", "m1", "One", "Ann [2J  O'Brien "}));
    EXPECT_EQ(games[1].score, -500);
}

}  // namespace
}  // namespace leaguetest
