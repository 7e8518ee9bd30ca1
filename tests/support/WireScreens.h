// What one stream of the caller's line shows on every terminal the door
// serves, for comparing two streams screen by screen: a CP437 session on
// the test's own reading of ANSI.SYS (AnsiSysScreen), on libvterm set up as
// a BBS terminal (bold bright, clear homes) and on libvterm as xterm with
// dark and with light default colours; a UTF-8 session on libvterm as
// xterm, dark and light, and on libvterm with the PC driver's bold and
// clear. A shot holds every cell (character, foreground, background, bold,
// blink, whether it has the terminal's own default colours) and the cursor.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/AnsiSysScreen.h"
#include "support/VtScreen.h"

class WireScreens {
public:
    explicit WireScreens(bool utf8);
    void Feed(std::string_view wire);

    struct Shot {
        std::vector<std::string> screens;  // one text a terminal
    };
    Shot Take() const;
    // Empty when equal, else which terminal, where and how they differ.
    std::string Difference(const Shot& a, const Shot& b) const;
    const std::vector<std::string>& Names() const { return names_; }

private:
    bool utf8_;
    std::unique_ptr<AnsiSysScreen> pc_;  // CP437 sessions
    std::vector<std::unique_ptr<VtScreen>> vt_;
    std::vector<std::string> names_;
};
