// The league packet reader: any bytes a mailer may leave in the inbound,
// read, checked against a key, and (when they parse) formatted again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "league/keys.h"
#include "league/leaguefiles.h"
#include "league/packet.h"
#include "league/standings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (league::InitCrypto(), true);
    (void)started;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    league::ReadResult read;
    if (!league::ReadPacket(bytes, read)) {
        league::PublicKey key{};
        (void)league::SignatureValid(read, key);
        league::LeagueState state;
        if (league::IsNewer(state, read.packet)) league::ApplyScores(state, read.packet);
        (void)league::Standings(state, read.packet.entries);
        // A packet read back from its own text is the same packet.
        league::SecretKey sk{};
        league::ReadResult again;
        if (league::ReadPacket(league::FormatPacket(read.packet, sk), again) ||
            !(again.packet == read.packet))
            __builtin_trap();
    }
    try {
        (void)league::ParseState(bytes, "state");
    } catch (const league::LeagueError&) {
    }
    return 0;
}
