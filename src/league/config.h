// brimleague.cfg: this board's place in the league. One "keyword value" a
// line; blank lines and lines starting with # are ignored.
#pragma once
#include <string>

namespace league {

struct Config {
    std::string board;     // this board's league id
    std::string name;      // this board's name, shown in the league's bulletins
    std::string hub;       // the hub's league id (the board's own on the hub)
    std::string outbound;  // where packets go out (binkd's filebox; on the hub one per member)
    std::string inbound;   // where packets come in (binkd's inbound)
    std::string flow;      // optional: a BSO flow file to list each packet in
    std::string key = "brimleague.key";  // this board's secret key
    std::string pub = "brimleague.pub";  // this board's public key
    std::string hubKey;    // on a member: the hub's public key file
    std::string roster = "brimleague.rst";  // on the hub: members and their keys
    bool IsHub() const { return board == hub; }
};

// A league id: 1 to 16 of a-z and 0-9.
bool ValidBoardId(const std::string& id);

// Parses the text; raises LeagueError naming the line for anything wrong.
// With complete false, settings may be missing (keygen needs only the key
// files' names, before the rest is known).
Config ParseConfig(const std::string& text, const std::string& fileName, bool complete = true);
Config LoadConfig(const std::string& path);

}  // namespace league
