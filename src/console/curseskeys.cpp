#include "console/curseskeys.h"

#include <cctype>
#include <string>
#include <utility>

#include "os/cp437.h"
#include "console/curseslibrary.h"

namespace {

constexpr int Esc = 27;

// PC scan codes of Alt with a letter, a-z.
constexpr int AltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// PC code for a character typed on the terminal.
int PcCodeOfCharacter(wint_t ch) {
    if (ch == '\r' || ch == '\n') return 13;
    if (ch == 127 || ch == 8) return 8;
    if (ch < 128) return static_cast<int>(ch);
    int code = Cp437FromUnicode(static_cast<char32_t>(ch));
    return code > 0 ? code : 0;
}

// What follows an Esc at once, when it is the rest of a cursor position
// report ("[" row ";" column "R"): the answer to the terminal probe at start
// that came too late to be waited for, which is no key. Anything else is put
// back as it came.
bool TakeLatePositionReport(const CursesLibrary& c, WINDOW* screen) {
    std::wstring taken;
    enum { Bracket, Row, Column } part = Bracket;
    int rowDigits = 0, columnDigits = 0;
    bool complete = false;
    while (!complete && taken.size() < 16) {
        wint_t ch = 0;
        const int kind = c.wget_wch(screen, &ch);
        if (kind != OK) {
            if (kind == KEY_CODE_YES) c.ungetch(static_cast<int>(ch));
            break;
        }
        taken += static_cast<wchar_t>(ch);
        if (part == Bracket && ch == '[')
            part = Row;
        else if (part != Bracket && ch >= '0' && ch <= '9')
            ++(part == Row ? rowDigits : columnDigits);
        else if (part == Row && ch == ';' && rowDigits > 0)
            part = Column;
        else if (part == Column && ch == 'R' && columnDigits > 0)
            complete = true;
        else
            break;
    }
    if (complete) return true;
    // Put back last first: the queue gives back the latest first.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) c.unget_wch(*it);
    return false;
}

}  // namespace

int PcCodeOfCursesKey(int key) {
    if (key >= KEY_F(1) && key <= KEY_F(10)) return (0x3B + key - KEY_F(1)) << 8;
    switch (key) {
    case KEY_UP: return 0x4800;
    case KEY_DOWN: return 0x5000;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_HOME: return 0x4700;
    case KEY_END: return 0x4F00;
    case KEY_PPAGE: return 0x4900;
    case KEY_NPAGE: return 0x5100;
    case KEY_IC: return 0x5200;
    case KEY_DC: return 0x5300;
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    case KEY_BACKSPACE: return 8;
    case KEY_ENTER: return 13;
    default: return 0;
    }
}

int PcCodeOfAlt(int ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return AltScan[ch - 'a'] << 8;
    return 0;
}

CursesKeys::CursesKeys(struct screen* screen, int fd, std::function<void()> onResize)
    : screen_(screen), fd_(fd), onResize_(std::move(onResize)) {}

int CursesKeys::ReadKey() {
    const CursesLibrary& c = Curses();
    c.set_term(screen_);
    WINDOW* screen = *c.standardScreen;
    // Keys the PC has no code for are skipped here rather than reported as
    // "nothing waiting", which would leave the keys behind them unread.
    for (;;) {
        wint_t ch = 0;
        int kind = c.wget_wch(screen, &ch);
        if (kind == ERR) return 0;
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                if (onResize_) onResize_();
                continue;
            }
            if (int code = PcCodeOfCursesKey(static_cast<int>(ch))) return code;
            continue;
        }
        if (ch == Esc) {
            // ncurses has already waited ESCDELAY for a known sequence; what
            // follows at once is the key that Alt was held with.
            if (TakeLatePositionReport(c, screen)) continue;
            wint_t next = 0;
            int nextKind = c.wget_wch(screen, &next);
            if (nextKind == ERR) return Esc;
            if (nextKind == OK) {
                if (int code = PcCodeOfAlt(static_cast<int>(next))) return code;
                c.unget_wch(static_cast<wchar_t>(next));
            } else {
                c.ungetch(static_cast<int>(next));  // a function key: Esc, then it
            }
            return Esc;
        }
        if (int code = PcCodeOfCharacter(ch)) return code;
    }
}
