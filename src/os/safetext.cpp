#include "os/safetext.h"

#include <algorithm>
#include <iterator>

#include "os/cp437.h"

namespace safetext {

namespace {

struct Range {
    char32_t first, last;
};

// Unicode's format characters (general category Cf): invisible, yet they
// reorder, join or hide the text around them.
constexpr Range FormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool Dropped(char32_t ch) {
    if (ch >= 0x80 && ch <= 0x9F) return true;
    return std::any_of(std::begin(FormatCharacters), std::end(FormatCharacters),
                       [ch](const Range& r) { return ch >= r.first && ch <= r.last; });
}

// The character whose UTF-8 form starts at text[at], and that form's
// length; nothing when the bytes there are no UTF-8 form of a character.
std::optional<char32_t> NextCharacter(const std::string& text, size_t at, size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t extra = lead < 0x80            ? 0
                         : (lead >> 5) == 0x6   ? 1
                         : (lead >> 4) == 0xE   ? 2
                         : (lead >> 3) == 0x1E  ? 3
                                                : 4;  // a continuation byte, or 0xF8-0xFF
    if (extra > 3 || text.size() - at <= extra) return std::nullopt;
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (next & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ch < least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    length = extra + 1;
    return ch;
}

}  // namespace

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

std::optional<std::string> Cp437FromUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const std::optional<char32_t> ch = NextCharacter(text, at, length);
        if (!ch) return std::nullopt;
        if (Dropped(*ch)) continue;
        const int code = Cp437FromUnicode(*ch);
        // A glyph whose PC code is a control (U+263A is code 1) would act as one.
        out += code < 0x20 || code == 0x7F ? '?' : static_cast<char>(code);
    }
    return out;
}

std::string Cp437Name(const std::string& text) {
    // Pure ASCII reads the same either way; CP437 text is seldom UTF-8.
    const bool beyondAscii = std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!beyondAscii) return text;
    std::optional<std::string> decoded = Cp437FromUtf8(text);
    return decoded ? *decoded : text;
}

}  // namespace safetext
