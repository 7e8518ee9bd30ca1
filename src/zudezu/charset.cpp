#include "zudezu/charset.h"

#include "dropfile/callerrecord.h"
#include "dropfile/textrules.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/commandline.h"

CharsetChoice ConfiguredCharset() {
    const bool utf8 = commandline::HasWord(Door.CommandLine, "/UTF8");
    const bool cp437 = commandline::HasWord(Door.CommandLine, "/CP437");
    // Both given: the plain bytes garble nothing that the host converts.
    if (cp437) return CharsetChoice::Cp437;
    if (utf8) return CharsetChoice::Utf8;

    const std::string setting = Sys().system ? Sys().system->Getenv("RERUDIRAR_CHARSET") : "";
    if (dropfile::SameLetters(setting, "cp437")) return CharsetChoice::Cp437;
    if (dropfile::SameLetters(setting, "utf8")) return CharsetChoice::Utf8;
    // "auto", or a value the door does not know: the drop file, then the probe.

    if (Caller.DropFileCharset == 1) return CharsetChoice::Cp437;
    if (Caller.DropFileCharset == 2) return CharsetChoice::Utf8;
    return CharsetChoice::Auto;
}
