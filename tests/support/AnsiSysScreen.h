// A second, independent reading of the PC's terminal: the MS-DOS ANSI.SYS
// driver as its documentation describes it, interpreted here from that
// documentation alone (not from the door's console model, and not through
// libvterm). It is the test's own reading of ANSI.SYS:
//  - 25 rows of 80 cells, each a CP437 byte and an attribute byte (bits 0-3
//    foreground with bit 3 the intensity, bits 4-6 background, bit 7 blink);
//  - text goes through the BIOS teleprinter output: BEL, BS, LF and CR act,
//    every other byte (NUL and the PC's low glyphs included) is a glyph; a
//    character in column 80 moves the cursor to the next row at once, and a
//    line feed on the last row scrolls the screen up, the new row blank in
//    the attribute of the moment; a tab is blanks to the next column after
//    a multiple of 8 (DOS expands it);
//  - ESC [ Pl ; Pc H and f (cursor position, missing numbers 1, numbers past
//    the screen's edge ignored), A B C D (up, down, forward, back, default 1,
//    stopping at the edge), s and u (save and restore the position), 2 J
//    (clear the screen in the attribute of the moment and home), K (clear to
//    the end of the row), 6 n (report: answered nowhere), h and l (modes:
//    no effect on cells), m (0 all off, i.e. 7 on 0; 1 intensity; 4
//    underline on a mono adapter, no effect; 5 blink; 7 reverse; 8
//    concealed; 30-37 foreground; 40-47 background; other numbers ignored).
//  - Any other sequence is ignored; ESC followed by anything but [ shows
//    the ESC glyph and the byte is taken afresh.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class AnsiSysScreen {
public:
    static constexpr int Rows = 25;
    static constexpr int Columns = 80;

    AnsiSysScreen();
    void Feed(std::string_view bytes);

    // 1-based.
    uint8_t Char(int row, int column) const { return cells_[row - 1][column - 1].ch; }
    uint8_t Attribute(int row, int column) const { return cells_[row - 1][column - 1].attr; }
    int CursorRow() const { return row_ + 1; }
    int CursorColumn() const { return column_ + 1; }
    uint8_t CurrentAttribute() const { return attr_; }
    // Every cell and the cursor, one line a row, for comparisons and messages.
    std::string Dump() const;

private:
    struct Cell {
        uint8_t ch = ' ';
        uint8_t attr = 0x07;
    };
    void Put(uint8_t ch);
    void LineFeed();
    void Sequence(char final);
    void Rendition();

    Cell cells_[Rows][Columns];
    int row_ = 0, column_ = 0;
    int savedRow_ = 0, savedColumn_ = 0;
    uint8_t attr_ = 0x07;
    // What the codes set; the attribute is made from them.
    uint8_t fore_ = 7, back_ = 0;
    bool bright_ = false, blink_ = false, reverse_ = false, concealed_ = false;
    enum class State { Text, Escape, Csi } state_ = State::Text;
    std::string params_;
};
