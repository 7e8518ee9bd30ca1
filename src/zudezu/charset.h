// Which character set the caller's terminal takes, as far as the sysop and
// the BBS say; the terminal is asked only when neither does.
#pragma once
#include <string>
#include <string_view>

enum class CharsetChoice { Auto, Cp437, Utf8 };

// In order: a command-line word "/UTF8" or "/CP437"; the setting
// RERUDIRAR_CHARSET (cp437, utf8 or auto); the drop file's word; else Auto.
// The sysop comes first: a host that converts the door's CP437 itself must
// not get UTF-8 to convert again.
CharsetChoice ConfiguredCharset();

