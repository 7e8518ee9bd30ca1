#include "installer/answer.h"

namespace installer {

namespace {
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

std::optional<std::string> ParseAnswer(const std::string& typed) {
    std::string t = Trim(typed);
    // Quotes around the whole answer are the sysop's way to type a comma;
    // they go, and everything between them stays, inner quotes included.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    // An opening quote that never closes runs to the end of the line.
    if (!t.empty() && t.front() == '"' && t.find('"', 1) == std::string::npos)
        return t.substr(1);
    // Any other quotes are part of the answer; a comma outside them would
    // split it into two items.
    bool quoted = false;
    for (char c : t) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) return std::nullopt;
    }
    return t;
}

}  // namespace installer
