#include "zudezu/charset.h"

#include <cctype>

#include "dropfile/CallerRecord.h"
#include "platform/Platform.h"
#include "zudezu/DoorState.h"
#include "zudezu/commandline.h"

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

CharsetChoice ConfiguredCharset() {
    const bool utf8 = commandline::HasWord(Door.CommandLine, "/UTF8");
    const bool cp437 = commandline::HasWord(Door.CommandLine, "/CP437");
    // Both given: the plain bytes garble nothing that the host converts.
    if (cp437) return CharsetChoice::Cp437;
    if (utf8) return CharsetChoice::Utf8;

    const std::string setting = Sys().system ? Sys().system->Getenv("RERUDIRAR_CHARSET") : "";
    if (SameLetters(setting, "cp437")) return CharsetChoice::Cp437;
    if (SameLetters(setting, "utf8")) return CharsetChoice::Utf8;
    // "auto", or a value the door does not know: the drop file, then the probe.

    if (Caller.DropFileCharset == 1) return CharsetChoice::Cp437;
    if (Caller.DropFileCharset == 2) return CharsetChoice::Utf8;
    return CharsetChoice::Auto;
}
