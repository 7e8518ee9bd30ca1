// The door core's side of the sysop's watchers (brimwatch): when the node's
// control socket is made, and what the list of nodes says of this session.
#pragma once
#include "watch/protocol.h"

// Once the caller's first byte has gone out, so start-up is not slowed.
void StartWatching();

// This session as the list of live nodes shows it.
watch::NodeInfo WatchedNodeInfo();
