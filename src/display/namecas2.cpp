// NAMECAS2: proper casing of names for the bulletins.
#include "display/namecas2.h"

#include <algorithm>
#include <cctype>

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

void ProperCase(std::string& Text) {
    bool inWord = false;
    for (char& c : Text) {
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
