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
    if (!t.empty() && t[0] == '"') {
        size_t close = t.find('"', 1);
        if (close == std::string::npos) return t.substr(1);  // runs to the line end
        // Anything but blanks after the closing quote is a second item.
        if (!Trim(t.substr(close + 1)).empty()) return std::nullopt;
        return t.substr(1, close - 1);
    }
    if (t.find(',') != std::string::npos) return std::nullopt;
    // The file has no quoting, so a stray quote cannot be kept.
    std::string out;
    for (char c : t)
        if (c != '"') out += c;
    return out;
}

}  // namespace installer
