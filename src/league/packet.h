// A league packet: plain text lines, a header naming the board, its
// sequence number and the time, the entries, and an Ed25519 signature over
// everything before the signature line.
//
//   BRIMLEAGUE 1
//   kind scores | standings
//   board <id>
//   name <board name>
//   seq <n>
//   time <unix seconds>
//   questions <n>   (scores: the board's questions a game)
//   entry <score> TAB <MM-DD-YYYY> TAB <board id> TAB <board name> TAB <name>
//   # a comment (any text; signed like the rest)
//   sig <128 hex digits>
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/keys.h"

namespace league {

// Anything larger is refused unread.
constexpr size_t MAX_PACKET_BYTES = 2 * 1024 * 1024;
constexpr size_t MAX_ENTRIES = 10;
constexpr size_t MAX_NAME = 80;

// What a game can give: 1,000 points a right answer and at most 10,000 for
// the bonus question, with a board's questions a game between 1 and
// MAX_QUESTIONS. A scores packet names its board's count, and the hub takes
// no score above what a game of that many questions gives.
constexpr int MAX_QUESTIONS = 1000;
constexpr int64_t POINTS_A_QUESTION = 1000;
constexpr int64_t TOP_BONUS = 10000;
constexpr int64_t MaxScore(int questions) { return POINTS_A_QUESTION * questions + TOP_BONUS; }
// How far past the last number seen of a board (0 for a board not seen
// yet) a packet's sequence number may be; a board numbers its packets one
// by one, so only a forged or broken number jumps this far, and one taken
// would leave the board no numbers to go on with.
constexpr uint64_t MAX_SEQUENCE_STEP = 1000000;
// How far ahead of the clock of the board that takes it a packet's time,
// and an entry's date, may be.
constexpr long long MAX_AHEAD_SECONDS = 24 * 60 * 60;

enum class Kind { Scores, Standings };

struct Entry {
    int32_t score = 0;
    std::string date;  // MM-DD-YYYY
    std::string board;
    std::string boardName;
    std::string name;
    bool operator==(const Entry&) const = default;
};

struct Packet {
    Kind kind = Kind::Scores;
    std::string board;
    std::string boardName;
    uint64_t seq = 0;
    long long time = 0;
    int questions = 0;  // 0: no questions line
    std::vector<Entry> entries;
    bool operator==(const Packet&) const = default;
};

// The signed text. `padding` adds that many bytes of comment lines (for
// tests of large transfers); they carry nothing.
std::string FormatPacket(const Packet& packet, const SecretKey& key, size_t padding = 0);

// The packet's text, read but not yet trusted.
struct ReadResult {
    Packet packet;
    std::string signedPart;
    std::array<unsigned char, 64> signature{};
};

// Parses; returns the reason a packet is refused, or nothing. Names are
// cleaned as the door cleans its own.
std::optional<std::string> ReadPacket(const std::string& bytes, ReadResult& out);
bool SignatureValid(const ReadResult& read, const PublicKey& key);

// The packet's file name: brl-<board>-<seq>.blg, and its test.
std::string PacketFileName(const std::string& board, uint64_t seq);
bool IsPacketFileName(const std::string& name, std::string* board = nullptr,
                      uint64_t* seq = nullptr);

// MM-DD-YYYY as YYYYMMDD, for ordering; 0 when it is not a date.
int DateKey(const std::string& date);

}  // namespace league
