#include "league/bulletins.h"

#include <ctime>

#include "league/leaguefiles.h"

namespace league {

namespace {

constexpr size_t RULE_WIDTH = 79;
const std::string ESC = "\x1b";
const std::string TITLE = "Brimvale Trivia League Top Ten Scores";

size_t CentreBlanks(const std::string& text) {
    return text.size() < 80 ? (80 - text.size()) / 2 : 0;
}

std::string DateLine(const std::string& date, const std::string& time) {
    return "Last updated on " + date + " at " + time;
}

// Entries past the list's end show as the board's own fresh list does.
Entry At(const std::vector<Entry>& ten, size_t k) {
    if (k < ten.size()) return ten[k];
    Entry e;
    e.name = "NO NAME";
    return e;
}

std::string Label(const Entry& e, size_t k) {
    return " " + std::to_string(k + 1) + ". " + e.name.substr(0, LEAGUE_NAME_WIDTH);
}

std::string ScoreField(const Entry& e) {
    std::string s = std::to_string(e.score);
    return s.size() < 10 ? std::string(10 - s.size(), ' ') + s : s;
}

std::string BoardField(const Entry& e) { return e.boardName.substr(0, LEAGUE_BOARD_WIDTH); }

std::string Forward(size_t n) { return ESC + "[" + std::to_string(n) + "C"; }

}  // namespace

std::vector<std::string> PlainLeagueLines(const std::vector<Entry>& ten, const std::string& date,
                                          const std::string& time) {
    std::string d = DateLine(date, time);
    std::vector<std::string> lines;
    lines.push_back(std::string(CentreBlanks(TITLE), ' ') + TITLE);
    lines.push_back(std::string(CentreBlanks(d), ' ') + d);
    lines.push_back(std::string(RULE_WIDTH, '='));
    for (size_t k = 0; k < MAX_ENTRIES; ++k) {
        Entry e = At(ten, k);
        // Labels at column 11 (entry 10 at 10), boards at 41, scores at 57.
        std::string line = std::string(k < 9 ? 10 : 9, ' ') + Label(e, k);
        line.resize(40, ' ');
        line += BoardField(e);
        line.resize(56, ' ');
        lines.push_back(line + ScoreField(e));
    }
    lines.push_back(std::string(RULE_WIDTH, '='));
    return lines;
}

std::vector<std::string> ColourLeagueLines(const std::vector<Entry>& ten, const std::string& date,
                                           const std::string& time) {
    std::string d = DateLine(date, time);
    std::string rule = ESC + "[1;33;40m" + std::string(RULE_WIDTH, '\xCD');
    std::vector<std::string> lines;
    lines.push_back(ESC + "[1;37;40m" + Forward(CentreBlanks(TITLE)) + TITLE);
    lines.push_back(ESC + "[1;32;40m" + Forward(CentreBlanks(d)) + d);
    lines.push_back(rule);
    for (size_t k = 0; k < MAX_ENTRIES; ++k) {
        Entry e = At(ten, k);
        std::string colour = ESC + (k == 0 ? "[1;31;40m" : "[1;36;40m");
        std::string label = Label(e, k), board = BoardField(e);
        // On screen: labels at column 12 (entry 10 at 11), boards at 45,
        // scores at 61, as the board's own colour list places its scores.
        size_t start = k < 9 ? 12 : 11;
        std::string line = colour + Forward(start - 1) + label + colour +
                           Forward(45 - (start + label.size()));
        line += board.empty() ? Forward(16) : board + colour + Forward(61 - (45 + board.size()));
        lines.push_back(line + ScoreField(e));
    }
    lines.push_back(rule);
    return lines;
}

void WriteLeagueBulletins(const std::string& dir, const std::vector<Entry>& ten,
                          long long unixTime) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm tm {};
    localtime_r(&t, &tm);
    char date[16], hm[8];
    std::strftime(date, sizeof date, "%m-%d-%Y", &tm);
    std::strftime(hm, sizeof hm, "%H:%M", &tm);
    auto join = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\r\n";
        return out;
    };
    std::string plain = join(PlainLeagueLines(ten, date, hm));
    std::string colour = join(ColourLeagueLines(ten, date, hm));
    ReplaceFile(dir + "/" + PLAIN_BULLETIN, plain);
    ReplaceFile(dir + "/" + COLOUR_BULLETIN, colour);
}

}  // namespace league
