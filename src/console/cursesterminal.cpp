#include "console/cursesterminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/curseskeys.h"
#include "console/curseslibrary.h"
#include "console/cursesmirror.h"
#include "console/glyphprobe.h"

namespace {

// Short enough that Esc feels immediate, long enough for a key's sequence to
// arrive whole over a network login.
constexpr int EscDelayMs = 25;

void Say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Sequences that xterm-like terminals send outside keypad-transmit mode, or
// in the other cursor mode, which terminfo names only one form of.
void AddCommonKeys() {
    static const struct {
        const char* sequence;
        int key;
    } extra[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
        {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},   {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},
        {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
    };
    const CursesLibrary& c = Curses();
    for (const auto& e : extra)
        if (c.key_defined(e.sequence) == 0) c.define_key(e.sequence, e.key);
}

// ncurses takes the character set from the locale; a program that never
// chose one runs in "C", so take the sysop's environment.
bool UseEnvironmentLocale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Without a UTF-8 locale (a service's environment names none) the terminal
// itself says whether it shows UTF-8; ncurses reads the locale when it
// starts, so this comes first.
bool ChooseGlyphLocale(int fdIn, int fdOut, std::string& notice) {
    const bool localeUtf8 = UseEnvironmentLocale();
    if (localeUtf8) return true;
    const GlyphAnswer answer = AskTerminalForUtf8(fdIn, fdOut, GlyphProbeWaitMs);
    switch (ChooseGlyphs(localeUtf8, answer)) {
    case GlyphChoice::Locale: return true;
    case GlyphChoice::TakeUtf8: {
        const std::string before = std::setlocale(LC_CTYPE, nullptr);
        if (std::setlocale(LC_CTYPE, "C.UTF-8") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
        std::setlocale(LC_CTYPE, before.c_str());
        notice = NoUtf8LocaleNotice();
        return false;
    }
    case GlyphChoice::StandIns: break;
    }
    notice = GlyphNotice(answer);
    return false;
}

}  // namespace

CursesTerminal::~CursesTerminal() {
    if (screen_) {
        const CursesLibrary& c = Curses();
        c.set_term(screen_);
        c.endwin();
        c.delscreen(screen_);
    }
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
}

ConsoleMirror& CursesTerminal::Mirror() { return *mirror_; }
KeySource& CursesTerminal::Keys() { return *keys_; }
int CursesTerminal::InputFd() const { return fileno(in_); }
int CursesTerminal::OutputFd() const { return fileno(out_); }
int CursesTerminal::Rows() const {
    Curses().set_term(screen_);
    return *Curses().lines;
}
int CursesTerminal::Columns() const {
    Curses().set_term(screen_);
    return *Curses().columns;
}

std::unique_ptr<CursesTerminal> OpenSysopTerminal(int fdIn, int fdOut, std::string* why) {
    if (!isatty(fdIn) || !isatty(fdOut)) {
        Say(why, "not a terminal");
        return nullptr;
    }
    std::unique_ptr<CursesTerminal> t(new CursesTerminal);
    int in = fcntl(fdIn, F_DUPFD_CLOEXEC, 3);
    int out = fcntl(fdOut, F_DUPFD_CLOEXEC, 3);
    if (in >= 0) t->in_ = fdopen(in, "r");
    if (out >= 0) t->out_ = fdopen(out, "w");
    if (!t->in_ || !t->out_) {
        Say(why, std::string("cannot use the terminal: ") + std::strerror(errno));
        if (!t->in_ && in >= 0) close(in);
        if (!t->out_ && out >= 0) close(out);
        return nullptr;
    }
    const char* type = std::getenv("TERM");
    if (!type || !*type) {
        Say(why, "TERM is not set");
        return nullptr;
    }
    if (std::strcmp(type, "dumb") == 0) {
        Say(why, "TERM is dumb: the sysop's screen needs a terminal that can place its cursor");
        return nullptr;
    }
    std::string unloadable;
    if (!LoadCurses(&unloadable)) {
        Say(why, unloadable);
        return nullptr;
    }
    t->unicode_ = ChooseGlyphLocale(fileno(t->in_), fileno(t->out_), t->glyphNotice_);
    const CursesLibrary& c = Curses();
    t->screen_ = c.newterm(type, t->out_, t->in_);
    if (!t->screen_) {
        Say(why, std::string("unknown terminal type ") + type);
        return nullptr;
    }
    c.set_term(t->screen_);
    const char* cup = c.tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        Say(why, std::string("terminal type ") + type + " cannot place its cursor");
        c.endwin();
        c.delscreen(t->screen_);
        t->screen_ = nullptr;
        return nullptr;
    }
    c.raw();  // ^C and ^Z are keys here, not signals that would drop the caller
    c.noecho();
    c.nonl();
    WINDOW* screen = *c.standardScreen;
    c.keypad(screen, TRUE);
    c.nodelay(screen, TRUE);
    c.intrflush(screen, FALSE);
    c.scrollok(screen, FALSE);
    c.set_escdelay(EscDelayMs);
    AddCommonKeys();

    t->mirror_ = std::make_unique<CursesMirror>(t->screen_, t->unicode_);
    CursesMirror* mirror = t->mirror_.get();
    t->keys_ = std::make_unique<CursesKeys>(t->screen_, fileno(t->in_), [mirror] { mirror->Invalidate(); });
    return t;
}
