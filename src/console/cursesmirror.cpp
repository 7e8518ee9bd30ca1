/*
 * Draws the model's cells on a curses screen, translating each PC character and attribute to what
 * the terminal can show. The constructor settles which characters can be drawn as Unicode and how
 * many colours there are; Draw then compares a copy of the cells with those last shown and passes
 * the changed ones to DrawCell. Suspend and Resume bracket the time the terminal belongs to the
 * shell, when Draw does nothing. The curses calls act on the current screen, so the public methods
 * select screen_ before they use it.
 */
#include "console/cursesmirror.h"

#include <algorithm>
#include <cwchar>

#include "os/cp437.h"
#include "console/curseslibrary.h"

namespace {

// PC colour number to curses colour.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Line-drawing and symbol stand-ins from the terminal's alternate character
// set, for terminals without Unicode. Valid only once curses is up.
chtype AcsFor(uint8_t code) {
    // Box characters are chosen by the arms they have; a code whose arms match no case here goes
    // on to the symbols below, and failing those to plain ASCII.
    switch (Cp437BoxArms(code)) {
    case BoxUp | BoxDown: return ACS_VLINE;
    case BoxLeft | BoxRight: return ACS_HLINE;
    case BoxDown | BoxRight: return ACS_ULCORNER;
    case BoxDown | BoxLeft: return ACS_URCORNER;
    case BoxUp | BoxRight: return ACS_LLCORNER;
    case BoxUp | BoxLeft: return ACS_LRCORNER;
    case BoxUp | BoxDown | BoxRight: return ACS_LTEE;
    case BoxUp | BoxDown | BoxLeft: return ACS_RTEE;
    case BoxUp | BoxLeft | BoxRight: return ACS_BTEE;
    case BoxDown | BoxLeft | BoxRight: return ACS_TTEE;
    case BoxUp | BoxDown | BoxLeft | BoxRight: return ACS_PLUS;
    default: break;
    }
    switch (code) {
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x9C: return ACS_STERLING;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xE3: return ACS_PI;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xF8: return ACS_DEGREE;
    default: return static_cast<unsigned char>(Cp437Ascii(code));
    }
}

}  // namespace

CursesMirror::CursesMirror(struct screen* screen, bool unicode) : screen_(screen), unicode_(unicode) {
    // A glyph must take exactly one column, or the rest of the row would shift. wcwidth goes by
    // the process's LC_CTYPE, so the locale has to be set before the mirror is made.
    for (int c = 0; c < 256; ++c)
        drawableGlyph_[c] = unicode_ && wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(c)))) == 1;
    Curses().set_term(screen_);
    SetUpColours();
}

void CursesMirror::SetUpColours() {
    const CursesLibrary& c = Curses();
    if (!c.has_colors() || c.start_color() == ERR) return;
    // The PC screen is light grey on black; make that curses' default pair.
    c.assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int colours = *c.colours, pairs = *c.colourPairs;
    // Pairs 1 to 128 are used, hence more than 128 are needed, pair 0 included. Attribute 0x1E,
    // fore 14 on back 1, has pair 1 + 16 + 14 = 31: curses colour 3 + 8 = 11 on blue.
    if (colours >= 16 && pairs > 128) {
        for (int back = 0; back < 8; ++back)
            for (int fore = 0; fore < 16; ++fore)
                c.init_pair(static_cast<short>(1 + back * 16 + fore),
                          static_cast<short>(CursesColour[fore & 7] + (fore & 8)), CursesColour[back]);
        colours_ = 16;
    } else if (colours >= 8 && pairs >= 64) {
        // Pair 0 (white on black) cannot be redefined, so the pair number is
        // arranged to give 0 for fore 7 on back 0.
        for (int back = 0; back < 8; ++back)
            for (int fore = 0; fore < 8; ++fore) {
                int pair = back * 8 + (7 - fore);
                if (pair != 0) c.init_pair(static_cast<short>(pair), CursesColour[fore], CursesColour[back]);
            }
        colours_ = 8;
    }
}

void CursesMirror::DrawCell(int row, int column, uint16_t cell) {
    uint8_t code = static_cast<uint8_t>(cell & 0xFF);
    uint8_t attr = static_cast<uint8_t>(cell >> 8);
    int fore = attr & 0x0F, back = (attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    short pair = 0;
    if (colours_ == 16) {
        pair = static_cast<short>(1 + back * 16 + fore);
    } else {
        // Without 16 colours bold stands for the bright half: with 8, attribute 0x1E becomes bold
        // with pair 8 + (7 - 6) = 9. Without colour, a background other than black turns into
        // reverse video.
        if (fore & 8) a |= A_BOLD;
        if (colours_ == 8)
            pair = static_cast<short>(back * 8 + (7 - (fore & 7)));
        else if (back != 0)
            a |= A_REVERSE;
    }
    if (attr & 0x80) a |= A_BLINK;

    const CursesLibrary& c = Curses();
    WINDOW* screen = *c.standardScreen;
    if (c.wmove(screen, row, column) == ERR) return;
    if (drawableGlyph_[code]) {
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(code)), 0};
        cchar_t cc;
        c.setcchar(&cc, text, a, pair, nullptr);
        c.wadd_wch(screen, &cc);
    } else {
        chtype ch = unicode_ ? static_cast<unsigned char>(Cp437Ascii(code)) : AcsFor(code);
        c.waddch(screen, ch | a | COLOR_PAIR(pair));
    }
}

void CursesMirror::Draw(const ConsoleModel& model) {
    if (suspended_) return;
    // The model's address is compared too, since two models can have the same generation.
    if (!full_ && &model == drawnModel_ && model.Generation() == drawnGeneration_) return;
    const CursesLibrary& c = Curses();
    c.set_term(screen_);

    std::array<uint16_t, ConsoleModel::CellCount> cells;
    model.CopyCells(cells.data());
    int rows = std::min(*c.lines, ConsoleModel::Rows);
    int columns = std::min(*c.columns, ConsoleModel::Columns);
    bool full = full_ || &model != drawnModel_;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int i = r * ConsoleModel::Columns + c;
            if (full || cells[i] != shown_[i]) DrawCell(r, c, cells[i]);
        }
    shown_ = cells;

    int visible = model.CursorVisible() ? 1 : 0;
    if (visible != cursorShown_) {
        c.curs_set(visible);
        cursorShown_ = visible;
    }
    WINDOW* screen = *c.standardScreen;
    // Curses counts from 0. On a terminal of 24 lines a cursor in row 25 is shown on the last
    // line, 23.
    c.wmove(screen, std::min(model.CursorRow(), rows) - 1, std::min(model.CursorColumn(), columns) - 1);
    c.wrefresh(screen);

    full_ = false;
    drawnModel_ = &model;
    drawnGeneration_ = model.Generation();
}

void CursesMirror::Suspend() {
    if (suspended_) return;
    Curses().set_term(screen_);
    Curses().endwin();
    suspended_ = true;
}

void CursesMirror::Resume() {
    if (!suspended_) return;
    const CursesLibrary& c = Curses();
    c.set_term(screen_);
    // Draw left its records alone while suspended, so changes made meanwhile still differ from
    // shown_ and appear at the next Draw.
    suspended_ = false;
    // The shell has scribbled over the screen: repaint all of it.
    c.clearok(*c.currentScreen, TRUE);
    // Draw stores 0 or 1 here; a negative value means it has not set the cursor yet.
    if (cursorShown_ >= 0) c.curs_set(cursorShown_);
    c.wrefresh(*c.standardScreen);
}
