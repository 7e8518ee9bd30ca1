#include "os/numberrule.h"

#include <cctype>
#include <cstdlib>

double RoundHalfEven(double value) {
    // Below 2^52 adding 2^52 leaves no bits for a fraction, so the sum is
    // rounded to an integer by the processor's own rule: to nearest, halves
    // to even. From 2^52 on every double is whole (and NaN and the
    // infinities come back as they are).
    constexpr double Whole = 4503599627370496.0;  // 2^52
    if (!(value < Whole && value > -Whole)) return value;
    // volatile: the sum must really be rounded, never folded away.
    volatile double sum = (value < 0 ? -value : value) + Whole;
    const double rounded = sum - Whole;
    return value < 0 || (value == 0 && 1 / value < 0) ? -rounded : rounded;
}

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
    return RoundHalfEven(std::strtod(number.c_str(), nullptr));
}
