#include "league/standings.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

#include "league/config.h"
#include "league/keys.h"
#include "league/leaguefiles.h"

namespace league {

namespace {
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string EntryText(const Entry& e) {
    return std::to_string(e.score) + "\t" + e.date + "\t" + e.board + "\t" + e.boardName + "\t" +
           e.name;
}
}  // namespace

bool Better(const Entry& a, const Entry& b) {
    if (a.score != b.score) return a.score > b.score;
    int da = DateKey(a.date), db = DateKey(b.date);
    if (da != db) return da < db;
    if (a.board != b.board) return a.board < b.board;
    if (a.name != b.name) return a.name < b.name;
    return a.boardName < b.boardName;
}

std::vector<Entry> TopTen(std::vector<Entry> entries) {
    // As on the board's own list, which starts as ten entries of 0: a score
    // of 0 or less never enters.
    std::erase_if(entries, [](const Entry& e) { return e.score <= 0; });
    std::sort(entries.begin(), entries.end(), Better);
    if (entries.size() > MAX_ENTRIES) entries.resize(MAX_ENTRIES);
    return entries;
}

std::vector<Entry> BestTenOfGames(const std::vector<Entry>& games) {
    std::map<std::string, Entry> best;
    for (const Entry& g : games) {
        auto [it, fresh] = best.emplace(Upper(g.name), g);
        if (!fresh && g.score > it->second.score) it->second = g;
    }
    std::vector<Entry> all;
    for (auto& [key, e] : best) all.push_back(e);
    return TopTen(all);
}

bool IsNewer(const LeagueState& state, const Packet& packet) {
    auto it = state.seen.find(packet.board);
    return it == state.seen.end() || packet.seq > it->second;
}

std::string PacketDigest(const std::string& bytes) {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return ToHex(hash, sizeof hash);
}

bool IsLastApplied(const LeagueState& state, const Packet& packet, const std::string& digest) {
    auto seen = state.seen.find(packet.board);
    auto last = state.digests.find(packet.board);
    return seen != state.seen.end() && seen->second == packet.seq && last != state.digests.end() &&
           !digest.empty() && last->second == digest;
}

namespace {
void NoteApplied(LeagueState& state, const Packet& packet, const std::string& digest) {
    state.seen[packet.board] = packet.seq;
    if (digest.empty()) state.digests.erase(packet.board);
    else state.digests[packet.board] = digest;
}
}  // namespace

void ApplyScores(LeagueState& state, const Packet& packet, const std::string& digest) {
    NoteApplied(state, packet, digest);
    state.tens[packet.board] = TopTen(packet.entries);
}

void ApplyStandings(LeagueState& state, const Packet& packet, const std::string& digest) {
    NoteApplied(state, packet, digest);
}

std::vector<Entry> Standings(const LeagueState& state, const std::vector<Entry>& extra) {
    std::vector<Entry> all = extra;
    for (const auto& [board, ten] : state.tens) all.insert(all.end(), ten.begin(), ten.end());
    return TopTen(all);
}

std::string FormatState(const LeagueState& state) {
    std::string text;
    // "seen <board> <seq> [<digest of that packet>]"
    for (const auto& [board, seq] : state.seen) {
        auto digest = state.digests.find(board);
        text += "seen " + board + " " + std::to_string(seq) +
                (digest == state.digests.end() ? "" : " " + digest->second) + "\n";
    }
    for (const auto& [board, ten] : state.tens)
        for (const Entry& e : ten) text += "entry " + EntryText(e) + "\n";
    return text;
}

LeagueState ParseState(const std::string& text, const std::string& fileName) {
    LeagueState state;
    int number = 0;
    for (const std::string& line : SplitLines(text)) {
        ++number;
        auto bad = [&] {
            return LeagueError(fileName + " line " + std::to_string(number) + " is damaged");
        };
        if (line.compare(0, 5, "seen ") == 0) {
            size_t space = line.find(' ', 5);
            if (space == std::string::npos) throw bad();
            std::string board = line.substr(5, space - 5);
            uint64_t seq = 0;
            // A state written before digests were kept has none.
            size_t more = line.find(' ', space + 1);
            const char* begin = line.data() + space + 1;
            const char* end = line.data() + (more == std::string::npos ? line.size() : more);
            auto [stop, ec] = std::from_chars(begin, end, seq);
            if (!ValidBoardId(board) || ec != std::errc() || stop != end)
                throw bad();
            state.seen[board] = seq;
            if (more != std::string::npos) {
                std::string digest = line.substr(more + 1);
                if (digest.size() != 2 * crypto_hash_sha256_BYTES ||
                    digest.find_first_not_of("0123456789abcdef") != std::string::npos)
                    throw bad();
                state.digests[board] = digest;
            }
        } else if (line.compare(0, 6, "entry ") == 0) {
            std::vector<std::string> f;
            size_t start = 6;
            for (;;) {
                size_t tab = line.find('\t', start);
                f.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            Entry e;
            if (f.size() != 5 || !ValidBoardId(f[2]) || DateKey(f[1]) == 0) throw bad();
            auto [stop, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), e.score);
            if (ec != std::errc() || stop != f[0].data() + f[0].size()) throw bad();
            e.date = f[1];
            e.board = f[2];
            e.boardName = f[3];
            e.name = f[4];
            state.tens[e.board].push_back(e);
        } else if (!line.empty()) {
            throw bad();
        }
    }
    return state;
}

}  // namespace league
