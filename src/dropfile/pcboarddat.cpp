// PCBOARD.DAT, the BBS's main configuration: the door needs only the path of
// the user file (line 29), but a file without all 119 lines is not one.
#include <vector>

#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"

namespace {
constexpr size_t PCBOARD_DAT_LINES = 119;
constexpr size_t USERS_FILE_LINE = 29;
}  // namespace

void ReadPcboardDat() {
    using namespace pcb;
    std::string path = Sys().system->Getenv("PCBDAT");
    if (path.empty()) {
        if (Caller.DropFileKind == 2)
            path = SiblingPath(Door.DropFilePath, 9, "PCBOARD.DAT");  // after "USERS.SYS"
        else
            path = SiblingPath(dropfile::Trim(Door.DropFilePath), 3, "DAT");  // PCBOARD.SYS
    }
    std::vector<std::string> lines = files::ReadLines(path, PLACE_PCBOARD_DAT, PCBOARD_DAT_LINES);
    if (lines.size() < PCBOARD_DAT_LINES)
        RaiseFault(err::InputPastEnd, PLACE_PCBOARD_DAT,
                   path + " has " + std::to_string(lines.size()) + " lines, " +
                       std::to_string(PCBOARD_DAT_LINES) + " expected");
    Caller.UsersFilePath = dropfile::Trim(lines[USERS_FILE_LINE - 1]);
}
