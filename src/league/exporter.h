// brimleague export: on a member, its best ten as a signed scores packet for
// the hub; on the hub, the league's standings as a signed packet for every
// member (and the hub's own league bulletins).
#pragma once
#include <string>
#include <vector>

#include "league/config.h"

namespace league {

struct ExportOptions {
    long long now = 0;   // unix time of the packet
    size_t padding = 0;  // comment bytes added (large transfers in tests)
};

// The sequence number file; export takes the next number and stores it
// before any packet is written, so no number is ever used twice.
inline const std::string SEQUENCE_FILE = "brimleague.seq";
inline const std::string STATE_FILE = "brimleague.state";
inline const std::string ACTIVITY_LOG = "brimleague.log";

// Returns the paths of the packets written.
std::vector<std::string> Export(const Config& cfg, const ExportOptions& options);

}  // namespace league
