// The sysop's 80 x 25 text screen: character and attribute cells, the
// cursor, the text window, and the ANSI interpreter through which the door
// writes to it as it would to the PC console device.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;  // bits 0-3 fore, 4-6 back, 7 blink
};

class AnsiParser;

class ConsoleModel {
public:
    static constexpr int Rows = 25;
    static constexpr int Columns = 80;
    static constexpr int CellCount = Rows * Columns;

    ConsoleModel();
    ~ConsoleModel();
    ConsoleModel(const ConsoleModel&) = delete;
    ConsoleModel& operator=(const ConsoleModel&) = delete;

    // Bytes as written to the console device: CP437 glyphs, CR LF BS BEL TAB,
    // and ESC [ sequences (H f A B C D J K m s u). Wraps at column 80 and
    // scrolls inside the text window.
    void Write(std::string_view bytes);

    // Direct cell access, 1-based; ignores the window and the cursor.
    void PutCell(int row, int column, uint8_t ch, uint8_t attr);
    Cell At(int row, int column) const;

    // Text window (scrolling region), rows top..bottom inclusive, 1-based.
    void SetWindow(int top, int bottom);
    int WindowTop() const { return windowTop_; }
    int WindowBottom() const { return windowBottom_; }
    // Clears the window with the current attribute and homes the cursor.
    void ClearWindow();

    void GotoXY(int row, int column);
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    void SetCursorVisible(bool visible) { cursorVisible_ = visible; Touch(); }
    bool CursorVisible() const { return cursorVisible_; }

    void SetAttribute(uint8_t attr) { attr_ = attr; }
    uint8_t Attribute() const { return attr_; }

    // All 2000 cells, row by row: character in the low byte, attribute high.
    void CopyCells(uint16_t* out) const;

    // Text of one row (CP437 bytes), for tests and logs.
    std::string RowText(int row) const;

    // Bumped on every change, so a mirror knows when to redraw.
    uint64_t Generation() const { return generation_; }

    // Used by the interpreter.
    void ScrollUp();
    void LineFeed();
    void PutGlyph(uint8_t ch);
    void SaveCursor() { savedRow_ = cursorRow_; savedColumn_ = cursorColumn_; }
    void RestoreCursor() { GotoXY(savedRow_, savedColumn_); }
    void EraseDisplay(int mode);
    void EraseLine(int mode);
    void Touch() { ++generation_; }

private:
    std::array<Cell, CellCount> cells_{};
    int cursorRow_ = 1, cursorColumn_ = 1;
    int savedRow_ = 1, savedColumn_ = 1;
    int windowTop_ = 1, windowBottom_ = Rows;
    bool cursorVisible_ = true;
    uint8_t attr_ = 0x07;
    uint64_t generation_ = 0;
    AnsiParser* parser_;
    friend class AnsiParser;
};
