// The PCBoard readers: PCBOARD.SYS (kind 1), or USERS.SYS with PCBOARD.SYS
// beside it (kind 2), both with PCBOARD.DAT and the user file it names. The
// input holds the files one after another, separated by a line "--":
// PCBOARD.SYS, PCBOARD.DAT, the user file (and USERS.SYS for kind 2). Line
// 29 of PCBOARD.DAT is pinned to the user file in this directory, so the
// reader never wanders outside it.
#include <cstddef>
#include <cstdint>

#include "dropfile/textrules.h"
#include "fuzz/FuzzDoor.h"
#include "files/files.h"
#include "zudezu/zudezu.h"

#ifndef BRIM_PCB_KIND
#error "BRIM_PCB_KIND is 1 or 2"
#endif

namespace {

std::string PinUserFile(const std::string& dat) {
    std::vector<std::string> lines = files::SplitLines(dat);
    if (lines.size() >= 29) lines[28] = "USERS";
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    std::vector<std::string> part = fuzz::Parts(data, size, BRIM_PCB_KIND == 2 ? 4 : 3);
    const char* drop = BRIM_PCB_KIND == 2 ? "USERS.SYS" : "PCBOARD.SYS";
    fuzz::Put("brimval.cfg", std::string(drop) + "\r\nNight Owl BBS\r\nJoe\r\nSysop\r\n");
    fuzz::Put("PCBOARD.SYS", part[0]);
    fuzz::Put("PCBOARD.DAT", PinUserFile(part[1]));
    fuzz::Put("USERS", part[2]);
    if (BRIM_PCB_KIND == 2) fuzz::Put("USERS.SYS", part[3]);
    fuzz::Run([] {
        InitDoor("brimval.cfg");
        ExitDoor("Y");
    });
    return 0;
}
