/*
 * Loads ncurses at run time and fills a table with the addresses of the functions and variables
 * the curses code uses. LoadCurses does this once, through Load and Bind, and hands out the same
 * table afterwards. A failure is kept as well: later calls give null and the same reason without
 * trying again.
 */
#include "console/curseslibrary.h"

#include <dlfcn.h>

namespace {

// The wide-character library of the ncurses the door is built against; it
// brings its terminfo library with it.
constexpr const char* LibraryName = "libncursesw.so.6";

struct Loaded {
    CursesLibrary library{};
    bool ok = false;
    std::string why;
};

template <typename T>
bool Bind(void* handle, const char* name, T& to, std::string& why) {
    // For a function dlsym gives its entry, for a variable such as stdscr the address of the
    // variable; so the data fields are pointers to be followed at each use, and see later changes.
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        why = std::string(LibraryName) + " has no " + name;
        return false;
    }
    to = reinterpret_cast<T>(symbol);
    return true;
}

Loaded Load() {
    Loaded l;
    // RTLD_NOW resolves the library's own references here, so that a broken one fails at this
    // point and not in a later call.
    void* h = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        l.why = std::string("cannot load ") + LibraryName + (e ? std::string(": ") + e : "");
        return l;
    }
    CursesLibrary& c = l.library;
    std::string& why = l.why;
    // The chain stops at the first missing symbol, which is the one named in why; the fields after
    // it stay null and ok is false, so LoadCurses does not hand out a half-filled table.
    l.ok = Bind(h, "newterm", c.newterm, why) && Bind(h, "set_term", c.set_term, why) &&
           Bind(h, "endwin", c.endwin, why) && Bind(h, "delscreen", c.delscreen, why) &&
           Bind(h, "tigetstr", c.tigetstr, why) && Bind(h, "raw", c.raw, why) &&
           Bind(h, "noecho", c.noecho, why) && Bind(h, "nonl", c.nonl, why) &&
           Bind(h, "keypad", c.keypad, why) && Bind(h, "nodelay", c.nodelay, why) &&
           Bind(h, "intrflush", c.intrflush, why) && Bind(h, "scrollok", c.scrollok, why) &&
           Bind(h, "set_escdelay", c.set_escdelay, why) &&
           Bind(h, "key_defined", c.key_defined, why) &&
           Bind(h, "define_key", c.define_key, why) && Bind(h, "has_colors", c.has_colors, why) &&
           Bind(h, "start_color", c.start_color, why) &&
           Bind(h, "assume_default_colors", c.assume_default_colors, why) &&
           Bind(h, "init_pair", c.init_pair, why) && Bind(h, "setcchar", c.setcchar, why) &&
           Bind(h, "wmove", c.wmove, why) && Bind(h, "wadd_wch", c.wadd_wch, why) &&
           Bind(h, "waddch", c.waddch, why) && Bind(h, "curs_set", c.curs_set, why) &&
           Bind(h, "wrefresh", c.wrefresh, why) && Bind(h, "clearok", c.clearok, why) &&
           Bind(h, "wget_wch", c.wget_wch, why) && Bind(h, "unget_wch", c.unget_wch, why) &&
           Bind(h, "ungetch", c.ungetch, why) && Bind(h, "stdscr", c.standardScreen, why) &&
           Bind(h, "curscr", c.currentScreen, why) && Bind(h, "LINES", c.lines, why) &&
           Bind(h, "COLS", c.columns, why) && Bind(h, "COLORS", c.colours, why) &&
           Bind(h, "COLOR_PAIRS", c.colourPairs, why) && Bind(h, "acs_map", c.acsMap, why);
    // A library without every symbol is kept loaded: unloading one that
    // may have run constructors gains nothing.
    return l;
}

}  // namespace

const CursesLibrary* LoadCurses(std::string* why) {
    static const Loaded loaded = Load();
    if (!loaded.ok && why) *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}
