// Text from a door (a caller's name, a reason for closing) on the watcher's
// own terminal. The door cleans what it sends, but a frame is outside input
// all the same: no byte of one reaches the terminal as a control.
#pragma once
#include <string>
#include <string_view>

namespace brimwatch {

// The CP437 text with every control (0-31, DEL) made a '?'; one byte per
// column still, so it can be padded by its size.
std::string Printable(std::string_view cp437);

// CP437 text as this terminal shows it: UTF-8 through the PC's glyph table
// when `utf8`, ASCII stand-ins otherwise; a control is a '?' either way.
std::string ForTerminal(std::string_view cp437, bool utf8);

// The locale's character set is UTF-8 (the locale taken from the
// environment at start-up).
bool LocaleIsUtf8();

}  // namespace brimwatch
