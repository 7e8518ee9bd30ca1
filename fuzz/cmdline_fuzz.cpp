// The command line the BBS starts the door with: switches, LOCAL, the
// configuration file's name. A good configuration, DOOR.SYS beside it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "zudezu/zudezu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::M().system.env["IRQ"] = "4";
    fuzz::Put("brimval.cfg", "DOOR.SYS\r\nNight Owl BBS\r\nJoe\r\nSysop\r\n3\r\n");
    fuzz::Put("DOOR.SYS", fuzz::SampleDoorSys());
    std::string line(reinterpret_cast<const char*>(data), size);
    fuzz::Run([&] { InitDoor(line); });
    return 0;
}
