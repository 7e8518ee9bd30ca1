// Draws the console model on the sysop's terminal through ncurses: CP437 as
// Unicode glyphs (or line-drawing and ASCII stand-ins where the locale is not
// UTF-8), the PC colours, blink, and the cursor.
#pragma once
#include <array>
#include <cstdint>

#include "console/consolemirror.h"
#include "console/consolemodel.h"

struct screen;  // ncurses' SCREEN; curses.h stays out of our headers

class CursesMirror : public ConsoleMirror {
public:
    // `unicode`: the terminal's locale is UTF-8.
    CursesMirror(struct screen* screen, bool unicode);

    void Draw(const ConsoleModel& model) override;
    void Suspend() override;
    void Resume() override;

    // The next Draw repaints every cell (after a resize).
    void Invalidate() { full_ = true; }

private:
    void SetUpColours();
    void DrawCell(int row, int column, uint16_t cell);

    struct screen* screen_;
    bool unicode_;
    int colours_ = 0;  // 0: none, 8: eight colours and bold, 16: sixteen
    bool full_ = true;
    bool suspended_ = false;
    int cursorShown_ = -1;  // curses cursor state last set, -1 unknown
    const ConsoleModel* drawnModel_ = nullptr;
    uint64_t drawnGeneration_ = 0;
    std::array<uint16_t, ConsoleModel::CellCount> shown_{};
    std::array<bool, 256> drawableGlyph_{};  // Unicode glyph one column wide
};
