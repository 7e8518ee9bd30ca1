#include "league/importer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "league/bulletins.h"
#include "league/exporter.h"
#include "league/games.h"
#include "league/keys.h"
#include "league/leaguefiles.h"
#include "league/packet.h"
#include "league/roster.h"
#include "league/standings.h"

namespace league {

namespace {

constexpr size_t STATE_LIMIT = 16 * 1024 * 1024;

struct Candidate {
    std::string board;
    uint64_t seq;
    std::string name;
};

// Complete league files only: binkd receives into temporary names (*.hr,
// *.dt) and renames a file to its own name once it is whole.
std::vector<Candidate> PacketsIn(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw LeagueError("cannot read " + dir + ": " + std::strerror(errno));
    std::vector<Candidate> found;
    while (dirent* entry = ::readdir(d)) {
        Candidate c;
        c.name = entry->d_name;
        if (!IsPacketFileName(c.name, &c.board, &c.seq)) continue;
        struct stat st;
        if (::lstat((dir + "/" + c.name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back(c);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.board, a.seq, a.name) < std::tie(b.board, b.seq, b.name);
    });
    return found;
}

void MoveToBad(const std::string& inbound, const std::string& name) {
    std::string bad = inbound + "/bad";
    if (::mkdir(bad.c_str(), 0755) != 0 && errno != EEXIST)
        throw LeagueError("cannot create " + bad + ": " + std::strerror(errno));
    std::string target = bad + "/" + name;
    for (int n = 1; ::access(target.c_str(), F_OK) == 0; ++n)
        target = bad + "/" + name + "." + std::to_string(n);
    if (::rename((inbound + "/" + name).c_str(), target.c_str()) != 0)
        throw LeagueError("cannot move " + name + " to " + bad + ": " + std::strerror(errno));
}

class Checker {
public:
    explicit Checker(const Config& cfg) : cfg_(cfg) {
        if (cfg.IsHub()) roster_ = LoadRoster(cfg.roster);
        else hubKey_ = LoadPublicKey(cfg.hubKey);
    }

    // The reason the packet is refused, or nothing (then `read` holds it).
    std::optional<std::string> Check(const Candidate& c, const std::string& path,
                                     const LeagueState& state, ReadResult& read) const {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return "vanished";
        if (static_cast<unsigned long long>(st.st_size) > MAX_PACKET_BYTES)
            return "huge: over " + std::to_string(MAX_PACKET_BYTES) + " bytes";
        std::string bytes;
        try {
            bytes = ReadFile(path, MAX_PACKET_BYTES);
        } catch (const LeagueError& e) {
            return std::string("unreadable: ") + e.what();
        }
        if (auto why = ReadPacket(bytes, read)) return why;
        const Packet& p = read.packet;
        const PublicKey* key = nullptr;
        if (cfg_.IsHub()) {
            auto it = roster_.find(p.board);
            if (it == roster_.end() || p.board == cfg_.board)
                return "unknown board " + p.board;
            if (p.kind != Kind::Scores) return "not a scores packet";
            key = &it->second.key;
        } else {
            if (p.board != cfg_.hub) return "unknown board " + p.board;
            if (p.kind != Kind::Standings) return "not a standings packet";
            key = &hubKey_;
        }
        if (!SignatureValid(read, *key)) return "bad signature";
        if (p.board != c.board || p.seq != c.seq) return "file name does not match its header";
        if (!IsNewer(state, p))
            return "replayed sequence number " + std::to_string(p.seq) + " (seen " +
                   std::to_string(state.seen.at(p.board)) + ")";
        return std::nullopt;
    }

private:
    const Config& cfg_;
    Roster roster_;
    PublicKey hubKey_{};
};

}  // namespace

ImportResult Import(const Config& cfg, long long now) {
    Checker checker(cfg);
    LeagueState state;
    if (auto text = ReadFileIfExists(STATE_FILE, STATE_LIMIT)) state = ParseState(*text, STATE_FILE);
    ImportResult result;
    for (const Candidate& c : PacketsIn(cfg.inbound)) {
        const std::string path = cfg.inbound + "/" + c.name;
        ReadResult read;
        if (auto why = checker.Check(c, path, state, read)) {
            MoveToBad(cfg.inbound, c.name);
            LogLine(ACTIVITY_LOG, now, "refused " + c.name + " (moved to bad/): " + *why);
            result.refused.emplace_back(c.name, *why);
            continue;
        }
        if (cfg.IsHub()) {
            ApplyScores(state, read.packet);
        } else {
            ApplyStandings(state, read.packet);
            WriteLeagueBulletins(".", read.packet.entries, now);
        }
        // The state is stored before the packet goes: a crash between the two
        // leaves a packet that the next run refuses as already seen.
        ReplaceFile(STATE_FILE, FormatState(state));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw LeagueError("cannot remove " + path + ": " + std::strerror(errno));
        LogLine(ACTIVITY_LOG, now,
                "took " + c.name + " from " + read.packet.board + " (sequence " +
                    std::to_string(read.packet.seq) + ", " +
                    std::to_string(read.packet.entries.size()) + " entries)");
        result.taken.push_back(c.name);
    }
    if (cfg.IsHub() && !result.taken.empty())
        WriteLeagueBulletins(
            ".", Standings(state, BestTenOfGames(ReadGames(GAMES_LOG, cfg.board, cfg.name))), now);
    return result;
}

}  // namespace league
