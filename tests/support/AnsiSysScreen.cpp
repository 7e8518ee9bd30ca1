/*
 * Turns a byte stream into a grid of characters and attributes. Feed takes one byte at a time
 * through three states: text goes to Put and LineFeed, while a sequence gathers its numbers in
 * params_ until the final byte sets Sequence to work. Colour codes go on to Rendition, which
 * rebuilds attr_, the attribute that later glyphs and blanks take. State and numbers outlive the
 * call, so a sequence may be split between two calls of Feed.
 */
#include "support/AnsiSysScreen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The PC's colour order against the ANSI digits.
constexpr uint8_t PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Runs one step past the end so that the last field is closed too; an empty string therefore gives
// one -1, not an empty list. "5;;x" gives 5, -1, -2. Six or more digits also give -2, which keeps
// std::stoi in range.
std::vector<int> Numbers(const std::string& params) {
    std::vector<int> numbers;
    std::string field;
    for (size_t i = 0; i <= params.size(); ++i) {
        if (i == params.size() || params[i] == ';') {
            int value = -1;  // missing
            if (!field.empty() && field.size() < 6 &&
                field.find_first_not_of("0123456789") == std::string::npos)
                value = std::stoi(field);
            else if (!field.empty())
                value = -2;  // not a number
            numbers.push_back(value);
            field.clear();
        } else {
            field += params[i];
        }
    }
    return numbers;
}

}  // namespace

AnsiSysScreen::AnsiSysScreen() = default;

void AnsiSysScreen::Put(uint8_t ch) {
    cells_[row_][column_] = {ch, attr_};
    if (++column_ == Columns) {
        column_ = 0;
        LineFeed();
    }
}

void AnsiSysScreen::LineFeed() {
    if (row_ < Rows - 1) {
        ++row_;
        return;
    }
    // Top row first, so each row is read before it is overwritten.
    for (int r = 0; r + 1 < Rows; ++r)
        std::copy(std::begin(cells_[r + 1]), std::end(cells_[r + 1]), std::begin(cells_[r]));
    for (Cell& cell : cells_[Rows - 1]) cell = {' ', attr_};
}

void AnsiSysScreen::Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
        case State::Text:
            switch (c) {
            case 0x1B: state_ = State::Escape; break;
            case 0x07: break;
            case 0x08: if (column_ > 0) --column_; break;
            case 0x0A: LineFeed(); break;
            case 0x0D: column_ = 0; break;
            case 0x09:
                // At least one blank, so a tab at column_ 8 runs to 16. From 79 Put wraps to 0,
                // which ends the loop as well.
                do Put(' '); while (column_ % 8 != 0);
                break;
            default: Put(c); break;
            }
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
                params_.clear();
            } else {
                Put(0x1B);
                state_ = State::Text;
                // Takes the same byte again as text, so a second ESC starts a sequence of its own.
                // If i is 0 it wraps, and the loop's ++i brings it back to 0.
                --i;
            }
            break;
        case State::Csi:
            if ((c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?') {
                params_ += static_cast<char>(c);
            } else {
                state_ = State::Text;
                Sequence(static_cast<char>(c));
            }
            break;
        }
    }
}

void AnsiSysScreen::Sequence(char final) {
    const std::vector<int> n = Numbers(params_);
    // Missing, zero and unreadable numbers all become 1, so the cursor position below cannot go
    // under 0.
    auto arg = [&](size_t i) { return i < n.size() && n[i] > 0 ? n[i] : 1; };
    switch (final) {
    case 'H':
    case 'f': {
        const int row = arg(0), column = arg(1);
        if (row <= Rows && column <= Columns) {
            row_ = row - 1;
            column_ = column - 1;
        }
        break;
    }
    case 'A': row_ = std::max(0, row_ - arg(0)); break;
    case 'B': row_ = std::min(Rows - 1, row_ + arg(0)); break;
    case 'C': column_ = std::min(Columns - 1, column_ + arg(0)); break;
    case 'D': column_ = std::max(0, column_ - arg(0)); break;
    case 's': savedRow_ = row_; savedColumn_ = column_; break;
    case 'u': row_ = savedRow_; column_ = savedColumn_; break;
    case 'J':
        if (params_ == "2") {
            for (auto& row : cells_)
                for (Cell& cell : row) cell = {' ', attr_};
            row_ = column_ = 0;
        }
        break;
    case 'K':
        for (int c = column_; c < Columns; ++c) cells_[row_][c] = {' ', attr_};
        break;
    case 'm': Rendition(); break;
    default: break;
    }
}

void AnsiSysScreen::Rendition() {
    // ESC [ m without a number yields one -1 and so resets everything.
    for (int v : Numbers(params_)) {
        if (v == -1) v = 0;
        if (v == 0) {
            fore_ = 7;
            back_ = 0;
            bright_ = blink_ = reverse_ = concealed_ = false;
        } else if (v == 1) {
            bright_ = true;
        } else if (v == 5) {
            blink_ = true;
        } else if (v == 7) {
            reverse_ = true;
        } else if (v == 8) {
            concealed_ = true;
        } else if (v >= 30 && v <= 37) {
            fore_ = PcColour[v - 30];
        } else if (v >= 40 && v <= 47) {
            back_ = PcColour[v - 40];
        }
    }
    uint8_t f = fore_, b = back_;
    // Swaps copies, so a later m starts from the colours as set. After a reset, 1;33;44 gives 6 |
    // 8 | 1 << 4 = 0x1E; with 7 added it is 1 | 8 | 6 << 4 = 0x69. Concealing comes after the
    // swap, to take the background actually shown.
    if (reverse_) std::swap(f, b);
    if (concealed_) f = b;
    attr_ = static_cast<uint8_t>(f | (bright_ ? 0x08 : 0) | b << 4 | (blink_ ? 0x80 : 0));
}

std::string AnsiSysScreen::Dump() const {
    std::string text;
    char buffer[8];
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            std::snprintf(buffer, sizeof buffer, "%02x%02x ", cells_[r][c].ch, cells_[r][c].attr);
            text += buffer;
        }
        text += '\n';
    }
    return text + "cursor " + std::to_string(row_ + 1) + "," + std::to_string(column_ + 1) + "\n";
}
