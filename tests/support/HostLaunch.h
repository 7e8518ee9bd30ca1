// BBS hosts as their own source starts a native door and carries its
// caller, so that each host's recipe is played through the host's real
// behaviour rather than our idea of it. The host runs in a process of its
// own between the test's caller (a telnet connection) and the door: it
// writes the drop file as that host writes it, starts the door on the
// descriptors that host gives (a pty with its terminal settings, or a
// loopback socket of its own), in its working directory and environment,
// changes the bytes each way as it does, stops the door on a hang-up with
// the signals it sends, and reads back what it reads. Each host's code
// cites the files and functions it follows and the commit read.
//
// What the host did is logged, one line an event ("signal SIGHUP",
// "door ended 0", "read back ..."), for the tests to check.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/PtyDoor.h"

namespace e2e {

enum class HostKind {
    SynchronetStdio,   // Synchronet, external program "native" + "standard I/O"
    SynchronetSocket,  // Synchronet, native socket door (no standard I/O)
    Wwiv,              // WWIV, chain in STDIO exec mode
    Enigma,            // ENiGMA½, abracadabra with io: stdio
};

enum class HostDrop { DoorSys, Door32Sys };

// The caller as the host's user record holds it.
struct HostCaller {
    std::string realName = "Joan Real";
    std::string alias = "Nightjar";
    int minutesLeft = 48;  // Synchronet and WWIV; ENiGMA writes fixed times
    int level = 20;
};

struct HostDoor {
    HostKind kind = HostKind::SynchronetStdio;
    HostDrop drop = HostDrop::DoorSys;
    std::string bbsDir;   // the host's own tree
    std::string doorDir;  // where the door is installed
    int node = 1;
    // Synchronet: the external program's command line; WWIV: the chain's
    // command line; ENiGMA: the menu entry's `cmd`. The host's own
    // placeholders are filled in by the host.
    std::string command;
    std::vector<std::string> args;           // ENiGMA `args`
    std::string cwd;                         // ENiGMA `cwd` (empty: the command's directory)
    std::map<std::string, std::string> env;  // ENiGMA `env` (given: the whole environment)
    bool modifyUserData = true;              // Synchronet's "Modify User Data"
    bool binaryIo = false;                   // Synchronet's "Binary I/O"
    // ENiGMA: the door's one-shot disconnect handler was taken by another
    // client's disconnect, so this caller's hang-up is never passed on.
    bool hangUpUnseen = false;
    HostCaller caller;
    std::string logPath;  // the host's log for the test
};

// The drop file's path as the host names it.
std::string HostDropPath(const HostDoor& door);
// The drop file's bytes as the host writes them; `handle` the socket
// Synchronet's DOOR32.SYS names for a socket door.
std::string HostDropBytes(const HostDoor& door, int handle = -1);
// The run that puts the host between the caller and the door: the caller
// a CP437 BBS terminal on a telnet connection, the door's clock as given.
DoorRun HostRun(const HostDoor& door);
// The host's log so far, one line an event.
std::vector<std::string> HostLog(const HostDoor& door);
// True when the log has a line starting with `event`.
bool HostLogged(const HostDoor& door, const std::string& event);

}  // namespace e2e
