// The telnet codec on arbitrary bytes from the caller, whole and in pieces:
// cutting changes nothing, no command reaches the door as data, every
// answer is a well-formed command caused by a request, an unknown option is
// refused once, and what the door sends comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "line/telnetcodec.h"

namespace {

void DecodeIn(TelnetCodec& codec, std::string_view all, size_t step, std::string& data,
              std::string& replies) {
    for (size_t at = 0; at < all.size(); at += step) codec.Decode(all.substr(at, step), data, replies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    const size_t step = size > 0 ? bytes[0] % 5 + 1 : 1;
    TelnetCodec whole, pieces;
    std::string data1, replies1, data2, replies2;
    whole.Start();
    pieces.Start();
    DecodeIn(whole, all, all.size() + 1, data1, replies1);
    DecodeIn(pieces, all, step, data2, replies2);
    if (data1 != data2 || replies1 != replies2) std::abort();

    // A data 255 comes only from IAC IAC.
    size_t iacIn = 0, iacOut = 0;
    for (unsigned char c : all) iacIn += c == 255;
    for (unsigned char c : data1) iacOut += c == 255;
    if (iacOut * 2 > iacIn) std::abort();

    // Answers: whole three-byte commands; an option the door does not
    // have is refused once however often it is asked for.
    if (replies1.size() % 3 != 0) std::abort();
    std::set<std::pair<unsigned char, unsigned char>> refused;
    for (size_t at = 0; at < replies1.size(); at += 3) {
        const auto iac = static_cast<unsigned char>(replies1[at]);
        const auto verb = static_cast<unsigned char>(replies1[at + 1]);
        const auto option = static_cast<unsigned char>(replies1[at + 2]);
        if (iac != TelnetCodec::IAC || verb < TelnetCodec::WILL || verb > TelnetCodec::DONT)
            std::abort();
        const bool known = option == TelnetCodec::OptBinary || option == TelnetCodec::OptEcho ||
                           option == TelnetCodec::OptSga;
        if (!known && !refused.insert({verb, option}).second) std::abort();
    }
    // Every answer answers a request of the caller's: the door never
    // starts one of its own past the opening offers.
    size_t requests = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (static_cast<unsigned char>(all[i]) == TelnetCodec::IAC) {
            const auto verb = static_cast<unsigned char>(all[i + 1]);
            const bool negotiation = verb >= TelnetCodec::WILL && verb <= TelnetCodec::DONT;
            requests += negotiation;
            i += negotiation ? 2 : 1;  // past the verb and its option
        }
    if (replies1.size() / 3 > requests) std::abort();

    // The door's bytes reach a fresh peer as they were, CR LF read as CR.
    std::string wire1, wire2;
    TelnetCodec out1, out2;
    out1.Encode(all, wire1);
    for (size_t at = 0; at < all.size(); at += step) out2.Encode(all.substr(at, step), wire2);
    if (wire1 != wire2) std::abort();
    TelnetCodec peer;
    std::string back, answers;
    peer.Decode(wire1, back, answers);
    std::string expected;
    for (size_t i = 0; i < all.size(); ++i) {
        expected += all[i];
        if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
    }
    if (back != expected || !answers.empty()) std::abort();
    return 0;
}
