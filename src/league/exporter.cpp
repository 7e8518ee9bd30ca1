#include "league/exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include <sodium.h>

#include "league/bulletins.h"
#include "league/games.h"
#include "league/keys.h"
#include "league/leaguefiles.h"
#include "league/names.h"
#include "league/packet.h"
#include "league/roster.h"
#include "league/standings.h"

namespace league {

namespace {

constexpr size_t SMALL_FILE_LIMIT = 4096;
constexpr size_t STATE_LIMIT = 16 * 1024 * 1024;

uint64_t NextSequence() {
    uint64_t last = 0;
    if (auto text = ReadFileIfExists(SEQUENCE_FILE, SMALL_FILE_LIMIT)) {
        std::string t = Trim(*text);
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), last);
        if (ec != std::errc() || end != t.data() + t.size())
            throw LeagueError(SEQUENCE_FILE + " is damaged");
    }
    ReplaceFile(SEQUENCE_FILE, std::to_string(last + 1) + "\n");
    return last + 1;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) throw LeagueError("cannot tell the current directory");
    return std::string(buf) + "/" + path;
}

void MakeDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw LeagueError("cannot create " + dir + ": " + std::strerror(errno));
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
    std::string path = dir + "/" + PacketFileName(p.board, p.seq);
    ReplaceFile(path, FormatPacket(p, key, options.padding));
    if (!flow.empty()) AddToFlow(flow, path);
    return path;
}

}  // namespace

std::vector<std::string> Export(const Config& cfg, const ExportOptions& options) {
    // Checked before a sequence number is taken: the mailer's directory is
    // the sysop's to make, and a mistyped one should say so.
    struct stat st;
    if (::stat(cfg.outbound.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw LeagueError("the outbound directory " + cfg.outbound + " is not there");
    SecretKey key = LoadSecretKey(cfg.key);
    std::vector<Entry> own = BestTenOfGames(ReadGames(GAMES_LOG, cfg.board, cfg.name));
    std::vector<std::string> written;
    Packet p;
    p.board = cfg.board;
    p.boardName = cfg.name;
    p.time = options.now;
    if (!cfg.IsHub()) {
        p.kind = Kind::Scores;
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
