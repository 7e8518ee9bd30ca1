// How one typed answer becomes a configuration line: blanks around it are
// dropped, quotes that enclose the whole answer are dropped (any inside it
// stay), and a comma outside quotes is refused so the sysop types it again.
#pragma once
#include <optional>
#include <string>

namespace installer {
// Empty optional: refuse with "Redo from start".
std::optional<std::string> ParseAnswer(const std::string& typed);
}
