/*
 * Makes CP437 text fit for a terminal, byte by byte, with one shared test for what counts as a
 * control.
 */
#include "brimwatch/text.h"

#include <langinfo.h>

#include <cstring>

#include "os/cp437.h"

namespace brimwatch {

namespace {

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

}  // namespace

std::string Printable(std::string_view cp437) {
    std::string out(cp437);
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

std::string ForTerminal(std::string_view cp437, bool utf8) {
    std::string out;
    // The PC's glyphs take at most three bytes each in UTF-8, so the string need not grow.
    out.reserve(cp437.size() * (utf8 ? 3 : 1));
    for (const char byte : cp437) {
        const auto c = static_cast<unsigned char>(byte);
        if (IsControl(c))
            out += '?';
        else if (c < 128)
            out += static_cast<char>(c);
        else if (utf8)
            AppendUtf8(out, Cp437ToUnicode(c));
        else
            out += Cp437Ascii(c);
    }
    return out;
}

// This asks the locale in force, so setlocale must have run first.
bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace brimwatch
