// The list of live nodes: each node's socket asked for its Info, one line
// per node, once or kept on the screen (--follow).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "watch/protocol.h"

class ConsoleModel;

namespace brimwatch {

struct NodeStatus {
    int node = 0;
    std::optional<watch::NodeInfo> info;  // what the door answered
    std::string problem;                  // else why there is no answer (CP437)
};

// Asks every node socket in the directory at once and waits at most
// `timeoutMs` for the answers. A socket nobody answers (a door that died)
// and a door that closes without a word (ending) are left out.
std::vector<NodeStatus> QueryNodes(const std::string& dir, int timeoutMs);

// The list's lines in CP437, the heading first; one line "no live nodes"
// when there is none. Names are made printable and padded so the columns
// line up.
std::vector<std::string> ListLines(const std::vector<NodeStatus>& nodes);

// One node's line, its caller's name padded to `nameWidth` columns.
std::string FormatLine(const NodeStatus& status, size_t nameWidth);
std::string FormatHeading(size_t nameWidth);
inline constexpr size_t MinNameWidth = 20;

// The page --follow shows: the lines from row 1 (as many as fit above the
// last row, the rest counted), the last row saying how to leave.
void FillFollowPage(ConsoleModel& page, const std::vector<std::string>& lines);

// `brimwatch`: prints the list. The exit status.
int PrintList(const std::string& dir);
// `brimwatch --follow`: the list on this terminal, redrawn every second
// until q, Ctrl-C or a stop signal. The exit status.
int FollowList(const std::string& dir);

}  // namespace brimwatch
