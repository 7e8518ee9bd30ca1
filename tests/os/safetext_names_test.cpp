// Names from hosts in the door's character set: UTF-8 decoded into CP437
// with nothing invisible or controlling left, anything else kept as CP437.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "os/safetext.h"

namespace {

// Bytes as \xNN where they are not printable ASCII, for failure messages.
std::string Shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

struct NameCase {
    const char* what;
    std::string written;  // as the host wrote it
    std::string cp437;    // as the door holds it
};

TEST(Cp437Name, Utf8IsDecodedAndEverythingElseIsCp437) {
    const NameCase cases[] = {
        {"plain ASCII", "John Smith", "John Smith"},
        {"CP437 letters 0x81 and 0x9A", "M\x81ller \x9A", "M\x81ller \x9A"},
        {"CP437 bytes 0x9B and 0x9D are letters too", "\x9B" "2J\x9D", "\x9B" "2J\x9D"},
        {"UTF-8 u umlaut", "M\xC3\xBCller", "M\x81ller"},
        {"UTF-8 capital U umlaut", "\xC3\x9C" "ber", "\x9A" "ber"},
        {"C1 controls, RLO and ZWSP dropped",
         "Eve\xC2\x9B" "2J\xC2\x9D\xE2\x80\xAE\xE2\x80\x8BPWN", "Eve2JPWN"},
        {"C1 ends U+0080 and U+009F dropped", "a\xC2\x80" "b\xC2\x9F" "c", "abc"},
        {"byte-order mark, word joiner, LRI dropped",
         "\xEF\xBB\xBF" "An\xE2\x81\xA0na\xE2\x81\xA6", "Anna"},
        {"a tag character dropped", "Bo\xF3\xA0\x80\x81", "Bo"},
        {"no CP437 form: a stand-in", "Zo\xC3\xAB \xE7\x8E\x8B \xF0\x9F\x98\x80", "Zo\x89 ? ?"},
        {"a glyph whose code is a control: a stand-in", "\xE2\x98\xBA" "Al", "?Al"},
        {"a control in a UTF-8 name: a stand-in", "M\xC3\xBC\x1B[2J\x7F", "M\x81?[2J?"},
        {"no-break space is code 255", "a\xC2\xA0" "b", "a\xFF" "b"},
        {"invalid byte after valid UTF-8: all CP437", "M\xC3\xBCller\xFF", "M\xC3\xBCller\xFF"},
        {"cut sequence at the end", "Ren\xC3", "Ren\xC3"},
        {"overlong slash", "a\xC0\xAF", "a\xC0\xAF"},
        {"encoded surrogate", "x\xED\xA0\x80", "x\xED\xA0\x80"},
        {"past U+10FFFF", "x\xF4\x90\x80\x80", "x\xF4\x90\x80\x80"},
        {"lone continuation byte", "x\xBCy", "x\xBCy"},
        {"empty", "", ""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(Shown(safetext::Cp437Name(c.written)), Shown(c.cp437)) << c.what;
}

// The decoding alone (BBSDEV.DRP's, which refuses what is not UTF-8): its
// result never holds a control, whatever the text.
TEST(Cp437FromUtf8, RefusesWhatIsNotUtf8AndLeavesNoControl) {
    EXPECT_EQ(safetext::Cp437FromUtf8("Tab\there"), std::optional<std::string>("Tab?here"));
    EXPECT_EQ(safetext::Cp437FromUtf8("N\xC3\xA9ko"), std::optional<std::string>("N\x82ko"));
    for (const char* bad : {"\xC3(", "\xC3", "\xE2\x80", "\xF8\x88\x80\x80\x80", "\xC1\x81",
                            "\xE0\x80\xAF", "\xED\xBF\xBF", "\xFF"})
        EXPECT_EQ(safetext::Cp437FromUtf8(bad), std::nullopt) << Shown(bad);

    std::string every;  // every character up to U+FFFF that is not a surrogate
    for (char32_t ch = 1; ch < 0x10000; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        if (ch < 0x80) {
            every += static_cast<char>(ch);
        } else if (ch < 0x800) {
            every += static_cast<char>(0xC0 | (ch >> 6));
            every += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            every += static_cast<char>(0xE0 | (ch >> 12));
            every += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            every += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    std::optional<std::string> out = safetext::Cp437FromUtf8(every);
    ASSERT_TRUE(out.has_value());
    for (unsigned char c : *out) ASSERT_FALSE(c < 0x20 || c == 0x7F) << static_cast<int>(c);
    // Every upper code of the PC comes from its own character: no CP437
    // letter is out of reach.
    for (int code = 0x80; code < 0x100; ++code)
        EXPECT_NE(out->find(static_cast<char>(code)), std::string::npos) << code;
}

}  // namespace
