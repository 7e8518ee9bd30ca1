// Keys typed on the sysop's terminal, as PC key codes: an ordinary key is its
// character code, an extended key its scan code x 256 (Up 0x4800, F10 0x4400).
#pragma once

class KeySource {
public:
    virtual ~KeySource() = default;
    // Next key code, or 0 at once when none is waiting.
    virtual int ReadKey() = 0;
    // File descriptor to wait on for keys, or -1 (headless).
    virtual int WaitHandle() const = 0;
};
