#include "platform/SafeText.h"

namespace safetext {

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

std::string Name(const std::string& text, size_t maxLength) {
    std::string out = Printable(text);
    if (out.size() > maxLength) out.resize(maxLength);
    return out;
}

std::string ListName(const std::string& text) {
    std::string out = Printable(text);
    for (char& c : out)
        if (c == ',') c = ' ';
    return out;
}

}  // namespace safetext
