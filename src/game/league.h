// The door's part in league play (the brimleague tool does the rest): each
// finished game goes to the league log, and the league's top ten can be
// viewed after the board's own.
#pragma once
#include <cstdint>
#include <string>

// Present in the door directory when the board is in a league.
inline const std::string LEAGUE_CONFIG = "brimleague.cfg";
inline const std::string LEAGUE_LOG = "league.dat";
inline const std::string LEAGUE_BULLETIN = "league.BLT";

// The log line of one game: "name,score,MM-DD-YYYY" with CR LF, the name
// as the top ten holds it.
std::string LeagueLogLine(const std::string& UserName, int32_t Score, const std::string& Date);
// When brimleague.cfg exists: one locked, all-or-nothing append of the
// caller's game to the league log.
void RecordLeagueGame(int32_t Score);
// When league.BLT exists: "Would you like to see the League Top Ten", and
// the list through the same display as the board's.
void LeagueTopTenPrompt();
