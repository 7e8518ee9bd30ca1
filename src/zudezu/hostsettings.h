// Where the host's settings put the node's drop file, and the host's own
// options checked: start-up and `brimval --check` read them the same way.
#pragma once
#include <string>
#include <vector>

#include "os/system.h"
#include "zudezu/commandline.h"

namespace hostsettings {

// Configuration line 1 (trimmed) with the first of each of the host's
// placeholders (%PCBDRIVE% %PCBDIR% %PCBNODE% %WCNODEID%) filled in from the
// environment: upper-cased as the door reads it, and as the sysop wrote it.
struct DropFileLine {
    std::string upper;
    std::string written;
    // The placeholders used whose variable is unset or empty, as "%PCBNODE%".
    std::vector<std::string> unset;
};
DropFileLine ExpandDropFileLine(const std::string& line, System& os);

// The drop file the host names itself, over line 1: --dropfile, else
// BBSDEV_DRP. `setting` says which ("--dropfile", "BBSDEV_DRP"); both are
// empty when the host names none.
struct HostDropFile {
    std::string path;
    std::string setting;
};
HostDropFile NamedByHost(const commandline::Arguments& a, System& os);

// Raises a DoorFault (start-up's place, line 0) for an option without its
// value, an empty --dropfile and a --node that is no node number.
void CheckHostOptions(const commandline::Arguments& a);

}  // namespace hostsettings
