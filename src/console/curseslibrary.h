// The sysop's terminal's library, ncurses, loaded when a sysop's terminal is
// opened: most nodes run headless, and loading and binding the library at
// every start cost them more than the rest of the start-up together.
// The curses code calls it through Curses(); its data (stdscr, LINES, the
// line-drawing map) are reached the same way.
#pragma once
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <string>

struct CursesLibrary {
    decltype(&::newterm) newterm;
    decltype(&::set_term) set_term;
    decltype(&::endwin) endwin;
    decltype(&::delscreen) delscreen;
    decltype(&::tigetstr) tigetstr;
    decltype(&::raw) raw;
    decltype(&::noecho) noecho;
    decltype(&::nonl) nonl;
    decltype(&::keypad) keypad;
    decltype(&::nodelay) nodelay;
    decltype(&::intrflush) intrflush;
    decltype(&::scrollok) scrollok;
    decltype(&::set_escdelay) set_escdelay;
    decltype(&::key_defined) key_defined;
    decltype(&::define_key) define_key;
    decltype(&::has_colors) has_colors;
    decltype(&::start_color) start_color;
    decltype(&::assume_default_colors) assume_default_colors;
    decltype(&::init_pair) init_pair;
    decltype(&::setcchar) setcchar;
    decltype(&::wmove) wmove;
    decltype(&::wadd_wch) wadd_wch;
    decltype(&::waddch) waddch;
    decltype(&::curs_set) curs_set;
    decltype(&::wrefresh) wrefresh;
    decltype(&::clearok) clearok;
    decltype(&::wget_wch) wget_wch;
    decltype(&::unget_wch) unget_wch;
    decltype(&::ungetch) ungetch;

    WINDOW** standardScreen;  // stdscr
    WINDOW** currentScreen;   // curscr
    int* lines;               // LINES
    int* columns;             // COLS
    int* colours;             // COLORS
    int* colourPairs;         // COLOR_PAIRS
    chtype* acsMap;           // acs_map
};

// The library, loaded on the first call. Null, with the reason in `why`,
// when it cannot be loaded.
const CursesLibrary* LoadCurses(std::string* why = nullptr);

// Only after LoadCurses has succeeded.
inline const CursesLibrary& Curses() { return *LoadCurses(); }

// The line-drawing characters (ACS_VLINE, ...) from the loaded map.
#undef NCURSES_ACS
#define NCURSES_ACS(c) (Curses().acsMap[static_cast<unsigned char>(c)])
