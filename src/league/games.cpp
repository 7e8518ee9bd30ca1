#include "league/games.h"

#include <charconv>
#include <fstream>

#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

std::string GameLine(const std::string& name, int32_t score, const std::string& date) {
    return CleanName(name).substr(0, MAX_NAME) + "," + std::to_string(score) + "," + date + "\r\n";
}

std::vector<Entry> ReadGames(const std::string& path, const std::string& board,
                             const std::string& boardName) {
    std::vector<Entry> games;
    std::ifstream in(path, std::ios::binary);
    if (!in) return games;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t last = line.rfind(',');
        if (last == std::string::npos || last == 0) continue;
        size_t middle = line.rfind(',', last - 1);
        if (middle == std::string::npos) continue;
        Entry e;
        const std::string score = line.substr(middle + 1, last - middle - 1);
        auto [end, ec] = std::from_chars(score.data(), score.data() + score.size(), e.score);
        if (ec != std::errc() || end != score.data() + score.size() || score.empty()) continue;
        e.date = line.substr(last + 1);
        if (DateKey(e.date) == 0) continue;
        e.name = CleanName(line.substr(0, middle)).substr(0, MAX_NAME);
        if (Trim(e.name).empty()) continue;
        e.board = board;
        e.boardName = boardName;
        games.push_back(e);
    }
    if (in.bad()) throw LeagueError("cannot read " + path);
    return games;
}

}  // namespace league
