// The daily-play log "player.dat" as the game checks it, then appends to it.
#include <cstddef>
#include <cstdint>

#include "dropfile/callerrecord.h"
#include "fuzz/FuzzDoor.h"
#include "game/gamefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::Put(PLAY_LOG, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Run([] {
        if (!HasPlayedToday("John Smith")) RecordPlay("John Smith");
        HasPlayedToday("John Smith");
    });
    ReadQuotedItems(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
