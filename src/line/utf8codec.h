// The caller's line in UTF-8: the door's CP437 bytes go out as the Unicode
// characters the PC shows for them, and UTF-8 from the caller comes in as
// CP437. Controls and escape sequences pass as they are, so only text is
// converted and a byte the PC shows as a glyph never reaches the terminal
// as a control. State is kept across calls: a sequence or a character may
// be cut by a write or a read.
#pragma once
#include <string>
#include <string_view>

class Utf8Codec {
public:
    void Reset();
    // CP437 text with escape sequences to UTF-8, appended to out.
    void Encode(std::string_view in, std::string& out);
    // UTF-8 to CP437, appended to out. A character the PC has no code for,
    // or whose code is a control, is dropped, as are malformed bytes.
    void Decode(std::string_view in, std::string& out);

    // The controls that stay controls in text; every other code below 32
    // (and 127) is a glyph.
    static bool IsControl(unsigned char c);

private:
    enum class Out { Text, Escape, Csi };
    Out out_ = Out::Text;
    char32_t partial_ = 0;  // a character being read
    int needed_ = 0;        // continuation bytes still to come
    char32_t least_ = 0;    // smallest value its length may carry
};
