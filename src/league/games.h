// The door's league log, league.dat in the door directory: one line a
// finished game, "name,score,MM-DD-YYYY" (the name without commas or
// controls), appended by the door when brimleague.cfg exists.
#pragma once
#include <string>
#include <vector>

#include "league/packet.h"

namespace league {

inline const std::string GAMES_LOG = "league.dat";

// The line the door appends for one game (with CR LF).
std::string GameLine(const std::string& name, int32_t score, const std::string& date);

// The log's games, oldest first, as this board's entries; a line that is not
// a game (torn by a crash) is skipped. No log: no games.
std::vector<Entry> ReadGames(const std::string& path, const std::string& board,
                             const std::string& boardName);

}  // namespace league
