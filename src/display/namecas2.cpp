// NAMECAS2: proper casing of names for the bulletins.
#include "display/namecas2.h"

#include <algorithm>
#include <cctype>

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The PC's accented letters (Ç ü é ... ñ Ñ, and ß): inside a name such as
// "Müller" they go on the word, not start a new one; their case stays.
bool IsPcLetter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x80 && b <= 0x9A) || (b >= 0xA0 && b <= 0xA5) || b == 0xE1;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

void ProperCase(std::string& Text) {
    bool inWord = false;
    for (char& c : Text) {
        if (IsPcLetter(c)) {
            inWord = true;
            continue;
        }
        if (!IsLetter(c)) {
            inWord = false;
            continue;
        }
        c = static_cast<char>(inWord ? std::tolower(static_cast<unsigned char>(c))
                                     : std::toupper(static_cast<unsigned char>(c)));
        inWord = true;
    }
}

void NameCase(std::string& Name) {
    ProperCase(Name);
    // Roman numerals after a full name: "John Smith III", but not "Henry Iv".
    const bool numeral = EndsWith(Name, " Ii") || EndsWith(Name, " Iii") || EndsWith(Name, " Iv");
    if (!numeral || std::count(Name.begin(), Name.end(), ' ') < 2) return;
    for (size_t i = Name.rfind(' ') + 1; i < Name.size(); ++i)
        Name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(Name[i])));
}
