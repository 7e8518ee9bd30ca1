// The merge: each board's current best ten, kept by the newest packet of
// that board, and the league's top ten over all of them. The result depends
// only on the newest packet of each board, so packets may arrive in any
// order and applying one twice changes nothing.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "league/packet.h"

namespace league {

struct LeagueState {
    std::map<std::string, uint64_t> seen;               // board -> newest sequence number
    // board -> PacketDigest of the packet applied last, so that the same
    // file found again (a run stopped after storing the state, before
    // removing the packet) is known as taken rather than replayed.
    std::map<std::string, std::string> digests;
    std::map<std::string, std::vector<Entry>> tens;     // board -> its best ten (hub)
    bool operator==(const LeagueState&) const = default;
};

// SHA-256 of a packet file's bytes, as hex.
std::string PacketDigest(const std::string& bytes);
// Whether these bytes are the packet applied last from the packet's board.
bool IsLastApplied(const LeagueState& state, const Packet& packet, const std::string& digest);

// The league's order: higher score first; a tie goes to the earlier date,
// then by board and name, so every hub orders alike.
bool Better(const Entry& a, const Entry& b);
// Sorted, at most ten, only scores above 0.
std::vector<Entry> TopTen(std::vector<Entry> entries);

// A board's best ten from its games (oldest first): one entry per player
// (names matched without regard to case), the best score, the first date it
// was reached.
std::vector<Entry> BestTenOfGames(const std::vector<Entry>& games);

// Whether the packet's sequence number is newer than what was seen of its board.
bool IsNewer(const LeagueState& state, const Packet& packet);
// Takes a scores packet's ten as its board's (IsNewer must hold); `digest`
// is the packet file's PacketDigest.
void ApplyScores(LeagueState& state, const Packet& packet, const std::string& digest = "");
// Notes the sequence number of a standings packet.
void ApplyStandings(LeagueState& state, const Packet& packet, const std::string& digest = "");

// The league's top ten: every member's ten and the extra entries (the hub's own).
std::vector<Entry> Standings(const LeagueState& state, const std::vector<Entry>& extra);

// The state's file text, and back (raises LeagueError on damage).
std::string FormatState(const LeagueState& state);
LeagueState ParseState(const std::string& text, const std::string& fileName);

}  // namespace league
