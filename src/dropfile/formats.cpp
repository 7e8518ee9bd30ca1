// The drop-file formats in the order start-up tests them: the first whose
// name ends the drop-file path wins, so the longer PCBOARD.SYS comes before
// USERS.SYS, which it does not end with anyway, and DORINFOx.DEF matches any
// node character.
#include "dropfile/formats.h"

#include <string_view>

#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "zudezu/doorstate.h"

namespace {

bool EndsWith(const std::string& path, std::string_view tail) {
    return path.size() >= tail.size() &&
           std::string_view(path).substr(path.size() - tail.size()) == tail;
}

// USERINFO.DAT stands beside a DOOR.SYS that is read first; its own lines
// then override, and only USERINFO.DAT is written back.
void ReadUserInfoAfterDoorSys() {
    const std::string kept = Door.DropFilePath;
    Door.DropFilePath = kept.substr(0, kept.size() - 12) + "DOOR.SYS";
    ReadDoorSys();
    Door.DropFilePath = kept;
    ReadUserInfo();
}

const std::vector<DropFormat> kFormats = {
    {1, "PCBOARD.SYS", [](const std::string& p) { return EndsWith(p, "PCBOARD.SYS"); },
     ReadPcboardSys, WritePcboardSys},
    {2, "USERS.SYS", [](const std::string& p) { return EndsWith(p, "USERS.SYS"); },
     ReadUsersSys, WriteUsersSys},
    {3, "DOOR.SYS", [](const std::string& p) { return EndsWith(p, "DOOR.SYS"); }, ReadDoorSys,
     WriteDoorSys},
    {4, "CALLINFO.BBS", [](const std::string& p) { return EndsWith(p, "CALLINFO.BBS"); },
     ReadCallInfo, WriteCallInfo},
    {6, "DORINFOx.DEF",
     [](const std::string& p) {
         std::string_view last12 = p.size() > 12 ? std::string_view(p).substr(p.size() - 12) : p;
         return last12.find("DORINFO") != std::string_view::npos;
     },
     ReadDorinfo, WriteDorinfo},
    {7, "SFDOORS.DAT", [](const std::string& p) { return EndsWith(p, "SFDOORS.DAT"); },
     ReadSfDoors, WriteSfDoors},
    {8, "USERINFO.DAT", [](const std::string& p) { return EndsWith(p, "USERINFO.DAT"); },
     ReadUserInfoAfterDoorSys, WriteUserInfo},
    {9, "GTUSER.BBS", [](const std::string& p) { return EndsWith(p, "GTUSER.BBS"); },
     ReadGtUser, nullptr},
    // Hosts of today; neither file is read back by its host.
    {11, "DOOR32.SYS", [](const std::string& p) { return EndsWith(p, "DOOR32.SYS"); },
     ReadDoor32Sys, nullptr},
    {12, "BBSDEV.DRP", [](const std::string& p) { return EndsWith(p, "BBSDEV.DRP"); },
     ReadBbsDevDrp, nullptr},
    {10, "TRIBBS.SYS", [](const std::string& p) { return EndsWith(p, "TRIBBS.SYS"); },
     ReadTribbsSys, WriteTribbsSys},
    // Code 5 names no file any more; a door that meets it writes nothing back.
    {5, "", nullptr, nullptr, nullptr},
};

}  // namespace

const std::vector<DropFormat>& DropFormats() { return kFormats; }

const DropFormat* FindDropFormatByPath(const std::string& upperPath) {
    for (const DropFormat& f : kFormats) {
        if (f.matches && f.matches(upperPath)) return &f;
    }
    return nullptr;
}

const DropFormat* FindDropFormatByKind(int16_t kind) {
    for (const DropFormat& f : kFormats) {
        if (f.kind == kind) return &f;
    }
    return nullptr;
}
