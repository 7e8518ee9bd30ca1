#include "league/names.h"

#include "os/safetext.h"

namespace league {

std::string CleanName(const std::string& name) {
    return safetext::ListName(safetext::Cp437Name(name));
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace league
