// brimleague import: the league's packets in the inbound directory, checked
// and merged, or moved to its bad/ folder with a log line saying why. Only
// complete files of the league's name pattern are touched: the mailer's
// partial transfers and the board's mail stay where they are.
#pragma once
#include <string>
#include <vector>

#include "league/config.h"
#include "league/exporter.h"

namespace league {

struct ImportResult {
    std::vector<std::string> taken;                              // file names merged
    std::vector<std::pair<std::string, std::string>> refused;    // file name, reason
    // The packet applied last from its board found again (a run stopped
    // after storing the state, before removing it): removed, not refused.
    std::vector<std::string> alreadyTaken;
};

// Holds the board's lock (waiting at most lockWaitMs) throughout.
ImportResult Import(const Config& cfg, long long now, long lockWaitMs = LOCK_WAIT_MS);

}  // namespace league
