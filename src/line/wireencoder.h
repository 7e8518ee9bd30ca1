// The first stage of the caller's line: the door's screen output as the
// fewest bytes that leave the caller's terminal as the door's literal
// stream would. The display writes full codes at every turn (a colour set
// before every text, a reset after it, the cursor put back after each
// clear); the encoder keeps what the terminal has as the door last left it
// (its colours and its cursor) and what the door has asked for since, and
// sends only what the next printed cell, clear or query needs, and the
// cursor where the door left it when the door is about to wait.
//
// Both terminal semantics the door serves read the result alike: the PC
// driver's (reset is light grey on black, bold is bright, blink is blink or
// a bright background, no code to turn one attribute off) and xterm's
// (reset gives the terminal's own default colours, which may be light,
// bold is an attribute, a clear leaves the cursor where it was). So a reset
// is always followed by both colours, bold or blink is turned off only by
// a reset, and after a clear the cursor is placed.
//
// What the encoder does not know exactly (a shown file's bytes, the
// terminal probe, codes it has no model of) is passed as the literal stream
// passes it, after which the terminal's state counts as unknown: the next
// colour is sent in full and the next place absolutely.
//
// The literal form (SetLiteral) is the PC driver's meaning alone
// (PcAnsiFilter), byte for byte the stream the display writes.
#pragma once
#include <string>
#include <string_view>

#include "line/pcansifilter.h"

class WireEncoder {
public:
    // The display's own stream, unchanged but for the PC driver's meaning.
    void SetLiteral(bool on);
    bool Literal() const { return literal_; }
    // Bright foregrounds also as ESC[90-97m (UTF-8 terminals).
    void SendBrightColours(bool on);
    // A new caller: nothing is known of the terminal.
    void Reset();
    // From now on the terminal's colours and cursor count as unknown (the
    // sysop's shell or chat was on it, a probe moved its cursor).
    void Forget();

    // The door's own output, appended to out in its encoded form. Escape
    // sequences and texts may be cut anywhere between calls.
    void Encode(std::string_view in, std::string& out);
    // Bytes the door did not compose (a screen file): the terminal is
    // brought to the state the door asked for, the bytes pass as the literal
    // stream passes them, and afterwards nothing is known.
    void EncodeAsIs(std::string_view in, std::string& out);
    // Before a wait: the cursor where the door left it.
    void Settle(std::string& out);
    // The terminal handed back: the cursor and the colour as the door left
    // them.
    void Finish(std::string& out);

private:
    // A PC colour as the two terminals see it: ANSI colour digits 0-7.
    struct Pen {
        bool bold = false;
        bool blink = false;
        int fore = 7;
        int back = 0;
        bool operator==(const Pen&) const = default;
    };

    void Sequence(char final, std::string& out);
    void Rendition(std::string& out);
    // Passes a sequence as the literal stream would, the terminal made
    // what the door asked for first.
    void PassLiteral(std::string_view bytes, std::string& out);
    void Text(std::string_view run, std::string& out);
    void OtherControl(char c, std::string& out);

    void SyncCursor(std::string& out);
    void SyncPen(std::string& out);
    void SyncAll(std::string& out) {
        SyncCursor(out);
        SyncPen(out);
    }
    // Where the cursor is to go next as the door sees it: the pending place
    // or the terminal's. False when neither is known.
    bool Target(int& row, int& column) const;
    void MoveTo(int row, int column) {
        pending_ = true;
        wantRow_ = row;
        wantColumn_ = column;
    }
    void LoseCursor() {
        pending_ = false;
        haveAt_ = false;
    }
    void LosePen() {
        wantKnown_ = false;
        haveKnown_ = false;
    }

    bool literal_ = false;
    bool bright_ = false;
    PcAnsiFilter filter_;

    enum class State { Text, Escape, Csi };
    State state_ = State::Text;
    std::string params_;  // between ESC [ and the final byte

    // The terminal's colour, and the one the door has asked for since.
    // Unknown wanted: the door's codes pass as they come until a reset.
    Pen have_, want_;
    bool haveKnown_ = false;
    bool wantKnown_ = false;

    // The terminal's cursor (1-based), and a place the door moved to that
    // has not been sent yet.
    int haveRow_ = 1, haveColumn_ = 1;
    bool haveAt_ = false;
    int wantRow_ = 1, wantColumn_ = 1;
    bool pending_ = false;
};
