// The sysop's terminal: one ncurses screen on a pair of file descriptors,
// giving the console mirror and the key source that live on it.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "console/consolemirror.h"
#include "console/keysource.h"

class CursesMirror;
class CursesKeys;
struct screen;

class CursesTerminal {
public:
    ~CursesTerminal();
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    ConsoleMirror& Mirror();
    KeySource& Keys();
    // The terminal's descriptors, e.g. for running the sysop's shell on it.
    int InputFd() const;
    int OutputFd() const;
    // Its size when opened; the door's screen needs 80 x 25.
    int Rows() const;
    int Columns() const;
    // Glyphs are shown as Unicode (UTF-8 locale) rather than stand-ins.
    bool Unicode() const { return unicode_; }
    // Empty, or why the PC's characters are shown as stand-ins and what the
    // sysop can do about it, to follow the terminal's name.
    const std::string& GlyphNotice() const { return glyphNotice_; }

private:
    CursesTerminal() = default;
    friend std::unique_ptr<CursesTerminal> OpenSysopTerminal(int, int, std::string*);

    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    struct screen* screen_ = nullptr;
    bool unicode_ = false;
    std::string glyphNotice_;
    std::unique_ptr<CursesMirror> mirror_;
    std::unique_ptr<CursesKeys> keys_;
};

// Opens ncurses ($TERM) on a terminal; the descriptors are duplicated, the
// caller keeps its own. Null, with the reason in `why`, when they are not a
// terminal or the terminal type is unknown. When the environment's locale is
// not UTF-8 the terminal is asked whether it shows UTF-8 (at most
// GlyphProbeWaitMs), and C.UTF-8 taken for the character type when it does.
inline constexpr int GlyphProbeWaitMs = 300;
std::unique_ptr<CursesTerminal> OpenSysopTerminal(int fdIn, int fdOut, std::string* why = nullptr);

