// Where the nodes' control sockets live, and who may reach them. The run
// directory ("run" in the door directory unless RERUDIRAR_RUNDIR or the
// watcher's --rundir names another) is the access control: it must be a
// real directory of the door's own user, closed to everyone else.
#pragma once
#include <string>
#include <vector>

namespace watch {

inline constexpr const char* DefaultRunDirectory = "run";

// RERUDIRAR_RUNDIR, else the default.
std::string RunDirectoryFromEnvironment();

// Checks the directory, creating it (mode 0700) when `create` is set and it
// is missing. False with the reason when it is a symbolic link, not a
// directory, owned by another user or open to others. `anyOwner`: root
// watching the door of another user, for whom the owner is that user.
bool CheckRunDirectory(const std::string& dir, bool create, std::string& why, bool anyOwner = false);

// "<dir>/node<N>.sock"; empty, with the reason, when it is too long for a
// Unix socket address (107 bytes).
std::string SocketPath(const std::string& dir, int node, std::string& why);

// The node numbers that have a socket in the directory, in order.
std::vector<int> NodesIn(const std::string& dir);

// A connected stream socket to the path, or -1 with errno set
// (ECONNREFUSED: nothing answers, a socket left by a door that died).
int ConnectTo(const std::string& path);

}  // namespace watch
