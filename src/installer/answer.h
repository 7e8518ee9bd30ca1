// How one typed answer becomes a configuration line: blanks around it are
// dropped, a quoted answer is taken without its quotes, and a comma outside
// quotes is refused so the sysop types it again.
#pragma once
#include <optional>
#include <string>

namespace installer {
// Empty optional: refuse with "Redo from start".
std::optional<std::string> ParseAnswer(const std::string& typed);
}
