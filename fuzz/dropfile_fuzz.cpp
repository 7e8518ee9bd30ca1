// One drop-file reader fed arbitrary bytes as its file, the way start-up
// meets it: the configuration names the drop file, InitDoor reads it, and the
// door ends through ExitDoor, which writes the file back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "zudezu/zudezu.h"

#ifndef BRIM_DROP_FILE
#error "BRIM_DROP_FILE names the drop file"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    std::string cfg = std::string(BRIM_DROP_FILE) + "\r\nNight Owl BBS\r\nJoe\r\nSysop\r\n3\r\n";
    // GTUSER.BBS names neither port nor node: the configuration gives them.
    cfg += "2\r\n4\r\n";
    fuzz::Put("brimval.cfg", cfg);
    // USERINFO.DAT stands beside the DOOR.SYS that start-up reads first.
    if (std::string_view(BRIM_DROP_FILE) == "USERINFO.DAT") fuzz::Put("DOOR.SYS", fuzz::SampleDoorSys());
    fuzz::Put(BRIM_DROP_FILE, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Run([] {
        InitDoor("brimval.cfg");
        ExitDoor("Y");
    });
    return 0;
}
