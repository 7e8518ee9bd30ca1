#include "league/config.h"

#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

namespace {
constexpr size_t CONFIG_LIMIT = 64 * 1024;
constexpr size_t BOARD_NAME_LIMIT = 40;

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }
}  // namespace

bool ValidBoardId(const std::string& id) {
    if (id.empty() || id.size() > 16) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string Config::Where(const std::string& keyword, const std::string& value) const {
    auto it = lines.find(keyword);
    if (it == lines.end()) return fileName + ": " + keyword + " " + value + " (the default)";
    return fileName + " line " + std::to_string(it->second) + ": " + keyword + " " + value;
}

Config ParseConfig(const std::string& text, const std::string& fileName, bool complete) {
    Config cfg;
    cfg.fileName = fileName;
    int number = 0;
    for (const std::string& raw : SplitLines(text)) {
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t space = line.find_first_of(" \t");
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : Trim(line.substr(space + 1));
        const std::string where = fileName + " line " + std::to_string(number) + ": ";
        std::string* field = key == "board"      ? &cfg.board
                             : key == "name"     ? &cfg.name
                             : key == "hub"      ? &cfg.hub
                             : key == "outbound" ? &cfg.outbound
                             : key == "inbound"  ? &cfg.inbound
                             : key == "flow"     ? &cfg.flow
                             : key == "key"      ? &cfg.key
                             : key == "public"   ? &cfg.pub
                             : key == "hubkey"   ? &cfg.hubKey
                             : key == "roster"   ? &cfg.roster
                                                 : nullptr;
        if (!field) throw LeagueError(where + "unknown keyword " + Quoted(key) + " in " + Quoted(line));
        if (value.empty()) throw LeagueError(where + key + " needs a value");
        if (auto first = cfg.lines.find(key); first != cfg.lines.end())
            throw LeagueError(where + key + " " + Quoted(value) + " given again (first on line " +
                              std::to_string(first->second) + ")");
        if ((key == "board" || key == "hub") && !ValidBoardId(value))
            throw LeagueError(where + key + " " + Quoted(value) +
                              ": a league id is 1 to 16 of a-z and 0-9" +
                              (value.find('#') != std::string::npos
                                   ? " (a remark goes on a line of its own)"
                                   : ""));
        *field = key == "name" ? CleanName(value).substr(0, BOARD_NAME_LIMIT) : value;
        cfg.lines[key] = number;
    }
    if (!complete) return cfg;
    auto need = [&](const std::string& value, const char* key, const char* what) {
        if (value.empty())
            throw LeagueError(fileName + ": no " + key + " line (" + what + ")");
    };
    need(cfg.board, "board", "this board's league id");
    need(cfg.name, "name", "this board's name in the league's bulletins");
    need(cfg.hub, "hub", "the hub's league id, on the hub its own");
    need(cfg.outbound, "outbound", "where packets go out");
    need(cfg.inbound, "inbound", "binkd's secure inbound");
    if (!cfg.IsHub()) need(cfg.hubKey, "hubkey", "a member needs the hub's public key");
    return cfg;
}

Config LoadConfig(const std::string& path) {
    return ParseConfig(ReadFile(path, CONFIG_LIMIT), path);
}

}  // namespace league
