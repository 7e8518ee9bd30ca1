// The configuration file as start-up reads it (lines 1 to 4, and 5 and 6 for
// GTUSER.BBS) and as the game reads line 5. A good DOOR.SYS and GTUSER.BBS
// lie beside it, so a path that names one goes on into its reader. Only
// reading: the door is not ended through ExitDoor, which would write to
// whatever path the input names.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "game/gamefiles.h"
#include "zudezu/zudezu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::Put("brimval.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Put("DOOR.SYS", fuzz::SampleDoorSys());
    fuzz::Put("GTUSER.BBS", fuzz::SampleGtUser());
    fuzz::Run([] { InitDoor("brimval.cfg"); });
    fuzz::Run([] { ReadQuestionsPerDay(); });
    return 0;
}
