// brimleague.cfg: this board's place in the league. One "keyword value" a
// line; blank lines and lines starting with # are ignored. The value is the
// rest of the line: a # in it is part of it (a board's name may hold one,
// as in "BBS #2"), so a remark goes on a line of its own.
#pragma once
#include <map>
#include <string>

namespace league {

struct Config {
    std::string board;     // this board's league id
    std::string name;      // this board's name, shown in the league's bulletins
    std::string hub;       // the hub's league id (the board's own on the hub)
    std::string outbound;  // where packets go out (binkd's filebox; on the hub one per member)
    std::string inbound;   // where packets come in (binkd's secure inbound)
    std::string flow;      // optional: a BSO flow file to list each packet in
    std::string key = "brimleague.key";  // this board's secret key
    std::string pub = "brimleague.pub";  // this board's public key
    std::string hubKey;    // on a member: the hub's public key file
    std::string roster = "brimleague.rst";  // on the hub: members and their keys
    bool IsHub() const { return board == hub; }

    // Where each setting came from, for the messages of problems found
    // later (a directory that is not there, a key that does not read).
    std::string fileName = "brimleague.cfg";
    std::map<std::string, int> lines;  // keyword -> line number
    // "brimleague.cfg line 4: outbound /x", or for a default "brimleague.cfg:
    // key brimleague.key (the default)".
    std::string Where(const std::string& keyword, const std::string& value) const;
};

// A league id: 1 to 16 of a-z and 0-9.
bool ValidBoardId(const std::string& id);

// Parses the text; raises LeagueError naming the file, the line and the
// value for anything wrong. With complete false, settings may be missing
// (keygen needs only the key files' names, before the rest is known).
Config ParseConfig(const std::string& text, const std::string& fileName, bool complete = true);
Config LoadConfig(const std::string& path);

}  // namespace league
