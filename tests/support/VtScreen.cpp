#include "support/VtScreen.h"

#include <vterm.h>

namespace {

// Unicode of the CP437 codes 128-255 (the public code page table).
constexpr char32_t HIGH_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Unicode of the CP437 codes 0-31 as the PC shows them in text.
constexpr char32_t LOW_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t HOUSE = 0x2302;  // code 127

// The bytes a CP437 terminal acts on instead of showing.
bool IsControl(unsigned char c) {
    return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 0x1b;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ANSI colour digit to PC colour number.
int PcOfAnsi(int ansi) {
    static constexpr int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return pc[ansi & 7];
}

}  // namespace

VtScreen::VtScreen(int rows, int columns, Setup setup)
    : rows_(rows), columns_(columns), setup_(setup), vt_(vterm_new(rows, columns)) {
    // The CP437 character set reaches libvterm as UTF-8 too (see the header).
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    VTermState* state = vterm_obtain_state(vt_);
    vterm_state_set_bold_highbright(state, setup.boldBright ? 1 : 0);
    if (setup.lightBackground) {
        VTermColor fg, bg;
        vterm_color_rgb(&fg, 0, 0, 0);
        vterm_color_rgb(&bg, 255, 255, 255);
        vterm_state_set_default_colors(state, &fg, &bg);
    }
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &VtScreen::Output, this);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::Output(const char* bytes, size_t length, void* self) {
    auto* me = static_cast<VtScreen*>(self);
    if (me->reply_) me->reply_(std::string(bytes, length));
}

void VtScreen::Feed(std::string_view bytes) {
    std::string in = pending_;
    in.append(bytes);
    pending_.clear();
    // Keep an escape sequence that may still be cut off for the next feed.
    size_t keep = in.size();
    if (!in.empty() && in.back() == '\x1b')
        keep = in.size() - 1;
    else if (in.size() >= 2 && in[in.size() - 2] == '\x1b' && in.back() == '[')
        keep = in.size() - 2;
    else if (in.size() >= 3 && in.compare(in.size() - 3, 3, "\x1b[2") == 0)
        keep = in.size() - 3;
    pending_ = in.substr(keep);
    in.resize(keep);

    std::string utf8;
    utf8.reserve(in.size());
    auto flush = [&] {
        if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
        utf8.clear();
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = in[i];
        if (c == 0x1b && i + 2 < in.size() && in[i + 1] == '[' && (in[i + 2] == 's' || in[i + 2] == 'u')) {
            flush();
            if (in[i + 2] == 's') {
                savedRow_ = CursorRow();
                savedColumn_ = CursorColumn();
            } else {
                utf8 = "\x1b[" + std::to_string(savedRow_) + ";" + std::to_string(savedColumn_) + "H";
                flush();
            }
            i += 2;
            continue;
        }
        if (setup_.clearHomes && c == 0x1b && in.compare(i, 4, "\x1b[2J") == 0) {
            utf8 += "\x1b[2J\x1b[H";
            i += 3;
            continue;
        }
        if (setup_.utf8) {
            utf8 += static_cast<char>(c);
            continue;
        }
        // CP437: glyphs in text, bytes as they are inside ESC [ ... final.
        if (inSequence_) {
            utf8 += static_cast<char>(c);
            if (c >= 0x40 && c <= 0x7E) inSequence_ = false;
            continue;
        }
        if (c == 0x1b && i + 1 < in.size() && in[i + 1] == '[') {
            utf8 += "\x1b[";
            ++i;
            inSequence_ = true;
        } else if (IsControl(c) || (c >= 0x20 && c < 0x7F)) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x20) {
            AppendUtf8(utf8, LOW_GLYPHS[c]);
        } else if (c == 0x7F) {
            AppendUtf8(utf8, HOUSE);
        } else {
            AppendUtf8(utf8, HIGH_HALF[c - 0x80]);
        }
    }
    flush();
}

uint8_t VtScreen::Char(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return ' ';
    const uint32_t c = cell.chars[0];
    if (c == 0) return ' ';
    if (c < 0x80) return static_cast<uint8_t>(c);
    if (c == HOUSE) return 0x7F;
    for (int i = 1; i < 32; ++i)
        if (LOW_GLYPHS[i] == c) return static_cast<uint8_t>(i);
    for (int i = 0; i < 128; ++i)
        if (HIGH_HALF[i] == c) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

std::string VtScreen::RowText(int row) const {
    std::string text;
    for (int col = 1; col <= columns_; ++col) text += static_cast<char>(Char(row, col));
    return text;
}

std::string VtScreen::TrimmedRow(int row) const {
    std::string text = RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int VtScreen::Fore(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return 7;
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
        return PcOfAnsi(cell.fg.indexed.idx) | (cell.fg.indexed.idx >= 8 ? 8 : 0);
    return 7;
}

int VtScreen::Back(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
        return PcOfAnsi(cell.bg.indexed.idx);
    return 0;
}

bool VtScreen::Bold(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return false;
    return cell.attrs.bold != 0;
}

bool VtScreen::DefaultBack(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return true;
    return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

bool VtScreen::Blink(int row, int column) const {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return false;
    return cell.attrs.blink != 0;
}

uint8_t VtScreen::Attribute(int row, int column) const {
    return static_cast<uint8_t>(Fore(row, column) | Back(row, column) << 4 |
                                (Blink(row, column) ? 0x80 : 0));
}

int VtScreen::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtScreen::CursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}
