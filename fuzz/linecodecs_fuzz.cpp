// The caller line's stages on arbitrary bytes (screen files on the way out,
// the caller's bytes on the way in), whole and in pieces, so sequences and
// characters are cut at every place. Cutting must change nothing, and input
// decoded to CP437 must never hold a control the caller did not send. The
// encoder, taking the bytes as the door's own, gives the same bytes cut or
// whole, waits and screen-file bytes among them; in its literal form it is
// the PC filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/pcansifilter.h"
#include "line/utf8codec.h"
#include "line/wireencoder.h"

namespace {

template <typename F>
std::string Run(std::string_view all, size_t step, F stage) {
    std::string out;
    for (size_t at = 0; at < all.size(); at += step) stage(all.substr(at, step), out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t step = size > 0 ? data[0] % 7 + 1 : 1;
    for (bool bright : {false, true}) {
        PcAnsiFilter whole, pieces;
        whole.SendBrightColours(bright);
        pieces.SendBrightColours(bright);
        const std::string a = Run(all, all.size() + 1, [&](std::string_view s, std::string& o) { whole.Encode(s, o); });
        const std::string b = Run(all, step, [&](std::string_view s, std::string& o) { pieces.Encode(s, o); });
        if (a != b) std::abort();
    }
    for (bool bright : {false, true}) {
        WireEncoder whole, pieces, literal;
        PcAnsiFilter filter;
        for (WireEncoder* e : {&whole, &pieces, &literal}) e->SendBrightColours(bright);
        filter.SendBrightColours(bright);
        literal.SetLiteral(true);
        std::string a = Run(all, all.size() + 1, [&](std::string_view s, std::string& o) { whole.Encode(s, o); });
        std::string b = Run(all, step, [&](std::string_view s, std::string& o) { pieces.Encode(s, o); });
        whole.Settle(a);
        pieces.Settle(b);
        whole.EncodeAsIs(all.substr(0, 16), a);
        pieces.EncodeAsIs(all.substr(0, 16), b);
        whole.Finish(a);
        pieces.Finish(b);
        if (a != b) std::abort();
        const std::string plain = Run(all, step, [&](std::string_view s, std::string& o) { literal.Encode(s, o); });
        if (plain != Run(all, all.size() + 1, [&](std::string_view s, std::string& o) { filter.Encode(s, o); }))
            std::abort();
    }
    Utf8Codec e1, e2, d1, d2;
    const std::string encoded = Run(all, all.size() + 1, [&](std::string_view s, std::string& o) { e1.Encode(s, o); });
    if (encoded != Run(all, step, [&](std::string_view s, std::string& o) { e2.Encode(s, o); })) std::abort();
    const std::string decoded = Run(all, all.size() + 1, [&](std::string_view s, std::string& o) { d1.Decode(s, o); });
    if (decoded != Run(all, step, [&](std::string_view s, std::string& o) { d2.Decode(s, o); })) std::abort();
    // Every control in the decoded input was a control byte of the input.
    size_t controlsIn = 0, controlsOut = 0;
    for (unsigned char c : all) controlsIn += c < 0x20 || c == 0x7F;
    for (unsigned char c : decoded) controlsOut += c < 0x20 || c == 0x7F;
    if (controlsOut > controlsIn) std::abort();
    return 0;
}
