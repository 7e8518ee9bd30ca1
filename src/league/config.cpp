#include "league/config.h"

#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

namespace {
constexpr size_t CONFIG_LIMIT = 64 * 1024;
constexpr size_t BOARD_NAME_LIMIT = 40;
}  // namespace

bool ValidBoardId(const std::string& id) {
    if (id.empty() || id.size() > 16) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

Config ParseConfig(const std::string& text, const std::string& fileName, bool complete) {
    Config cfg;
    int number = 0;
    for (const std::string& raw : SplitLines(text)) {
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t space = line.find_first_of(" \t");
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : Trim(line.substr(space + 1));
        auto where = [&] { return fileName + " line " + std::to_string(number) + ": "; };
        if (value.empty()) throw LeagueError(where() + key + " needs a value");
        if (key == "board") cfg.board = value;
        else if (key == "name") cfg.name = CleanName(value).substr(0, BOARD_NAME_LIMIT);
        else if (key == "hub") cfg.hub = value;
        else if (key == "outbound") cfg.outbound = value;
        else if (key == "inbound") cfg.inbound = value;
        else if (key == "flow") cfg.flow = value;
        else if (key == "key") cfg.key = value;
        else if (key == "public") cfg.pub = value;
        else if (key == "hubkey") cfg.hubKey = value;
        else if (key == "roster") cfg.roster = value;
        else throw LeagueError(where() + "unknown keyword " + key);
    }
    if (!complete) return cfg;
    auto need = [&](const std::string& value, const char* key) {
        if (value.empty()) throw LeagueError(fileName + ": " + key + " is missing");
    };
    need(cfg.board, "board");
    need(cfg.hub, "hub");
    need(cfg.name, "name");
    need(cfg.outbound, "outbound");
    need(cfg.inbound, "inbound");
    if (!ValidBoardId(cfg.board) || !ValidBoardId(cfg.hub))
        throw LeagueError(fileName + ": a league id is 1 to 16 of a-z and 0-9");
    if (!cfg.IsHub()) need(cfg.hubKey, "hubkey");
    return cfg;
}

Config LoadConfig(const std::string& path) {
    return ParseConfig(ReadFile(path, CONFIG_LIMIT), path);
}

}  // namespace league
