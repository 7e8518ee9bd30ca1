/*
 * Keeps the screen as one array of cells, row after row, and changes it through bytes or direct
 * calls. Write feeds the bytes to the parser, which hands glyphs, controls and CSI sequences to a
 * ModelSink; the sink calls back into the model, for CSI through the table behind
 * FindAnsiFunction. Rows and columns are 1-based outside and the cursor stays on the screen, so
 * PutGlyph and the erase methods index the cells without checks. Changes to the picture raise the
 * generation that a mirror compares.
 */
#include "console/consolemodel.h"

#include <algorithm>

#include "console/ansifunctions.h"
#include "console/ansiparser.h"

namespace {

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Carries the parser's actions to the model.
class ModelSink : public AnsiSink {
public:
    explicit ModelSink(ConsoleModel& model) : model_(model) {}

    void Print(uint8_t glyph) override { model_.PutGlyph(glyph); }

    void Execute(uint8_t control) override {
        switch (control) {
        case '\r':
            model_.GotoXY(model_.CursorRow(), 1);
            break;
        case '\n':
            model_.LineFeed();
            break;
        case '\b':  // moves only; the PC driver does not erase
            model_.GotoXY(model_.CursorRow(), std::max(1, model_.CursorColumn() - 1));
            break;
        case '\t':
            // Tab stops are columns 9, 17 and so on: column 8 gives 7 / 8 * 8 + 9 = 9, column 9
            // gives 17, and column 80 would give 81 and is held at 80.
            model_.GotoXY(model_.CursorRow(),
                          std::min(ConsoleModel::Columns, (model_.CursorColumn() - 1) / 8 * 8 + 9));
            break;
        default:  // BEL sounds on the PC speaker; nothing changes on screen
            break;
        }
    }

    void Dispatch(char final, const CsiParams& params) override {
        // A sequence such as ESC [ ? 25 h is dropped whole, so its final byte is not taken for
        // that of a plain sequence.
        if (params.privateMark || params.intermediate) return;
        if (AnsiFunction f = FindAnsiFunction(final)) f(model_, params);
    }

private:
    ConsoleModel& model_;
};

}  // namespace

ConsoleModel::ConsoleModel() : parser_(new AnsiParser) {}

ConsoleModel::~ConsoleModel() { delete parser_; }

void ConsoleModel::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    ModelSink sink(*this);
    // The parser outlives the call and keeps its state, so a sequence split between two writes is
    // still completed; the sink has no state of its own and can be made anew.
    parser_->Feed(bytes, sink);
    Touch();
}

void ConsoleModel::PutCell(int row, int column, uint8_t ch, uint8_t attr) {
    if (row < 1 || row > Rows || column < 1 || column > Columns) return;
    cells_[(row - 1) * Columns + (column - 1)] = Cell{ch, attr};
    Touch();
}

Cell ConsoleModel::At(int row, int column) const {
    if (row < 1 || row > Rows || column < 1 || column > Columns) return Cell{};
    return cells_[(row - 1) * Columns + (column - 1)];
}

void ConsoleModel::SetWindow(int top, int bottom) {
    top = Clamp(top, 1, Rows);
    // Clamped against the new top, so the window has at least one row: SetWindow(30, 10) gives 25
    // to 25.
    bottom = Clamp(bottom, top, Rows);
    windowTop_ = top;
    windowBottom_ = bottom;
    Touch();
}

void ConsoleModel::ClearWindow() {
    std::fill(cells_.begin() + (windowTop_ - 1) * Columns, cells_.begin() + windowBottom_ * Columns,
              Cell{' ', attr_});
    GotoXY(windowTop_, 1);
}

void ConsoleModel::GotoXY(int row, int column) {
    cursorRow_ = Clamp(row, 1, Rows);
    cursorColumn_ = Clamp(column, 1, Columns);
    Touch();
}

void ConsoleModel::CopyCells(uint16_t* out) const {
    for (int i = 0; i < CellCount; ++i)
        out[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
}

std::string ConsoleModel::RowText(int row) const {
    std::string text;
    if (row < 1 || row > Rows) return text;
    text.reserve(Columns);
    for (int c = 0; c < Columns; ++c) text.push_back(static_cast<char>(cells_[(row - 1) * Columns + c].ch));
    return text;
}

void ConsoleModel::ScrollUp() {
    auto top = cells_.begin() + (windowTop_ - 1) * Columns;
    auto end = cells_.begin() + windowBottom_ * Columns;
    // The target lies before the source, so a forward copy is right; a one-row window copies
    // nothing and is just blanked.
    std::copy(top + Columns, end, top);
    std::fill(end - Columns, end, Cell{' ', attr_});
    Touch();
}

void ConsoleModel::LineFeed() {
    if (cursorRow_ == windowBottom_)
        ScrollUp();
    else if (cursorRow_ < Rows)
        ++cursorRow_;  // below the window the cursor stops at row 25
    Touch();
}

void ConsoleModel::PutGlyph(uint8_t ch) {
    cells_[(cursorRow_ - 1) * Columns + (cursorColumn_ - 1)] = Cell{ch, attr_};
    if (cursorColumn_ < Columns) {
        ++cursorColumn_;
    } else {
        // The PC moves on at once after column 80.
        cursorColumn_ = 1;
        LineFeed();
    }
    Touch();
}

void ConsoleModel::EraseDisplay(int mode) {
    auto windowStart = cells_.begin() + (windowTop_ - 1) * Columns;
    auto windowEnd = cells_.begin() + windowBottom_ * Columns;
    auto cursor = cells_.begin() + (cursorRow_ - 1) * Columns + (cursorColumn_ - 1);
    Cell blank{' ', attr_};
    switch (mode) {
    case 0:  // cursor to the end of the window
        // A cursor above the window clears all of it, one below it nothing.
        if (cursor < windowEnd) std::fill(std::max(cursor, windowStart), windowEnd, blank);
        break;
    case 1:  // start of the window to the cursor
        // The + 1 takes in the cursor's own cell; a cursor above the window clears nothing.
        if (cursor >= windowStart) std::fill(windowStart, std::min(cursor + 1, windowEnd), blank);
        break;
    case 2:  // the whole window, and home, as ANSI.SYS does
        ClearWindow();
        break;
    default:
        return;
    }
    Touch();
}

void ConsoleModel::EraseLine(int mode) {
    // Works on the cursor's row even outside the window, and leaves the cursor where it is.
    auto rowStart = cells_.begin() + (cursorRow_ - 1) * Columns;
    auto cursor = rowStart + (cursorColumn_ - 1);
    Cell blank{' ', attr_};
    switch (mode) {
    case 0:
        std::fill(cursor, rowStart + Columns, blank);
        break;
    case 1:
        std::fill(rowStart, cursor + 1, blank);
        break;
    case 2:
        std::fill(rowStart, rowStart + Columns, blank);
        break;
    default:
        return;
    }
    Touch();
}
