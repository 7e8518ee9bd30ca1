// An independent terminal emulator (libvterm) for reading what a caller's
// ANSI terminal shows: feed it the bytes the door sent, then read cells,
// colours and the cursor. Bytes are taken as the PC character set (CP437),
// as a BBS caller's terminal takes them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtScreen {
public:
    explicit VtScreen(int rows = 25, int columns = 80);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void Feed(std::string_view bytes);

    // A BBS caller's terminal (ANSI-BBS) homes the cursor on ESC [ 2 J;
    // libvterm, like xterm, leaves it where it was. Off by default.
    void HomeOnClear(bool on) { homeOnClear_ = on; }

    // What the terminal sends back, for instance the cursor position report
    // ESC "[row;colR" that answers ESC "[6n". Called during Feed.
    void OnReply(std::function<void(const std::string&)> reply) { reply_ = std::move(reply); }

    // 1-based. The CP437 code of the character shown ('?' when none fits).
    uint8_t Char(int row, int column) const;
    std::string RowText(int row) const;           // all columns
    std::string TrimmedRow(int row) const;        // right blanks removed
    // PC colour numbers: foreground 0-15 (bold shows as the bright colour),
    // background 0-7; the terminal's default colours count as 7 on 0.
    int Fore(int row, int column) const;
    int Back(int row, int column) const;
    bool Blink(int row, int column) const;
    // As a PC attribute byte: bits 0-3 fore, 4-6 back, 7 blink.
    uint8_t Attribute(int row, int column) const;

    int CursorRow() const;
    int CursorColumn() const;
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    static void Output(const char* bytes, size_t length, void* self);
    int rows_, columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    int savedRow_ = 1, savedColumn_ = 1;  // ESC "[s"
    std::string pending_;  // an escape sequence cut off at the end of a feed
    std::function<void(const std::string&)> reply_;
    bool homeOnClear_ = false;
};
