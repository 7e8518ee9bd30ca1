// Keys typed on the sysop's terminal, decoded by ncurses (terminfo) into PC
// key codes. Alt-letter arrives as ESC and the letter, which is how most
// terminals send it.
#pragma once
#include <functional>

#include "console/keysource.h"

struct screen;

class CursesKeys : public KeySource {
public:
    // `fd` is the terminal's input, for the door to wait on; `onResize` runs
    // when the terminal changes size.
    CursesKeys(struct screen* screen, int fd, std::function<void()> onResize);

    int ReadKey() override;
    int WaitHandle() const override { return fd_; }

private:
    struct screen* screen_;
    int fd_;
    std::function<void()> onResize_;
};

// PC code for an ncurses key code (KEY_UP ...), 0 when the PC has no such key.
int PcCodeOfCursesKey(int key);
// PC code of Alt and the character `ch`, 0 when there is none.
int PcCodeOfAlt(int ch);
