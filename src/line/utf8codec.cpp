#include "line/utf8codec.h"

#include "os/cp437.h"

namespace {

constexpr unsigned char ESC = 0x1B;
// The PC's code 255 is the no-break space; the sysop's screen shows it blank.
constexpr char32_t NoBreakSpace = 0x00A0;

char32_t UnicodeOf(unsigned char code) {
    return code == 0xFF ? NoBreakSpace : Cp437ToUnicode(code);
}

int CodeOf(char32_t ch) { return ch == NoBreakSpace ? 0xFF : Cp437FromUnicode(ch); }

}  // namespace

bool Utf8Codec::IsControl(unsigned char c) {
    switch (c) {
    case 0x00:  // the NUL after each line of a screen file
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D: case ESC:
        return true;
    default:
        return false;
    }
}

void Utf8Codec::Reset() {
    out_ = Out::Text;
    partial_ = 0;
    needed_ = 0;
    least_ = 0;
}

void Utf8Codec::Encode(std::string_view in, std::string& out) {
    out.reserve(out.size() + in.size());
    // Bytes that go out as they are: a run of them is copied at once.
    auto asIs = [](unsigned char c) { return c != ESC && (IsControl(c) || (c >= 0x20 && c < 0x7F)); };
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (out_ == Out::Escape) {
            if (c == '[') {
                out_ = Out::Csi;
                out += '[';
                continue;
            }
            if (c >= 0x20 && c <= 0x7E) {  // a two-byte sequence, as ESC 7
                out_ = Out::Text;
                out += static_cast<char>(c);
                continue;
            }
            out_ = Out::Text;  // not a sequence: the byte is text or a control
        } else if (out_ == Out::Csi) {
            if (c >= 0x20 && c <= 0x3F) {
                // The parameters as one run.
                size_t end = i + 1;
                while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x3F) ++end;
                out.append(in.substr(i, end - i));
                i = end - 1;
                continue;
            }
            if (c >= 0x40 && c <= 0x7E) {
                out += static_cast<char>(c);
                out_ = Out::Text;
                continue;
            }
            out_ = Out::Text;
        }
        if (c == ESC) {
            out_ = Out::Escape;
            out += static_cast<char>(c);
        } else if (asIs(c)) {
            size_t end = i + 1;
            while (end < in.size() && asIs(static_cast<unsigned char>(in[end]))) ++end;
            out.append(in.substr(i, end - i));
            i = end - 1;
        } else {
            AppendUtf8(out, UnicodeOf(c));
        }
    }
}

void Utf8Codec::Decode(std::string_view in, std::string& out) {
    for (const char byte : in) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (needed_ > 0 && (c & 0xC0) == 0x80) {
            partial_ = partial_ << 6 | (c & 0x3F);
            if (--needed_ == 0) {
                const int code = partial_ >= least_ ? CodeOf(partial_) : -1;
                // A glyph whose code is a control (the note for CR, the
                // house for DEL) must not act as that key.
                if (code >= 0x80) out += static_cast<char>(code);
            }
            continue;
        }
        needed_ = 0;  // a character cut short is dropped
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xC2 && c <= 0xDF) {
            partial_ = c & 0x1F;
            needed_ = 1;
            least_ = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            partial_ = c & 0x0F;
            needed_ = 2;
            least_ = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            partial_ = c & 0x07;
            needed_ = 3;
            least_ = 0x10000;
        }
        // Other bytes are no UTF-8 and are dropped.
    }
}
