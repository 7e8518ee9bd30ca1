// Texts that came from outside the door (a caller's name from the drop file,
// a path, a name read back from the top ten) made safe to show or to store:
// no control character survives to move a cursor, clear a screen, set a
// window title or end a line or item in one of the door's files; and names
// in the door's character set, CP437, whatever character set the host
// wrote them in.
#pragma once
#include <optional>
#include <string>

namespace safetext {

// Every C0 control (0-31) and DEL becomes a blank; printable CP437 stays.
std::string Printable(const std::string& text);

// The name as the door shows it and stores it: Printable, and at most
// `maxLength` characters when a limit is given.
std::string Name(const std::string& text, size_t maxLength = std::string::npos);

// A name as an item of a comma-separated list (the top ten, the league's
// files): Printable, and every comma a blank, so it can end no item.
std::string ListName(const std::string& text);

// UTF-8 text in CP437; nothing when the text is not UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a code past
// U+10FFFF). The C1 controls U+0080-U+009F and Unicode's format characters
// (bidirectional controls, zero widths, the byte-order mark, tags) are
// dropped; a character without a CP437 code, or whose code is a control,
// becomes '?'. The result holds no control.
std::optional<std::string> Cp437FromUtf8(const std::string& text);

// A name from a host in CP437: a text that is UTF-8 and holds a character
// beyond ASCII is decoded (Cp437FromUtf8); any other text is already CP437
// and comes back as it is, bytes 0x80-0x9F included (letters there).
std::string Cp437Name(const std::string& text);

}  // namespace safetext
