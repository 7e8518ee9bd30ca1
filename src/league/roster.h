// The hub's roster: one member a line, "<id> <public key hex> [flow file]";
// blank lines and lines starting with # are ignored.
#pragma once
#include <map>
#include <string>

#include "league/keys.h"

namespace league {

struct Member {
    PublicKey key{};
    std::string flow;  // optional BSO flow file for packets to this member
};

using Roster = std::map<std::string, Member>;

Roster ParseRoster(const std::string& text, const std::string& fileName);
Roster LoadRoster(const std::string& path);

}  // namespace league
