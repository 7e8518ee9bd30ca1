// brimleague export: on a member, its best ten as a signed scores packet for
// the hub; on the hub, the league's standings as a signed packet for every
// member (and the hub's own league bulletins).
#pragma once
#include <string>
#include <vector>

#include "league/config.h"
#include "league/packet.h"

namespace league {

// The board's lock, in the door directory; export and import each hold it
// throughout, waiting for it at most this long.
inline const std::string LOCK_FILE = "brimleague.lock";
constexpr long LOCK_WAIT_MS = 30000;

struct ExportOptions {
    long long now = 0;   // unix time of the packet
    size_t padding = 0;  // comment bytes added (large transfers in tests)
    long lockWaitMs = LOCK_WAIT_MS;
};

// The sequence number file; export takes the next number and stores it
// before any packet is written, so no number is ever used twice.
inline const std::string SEQUENCE_FILE = "brimleague.seq";
inline const std::string STATE_FILE = "brimleague.state";
inline const std::string ACTIVITY_LOG = "brimleague.log";
// The door's configuration, whose line 5 is the board's questions a game.
inline const std::string GAME_CONFIG_FILE = "brimval.cfg";
constexpr int DEFAULT_QUESTIONS = 20;

// The board's questions a game by the door's rule for line 5 of its
// configuration: the leading number, DEFAULT_QUESTIONS when the file or the
// line is missing or the number is 0 or less. More than MAX_QUESTIONS raises
// a LeagueError naming the file, the line and the value.
int BoardQuestions(const std::string& gameConfigPath);

// The board's own best ten from the door's league log, without the scores
// no game of `questions` questions gives (each left out with a log line).
std::vector<Entry> OwnBestTen(const Config& cfg, int questions, long long now);

// Where the temporary file of a packet for `filebox` is made: the door
// directory when it is on the filebox's file system, else a directory of
// brimleague's own beside the filebox; never the filebox itself, which the
// mailer sends from.
std::string StagingDirFor(const std::string& filebox);
// The temporary files a killed brimleague left in the door directory and
// next to the outbound, removed with a log line (held lock only).
void SweepLeftovers(const Config& cfg, long long now);

// Returns the paths of the packets written.
std::vector<std::string> Export(const Config& cfg, const ExportOptions& options);

}  // namespace league
