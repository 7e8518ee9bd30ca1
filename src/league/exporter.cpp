#include "league/exporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sodium.h>

#include "league/bulletins.h"
#include "league/games.h"
#include "league/keys.h"
#include "league/leaguefiles.h"
#include "league/names.h"
#include "league/packet.h"
#include "league/roster.h"
#include "league/standings.h"
#include "os/numberrule.h"

namespace league {

namespace {

constexpr size_t SMALL_FILE_LIMIT = 4096;
constexpr size_t STATE_LIMIT = 16 * 1024 * 1024;
constexpr size_t GAME_CONFIG_LIMIT = 64 * 1024;
const std::string STAGING_NAME = ".brimleague-tmp";

uint64_t NextSequence() {
    uint64_t last = 0;
    if (auto text = ReadFileIfExists(SEQUENCE_FILE, SMALL_FILE_LIMIT)) {
        std::string t = Trim(*text);
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), last);
        if (ec != std::errc() || end != t.data() + t.size())
            throw LeagueError(SEQUENCE_FILE + " is damaged");
    }
    if (last == UINT64_MAX) throw LeagueError(SEQUENCE_FILE + " holds the last number there is");
    ReplaceFile(SEQUENCE_FILE, std::to_string(last + 1) + "\n");
    return last + 1;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) throw LeagueError("cannot tell the current directory");
    return std::string(buf) + "/" + path;
}

std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Where StagingDirFor puts its own directory for a filebox: beside it (on
// the hub, the outbound that holds the members' fileboxes).
std::string StagingBeside(const Config& cfg) {
    return (cfg.IsHub() ? cfg.outbound : ParentOf(cfg.outbound)) + "/" + STAGING_NAME;
}

void MakeDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw LeagueError("cannot create " + dir + ": " + std::strerror(errno));
}

// Earlier releases made their temporary packets in the filebox itself as
// .tmp-XXXXXX; one a killed run left there is removed.
int SweepOldTemporaries(const std::string& filebox) {
    DIR* d = ::opendir(filebox.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() == 11 && n.compare(0, 5, ".tmp-") == 0 &&
            std::all_of(n.begin() + 5, n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            names.push_back(n);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& n : names) {
        struct stat st;
        const std::string path = filebox + "/" + n;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void LogSwept(int removed, const std::string& dir, long long now) {
    if (removed > 0)
        LogLine(ACTIVITY_LOG, now,
                "removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
                    " an interrupted brimleague left in " + dir);
}

// A BSO flow line: "^" sends the file and deletes it once sent.
void AddToFlow(const std::string& flow, const std::string& packetPath) {
    std::string line = "^" + Absolute(packetPath) + "\n";
    int fd = ::open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw LeagueError("cannot open " + flow + ": " + std::strerror(errno));
    ssize_t n = ::write(fd, line.data(), line.size());
    int e = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size()))
        throw LeagueError("cannot write " + flow + ": " + std::strerror(n < 0 ? e : ENOSPC));
}

std::string WritePacket(const std::string& dir, const Packet& p, const SecretKey& key,
                        const ExportOptions& options, const std::string& flow) {
    MakeDirectory(dir);
    LogSwept(SweepOldTemporaries(dir), dir, options.now);
    std::string path = dir + "/" + PacketFileName(p.board, p.seq);
    // Whole or not at all in the filebox: the mailer may send what it finds.
    ReplaceFile(path, FormatPacket(p, key, options.padding), 0644, StagingDirFor(dir));
    if (!flow.empty()) AddToFlow(flow, path);
    return path;
}


}  // namespace

int BoardQuestions(const std::string& gameConfigPath) {
    std::optional<std::string> text = ReadFileIfExists(gameConfigPath, GAME_CONFIG_LIMIT);
    if (!text) return DEFAULT_QUESTIONS;
    std::vector<std::string> lines = SplitLines(*text);
    if (lines.size() < 5) return DEFAULT_QUESTIONS;
    double n = LeadingNumberOf(lines[4]);
    if (n <= 0) return DEFAULT_QUESTIONS;
    if (n > MAX_QUESTIONS)
        throw LeagueError(gameConfigPath + " line 5: \"" + Trim(lines[4]) +
                          "\" questions a game is more than a league takes (1 to " +
                          std::to_string(MAX_QUESTIONS) + ")");
    return static_cast<int>(n);
}

