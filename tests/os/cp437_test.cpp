// The CP437 table the mirror shows glyphs with and the keys decode through.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "os/cp437.h"

namespace {

TEST(Cp437, KnownGlyphs) {
    struct {
        uint8_t code;
        char32_t ch;
    } known[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U' '},
    };
    for (auto k : known) EXPECT_EQ(Cp437ToUnicode(k.code), k.ch) << "code " << int(k.code);
}

// A slip in the hand-typed table shows up as two codes sharing a glyph.
TEST(Cp437, EveryCodeRoundTrips) {
    for (int c = 1; c < 255; ++c)
        EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << "code " << c;
    EXPECT_EQ(Cp437FromUnicode(U'\u00A0'), 255);
    EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign came after the PC
}

// A glyph two columns wide, or none, would shift the rest of the row.
TEST(Cp437, EveryGlyphIsOneColumnWide) {
    std::string old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(c)))), 1) << "code " << c;
    std::setlocale(LC_CTYPE, old.c_str());
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int c = 0; c < 256; ++c) {
        char a = Cp437Ascii(static_cast<uint8_t>(c));
        EXPECT_TRUE(a >= 32 && a < 127) << "code " << c;
    }
    EXPECT_EQ(Cp437Ascii(0x82), 'e');
    EXPECT_EQ(Cp437Ascii(0x9A), 'U');
    EXPECT_EQ(Cp437Ascii(0xCD), '=');
}

TEST(Cp437, BoxArms) {
    EXPECT_EQ(Cp437BoxArms(0xB3), BoxUp | BoxDown);
    EXPECT_EQ(Cp437BoxArms(0xC9), BoxDown | BoxRight);
    EXPECT_EQ(Cp437BoxArms(0xBC), BoxUp | BoxLeft);
    EXPECT_EQ(Cp437BoxArms(0xCA), BoxUp | BoxLeft | BoxRight);
    EXPECT_EQ(Cp437BoxArms(0xD8), BoxUp | BoxDown | BoxLeft | BoxRight);
    EXPECT_EQ(Cp437BoxArms(0xDA), BoxDown | BoxRight);
    EXPECT_EQ(Cp437BoxArms(0xDB), 0);
    EXPECT_EQ(Cp437BoxArms('+'), 0);
}

}  // namespace
