#include "os/numberrule.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

double LeadingNumberOf(const std::string& text) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // strtod on the matched stretch only: no exponents, hex or "inf".
    std::string number = text.substr(start, i - start);
    return std::nearbyint(std::strtod(number.c_str(), nullptr));  // halves to even
}
