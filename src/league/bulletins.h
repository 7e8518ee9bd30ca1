// The league's bulletins on a board: league.BLT (plain) and leagueG.BLT
// (colour; the door's rule for a colour bulletin's name, so neither meets
// the board's own), in the layout of the board's own top ten with a column
// for the board's name.
#pragma once
#include <string>
#include <vector>

#include "league/packet.h"

namespace league {

inline const std::string PLAIN_BULLETIN = "league.BLT";
inline const std::string COLOUR_BULLETIN = "leagueG.BLT";
// Widths of the name and board columns.
constexpr size_t LEAGUE_NAME_WIDTH = 24;
constexpr size_t LEAGUE_BOARD_WIDTH = 15;

// Date MM-DD-YYYY and time HH:MM of the update.
std::vector<std::string> PlainLeagueLines(const std::vector<Entry>& ten, const std::string& date,
                                          const std::string& time);
std::vector<std::string> ColourLeagueLines(const std::vector<Entry>& ten, const std::string& date,
                                           const std::string& time);
// Both files in `dir`, each replaced atomically, CR LF line ends.
void WriteLeagueBulletins(const std::string& dir, const std::vector<Entry>& ten,
                          long long unixTime);

}  // namespace league
