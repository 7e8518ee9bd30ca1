#include "league/importer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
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

// MM-DD-YYYY of a unix time by this board's clock, as DateKey gives it.
int LocalDateKey(long long unixTime) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm tm {};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

struct Verdict {
    enum What { Take, Refuse, AlreadyTaken } what = Take;
    std::string why;
};

void Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw LeagueError("cannot remove " + path + ": " + std::strerror(errno));
}

class Checker {
public:
    Checker(const Config& cfg, long long now)
        : cfg_(cfg), now_(now), latestDate_(LocalDateKey(now + MAX_AHEAD_SECONDS)) {
        try {
            if (cfg.IsHub()) roster_ = LoadRoster(cfg.roster);
            else hubKey_ = LoadPublicKey(cfg.hubKey);
        } catch (const LeagueError& e) {
            throw LeagueError((cfg.IsHub() ? cfg.Where("roster", cfg.roster)
                                           : cfg.Where("hubkey", cfg.hubKey)) +
                              ": " + e.what());
        }
    }

    // Whether the packet is taken (then `read` holds it), refused and why,
    // or the one applied last from its board.
    Verdict Check(const Candidate& c, const std::string& path, const LeagueState& state,
                  ReadResult& read, std::string& digest) const {
        auto refuse = [](std::string why) { return Verdict{Verdict::Refuse, std::move(why)}; };
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return refuse("vanished");
        if (static_cast<unsigned long long>(st.st_size) > MAX_PACKET_BYTES)
            return refuse("huge: over " + std::to_string(MAX_PACKET_BYTES) + " bytes");
        std::string bytes;
        try {
            bytes = ReadFile(path, MAX_PACKET_BYTES);
        } catch (const LeagueError& e) {
            return refuse(std::string("unreadable: ") + e.what());
        }
        if (auto why = ReadPacket(bytes, read)) return refuse(*why);
        const Packet& p = read.packet;
        const PublicKey* key = nullptr;
        if (cfg_.IsHub()) {
            auto it = roster_.find(p.board);
            if (it == roster_.end() || p.board == cfg_.board)
                return refuse("unknown board " + p.board);
            if (p.kind != Kind::Scores) return refuse("not a scores packet");
            key = &it->second.key;
        } else {
            if (p.board != cfg_.hub) return refuse("unknown board " + p.board);
            if (p.kind != Kind::Standings) return refuse("not a standings packet");
            key = &hubKey_;
        }
        if (!SignatureValid(read, *key)) return refuse("bad signature");
        if (p.board != c.board || p.seq != c.seq) return refuse("file name does not match its header");
        digest = PacketDigest(bytes);
        if (IsLastApplied(state, p, digest))
            return {Verdict::AlreadyTaken, ""};
        auto seen = state.seen.find(p.board);
        const uint64_t last = seen == state.seen.end() ? 0 : seen->second;
        if (!IsNewer(state, p))
            return refuse("replayed sequence number " + std::to_string(p.seq) + " (seen " +
                          std::to_string(last) + ")");
        // Signed is not the same as possible: a member's key signs whatever
        // its board (or whoever holds the key) puts in.
        if (p.seq - last > MAX_SEQUENCE_STEP)
            return refuse("sequence number " + std::to_string(p.seq) + " jumps more than " +
                          std::to_string(MAX_SEQUENCE_STEP) + " past " + std::to_string(last));
        if (p.time > now_ + MAX_AHEAD_SECONDS)
            return refuse("time " + std::to_string(p.time) + " is more than a day ahead of this clock");
        int64_t most = MaxScore(MAX_QUESTIONS);
        if (p.kind == Kind::Scores) {
            if (p.questions == 0) return refuse("no questions line (questions a game)");
            most = MaxScore(p.questions);
        }
        for (const Entry& e : p.entries) {
            if (e.score > most)
                return refuse("score " + std::to_string(e.score) + " of " + e.name +
                              " is more than a game " +
                              (p.kind == Kind::Scores
                                   ? "of " + std::to_string(p.questions) + " questions"
                                   : std::string("in the league")) +
                              " gives (" + std::to_string(most) + ")");
            if (DateKey(e.date) > latestDate_)
                return refuse("date " + e.date + " of " + e.name +
                              " is more than a day ahead of this clock");
        }
        return {};
    }

private:
    const Config& cfg_;
    long long now_;
    int latestDate_;
    Roster roster_;
    PublicKey hubKey_{};
};

}  // namespace

ImportResult Import(const Config& cfg, long long now, long lockWaitMs) {
    BoardLock lock(LOCK_FILE, lockWaitMs, ACTIVITY_LOG, now);
    SweepLeftovers(cfg, now);
    Checker checker(cfg, now);
    LeagueState state;
    if (auto text = ReadFileIfExists(STATE_FILE, STATE_LIMIT)) state = ParseState(*text, STATE_FILE);
    ImportResult result;
    std::vector<Candidate> candidates;
    try {
        candidates = PacketsIn(cfg.inbound);
    } catch (const LeagueError& e) {
        throw LeagueError(cfg.Where("inbound", cfg.inbound) + ": " + e.what());
    }
    for (const Candidate& c : candidates) {
        const std::string path = cfg.inbound + "/" + c.name;
        ReadResult read;
        std::string digest;
        Verdict v = checker.Check(c, path, state, read, digest);
        if (v.what == Verdict::Refuse) {
            MoveToBad(cfg.inbound, c.name);
            LogLine(ACTIVITY_LOG, now, "refused " + c.name + " (moved to bad/): " + v.why);
            result.refused.emplace_back(c.name, v.why);
            continue;
        }
        if (v.what == Verdict::AlreadyTaken) {
            Remove(path);
            LogLine(ACTIVITY_LOG, now,
                    "removed " + c.name + ": the packet taken last from " + read.packet.board +
                        " (sequence " + std::to_string(read.packet.seq) + "), the same bytes again");
            result.alreadyTaken.push_back(c.name);
            continue;
        }
        if (cfg.IsHub()) {
            ApplyScores(state, read.packet, digest);
        } else {
            ApplyStandings(state, read.packet, digest);
            WriteLeagueBulletins(".", read.packet.entries, now);
        }
        // The state is stored before the packet goes: a run stopped between
        // the two leaves a packet that the next one knows by its digest.
        ReplaceFile(STATE_FILE, FormatState(state));
        Remove(path);
        LogLine(ACTIVITY_LOG, now,
                "took " + c.name + " from " + read.packet.board + " (sequence " +
                    std::to_string(read.packet.seq) + ", " +
                    std::to_string(read.packet.entries.size()) + " entries)");
        result.taken.push_back(c.name);
    }
    if (cfg.IsHub() && !result.taken.empty())
        WriteLeagueBulletins(
            ".", Standings(state, OwnBestTen(cfg, BoardQuestions(GAME_CONFIG_FILE), now)), now);
    return result;
}

}  // namespace league
