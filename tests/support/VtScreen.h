// An independent terminal emulator (libvterm) for reading what a caller's
// terminal shows: feed it the bytes the door sent, then read cells, colours
// and the cursor. It is set up as one of the terminals callers use (Setup):
// an xterm-style UTF-8 terminal as libvterm ships, or a BBS terminal that
// behaves like the PC's ANSI driver.
//
// What this harness does itself, because libvterm 0.1.4 lacks it, and
// nothing else:
//  - ESC "[s" / ESC "[u" (save and restore the cursor position): xterm, the
//    PC driver and BBS terminals have them; libvterm ignores them.
//  - The CP437 character set (Setup::utf8 false): BBS terminals show each
//    byte as the PC's glyph, codes 1-31 and 127 included (except NUL, BEL,
//    BS, TAB, LF, FF, CR and ESC, which stay controls); libvterm has no such
//    character set, so the bytes are given to it as the matching Unicode.
//  - A clear that homes the cursor (Setup::clearHomes): the PC driver's
//    meaning of ESC "[2J", which libvterm has no option for.
// Bold shown bright is libvterm's own option (vterm_state_set_bold_highbright),
// and the colours read back are the ones libvterm reports.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtScreen {
public:
    struct Setup {
        bool utf8 = true;          // false: one byte a character, CP437
        bool clearHomes = false;   // ESC [ 2 J also homes the cursor
        bool boldBright = false;   // bold selects the bright colour
        bool lightBackground = false;  // default colours black on white
    };
    // libvterm as it ships: xterm semantics, UTF-8, dark default colours.
    static Setup Xterm() { return Setup{}; }
    // A BBS terminal such as SyncTERM, or the PC's ANSI driver itself:
    // CP437, clear homes, bold is bright.
    static Setup PcDriver() { return Setup{false, true, true, false}; }

    explicit VtScreen(int rows = 25, int columns = 80, Setup setup = PcDriver());
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void Feed(std::string_view bytes);
    const Setup& Terminal() const { return setup_; }

    // What the terminal sends back, for instance the cursor position report
    // ESC "[row;colR" that answers ESC "[6n". Called during Feed.
    void OnReply(std::function<void(const std::string&)> reply) { reply_ = std::move(reply); }

    // 1-based. The CP437 code of the character shown ('?' when none fits).
    uint8_t Char(int row, int column) const;
    std::string RowText(int row) const;           // all columns
    std::string TrimmedRow(int row) const;        // right blanks removed
    // PC colour numbers of the colours libvterm reports: foreground 0-15
    // (8-15 only when the terminal shows a bright colour, which bold alone
    // is not unless Setup::boldBright), background 0-7; the terminal's
    // default colours count as 7 on 0.
    int Fore(int row, int column) const;
    int Back(int row, int column) const;
    bool Bold(int row, int column) const;
    bool Blink(int row, int column) const;
    // The cell has the terminal's own default background colour.
    bool DefaultBack(int row, int column) const;
    // As a PC attribute byte: bits 0-3 fore, 4-6 back, 7 blink.
    uint8_t Attribute(int row, int column) const;

    int CursorRow() const;
    int CursorColumn() const;
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    static void Output(const char* bytes, size_t length, void* self);
    int rows_, columns_;
    Setup setup_;
    VTerm* vt_;
    VTermScreen* screen_;
    int savedRow_ = 1, savedColumn_ = 1;  // ESC "[s"
    std::string pending_;  // an escape sequence cut off at the end of a feed
    bool inSequence_ = false;  // CP437: inside ESC [ ... (no glyphs there)
    std::function<void(const std::string&)> reply_;
};