std::vector<Entry> OwnBestTen(const Config& cfg, int questions, long long now) {
    // A score no game of the board's count can give (the count was larger
    // once) would have the hub refuse the whole packet: left out, and said so.
    const int64_t most = MaxScore(questions);
    std::vector<Entry> games = ReadGames(GAMES_LOG, cfg.board, cfg.name);
    std::erase_if(games, [&](const Entry& e) {
        if (e.score <= most) return false;
        LogLine(ACTIVITY_LOG, now,
                "left out " + e.name + "'s " + std::to_string(e.score) + " of " + e.date +
                    ": more than a game of " + std::to_string(questions) + " questions gives (" +
                    std::to_string(most) + ")");
        return true;
    });
    return BestTenOfGames(games);
}

std::string StagingDirFor(const std::string& filebox) {
    struct stat here, box;
    if (::stat(".", &here) == 0 && ::stat(filebox.c_str(), &box) == 0 && here.st_dev == box.st_dev)
        return ".";
    const std::string dir = ParentOf(filebox) + "/" + STAGING_NAME;
    struct stat st;
    if (::mkdir(dir.c_str(), 0700) != 0 &&
        (errno != EEXIST || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        throw LeagueError("cannot create " + dir + " for the temporary files of packets for " +
                          filebox + " (the door directory is on another file system): " +
                          std::strerror(errno));
    return dir;
}

void SweepLeftovers(const Config& cfg, long long now) {
    LogSwept(SweepTemporaries("."), "the door directory", now);
    const std::string beside = StagingBeside(cfg);
    LogSwept(SweepTemporaries(beside), beside, now);
}

std::vector<std::string> Export(const Config& cfg, const ExportOptions& options) {
    BoardLock lock(LOCK_FILE, options.lockWaitMs, ACTIVITY_LOG, options.now);
    SweepLeftovers(cfg, options.now);
    // Checked before a sequence number is taken: the mailer's directory is
    // the sysop's to make, and a mistyped one should say so.
    struct stat st;
    if (::stat(cfg.outbound.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw LeagueError(cfg.Where("outbound", cfg.outbound) + ": no such directory");
    SecretKey key;
    try {
        key = LoadSecretKey(cfg.key);
    } catch (const LeagueError& e) {
        throw LeagueError(cfg.Where("key", cfg.key) + ": " + e.what());
    }
    const int questions = BoardQuestions(GAME_CONFIG_FILE);
    std::vector<Entry> own = OwnBestTen(cfg, questions, options.now);
    std::vector<std::string> written;
    Packet p;
    p.board = cfg.board;
    p.boardName = cfg.name;
    p.time = options.now;
    if (!cfg.IsHub()) {
        p.kind = Kind::Scores;
        p.questions = questions;
        p.entries = own;
        p.seq = NextSequence();
        written.push_back(WritePacket(cfg.outbound, p, key, options, cfg.flow));
    } else {
        Roster roster = LoadRoster(cfg.roster);
        LeagueState state;
        if (auto text = ReadFileIfExists(STATE_FILE, STATE_LIMIT))
            state = ParseState(*text, STATE_FILE);
        p.kind = Kind::Standings;
        p.entries = Standings(state, own);
        p.seq = NextSequence();
        WriteLeagueBulletins(".", p.entries, options.now);
        for (const auto& [id, member] : roster)
            written.push_back(WritePacket(cfg.outbound + "/" + id, p, key, options, member.flow));
    }
    sodium_memzero(key.data(), key.size());
    for (const std::string& path : written)
        LogLine(ACTIVITY_LOG, options.now, "wrote " + path + " (sequence " + std::to_string(p.seq) + ")");
    return written;
}

}  // namespace league
