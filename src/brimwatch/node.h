// Reaching one node's control socket: the run directory checked first, then
// the socket, then the greeting.
#pragma once
#include <string>

#include "watch/protocol.h"

namespace brimwatch {

// The run directory is one the watcher may trust: the door's user's own and
// closed to others. Root may watch a door of another user, so for root the
// owner is the door's user rather than root.
bool RunDirectoryUsable(const std::string& dir, std::string& why);

// A connected socket to the node with the greeting sent, or -1 with the
// reason; `gone` is set when no door is there: nothing answers (a door that
// died left its socket behind), the socket was removed, or the door closed
// at once (it is ending).
int OpenNode(const std::string& dir, int node, watch::Mode mode, std::string& why, bool* gone = nullptr);

// Sends all of the bytes, waiting as long as it takes; false when the door
// has gone (never SIGPIPE).
bool SendAll(int fd, const std::string& bytes);

}  // namespace brimwatch
