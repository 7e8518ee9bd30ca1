// Texts that came from outside the door (a caller's name from the drop file,
// a path, a name read back from the top ten) made safe to show or to store:
// no control character survives to move a cursor, clear a screen, set a
// window title or end a line or item in one of the door's files.
#pragma once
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

}  // namespace safetext
