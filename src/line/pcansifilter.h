// The PC ANSI driver's meaning of the door's escape sequences, on the
// terminals callers use today. The door (and every screen file it shows) is
// written for the PC driver, which homed the cursor on a clear and whose
// reset meant light grey on black; xterm-style terminals do neither. This
// stage of the caller's line rewrites the few sequences that differ, keeping
// its place in a sequence across writes. Text bytes pass untouched.
#pragma once
#include <string>
#include <string_view>

class PcAnsiFilter {
public:
    // Bright foregrounds also as ESC[90-97m after the bold (the PC way), for
    // terminals that show bold without brightening.
    void SendBrightColours(bool on) { bright_ = on; }
    // Forgets a sequence in progress and the colour state (a new caller).
    void Reset();
    // The colour the terminal has now, set by someone else (the line's
    // encoder): what a later bold or reset of ours is measured against.
    void Assume(bool bold, int fore);
    // Inside an escape sequence that a later write completes.
    bool InSequence() const { return state_ != State::Text; }

    // Appends the rewritten form of `in` to `out`. An escape sequence cut
    // off at the end is held back until the next call completes it.
    void Encode(std::string_view in, std::string& out);

private:
    void Finish(char final, std::string& out);
    // Select graphic rendition: a reset sets light grey on black.
    void Rendition(std::string& out);

    enum class State { Text, Escape, Csi };
    State state_ = State::Text;
    std::string params_;  // between ESC [ and the final byte
    bool bright_ = false;
    bool bold_ = false;
    int fore_ = 7;            // ANSI colour digit of the foreground
    bool brightSent_ = false;  // the terminal shows 90-97 now
};
