#include "league/roster.h"

#include <sstream>

#include "league/config.h"
#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

namespace {
constexpr size_t ROSTER_LIMIT = 1024 * 1024;
}

Roster ParseRoster(const std::string& text, const std::string& fileName) {
    Roster roster;
    int number = 0;
    for (const std::string& raw : SplitLines(text)) {
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string id, hex, flow, extra;
        in >> id >> hex >> flow >> extra;
        Member m;
        auto where = fileName + " line " + std::to_string(number);
        if (!ValidBoardId(id)) throw LeagueError(where + ": not a league id");
        if (!ParsePublicKey(hex, m.key)) throw LeagueError(where + ": not a public key");
        if (!extra.empty()) throw LeagueError(where + ": more than id, key and flow file");
        if (roster.count(id)) throw LeagueError(where + ": " + id + " is listed twice");
        m.flow = flow;
        roster[id] = m;
    }
    return roster;
}

Roster LoadRoster(const std::string& path) {
    return ParseRoster(ReadFile(path, ROSTER_LIMIT), path);
}

}  // namespace league
