#include "line/wireencoder.h"

#include <algorithm>

namespace {

constexpr char ESC = '\x1b';
// A longer parameter text is no sequence of ours (as in the PC filter).
constexpr size_t MaxParams = 64;
// Rows every caller's terminal has: the door's 23 and the row under them.
// A line feed above the last of them never scrolls.
constexpr int Rows = 24;
constexpr int Columns = 80;

bool IsParamByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
// One cell each on both terminals.
bool IsPrintable(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c >= 0x80; }

// The number of a parameter: empty is `empty`, anything not a small decimal -1.
int Number(std::string_view p, int empty) {
    if (p.empty()) return empty;
    if (p.size() > 4) return -1;
    int value = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void AppendCsi(std::string& out, int count, char final) {
    out += ESC;
    out += '[';
    if (count != 1) out += std::to_string(count);
    out += final;
}

// The shortest way from the known place (row, column) to (toRow, toColumn)
// by relative moves. A line feed is used only where a carriage return goes
// first, so a terminal that adds one to it still lands right.
std::string RelativeMove(int row, int column, int toRow, int toColumn) {
    std::string vertical;
    if (toRow > row) {
        AppendCsi(vertical, toRow - row, 'B');
    } else if (toRow < row) {
        AppendCsi(vertical, row - toRow, 'A');
    }
    if (toColumn == 1) {
        const int down = toRow - row;
        if (column != 1 || down > 0) {
            std::string move = "\r";
            if (down > 0 && down <= 3)
                move.append(static_cast<size_t>(down), '\n');
            else
                move += vertical;
            return move;
        }
        return vertical;
    }
    std::string horizontal;
    if (toColumn == column - 1) {
        horizontal = "\b";
    } else if (toColumn > column) {
        AppendCsi(horizontal, toColumn - column, 'C');
    } else if (toColumn < column) {
        AppendCsi(horizontal, column - toColumn, 'D');
        std::string fromStart = "\r";
        AppendCsi(fromStart, toColumn - 1, 'C');
        if (fromStart.size() < horizontal.size()) horizontal = fromStart;
    }
    return vertical + horizontal;
}

std::string AbsoluteMove(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

void WireEncoder::SetLiteral(bool on) { literal_ = on; }

void WireEncoder::SendBrightColours(bool on) {
    if (on == bright_) return;
    bright_ = on;
    filter_.SendBrightColours(on);
    // The same codes give another foreground on an xterm now.
    haveKnown_ = false;
}

void WireEncoder::Reset() {
    filter_.Reset();
    state_ = State::Text;
    params_.clear();
    have_ = want_ = Pen{};
    haveKnown_ = wantKnown_ = false;
    haveAt_ = pending_ = false;
}

void WireEncoder::Forget() {
    // What the door asked for and has not had sent still goes out.
    haveAt_ = false;
    haveKnown_ = false;
}

void WireEncoder::Encode(std::string_view in, std::string& out) {
    if (literal_) {
        filter_.Encode(in, out);
        return;
    }
    out.reserve(out.size() + in.size());
    size_t i = 0;
    // A screen file that ended inside a sequence: the door's next bytes
    // complete it, as in the literal stream.
    for (; i < in.size() && filter_.InSequence(); ++i) {
        filter_.Encode(in.substr(i, 1), out);
        LoseCursor();
        LosePen();
    }
    for (; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        switch (state_) {
        case State::Text:
            if (c == ESC) {
                state_ = State::Escape;
            } else if (IsPrintable(c)) {
                size_t end = i + 1;
                while (end < in.size() && IsPrintable(static_cast<unsigned char>(in[end]))) ++end;
                Text(in.substr(i, end - i), out);
                i = end - 1;
            } else {
                OtherControl(static_cast<char>(c), out);
            }
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
                params_.clear();
                break;
            }
            // Another escape, or ESC and one byte: passed, and then
            // nothing is known (a reset or a restore among them).
            SyncAll(out);
            out += ESC;
            if (c != ESC) {
                out += static_cast<char>(c);
                state_ = State::Text;
            }
            LoseCursor();
            LosePen();
            break;
        case State::Csi:
            if (IsParamByte(c) && params_.size() < MaxParams) {
                // The parameters as one run, up to the limit.
                size_t end = i + 1;
                while (end < in.size() && IsParamByte(static_cast<unsigned char>(in[end])) &&
                       params_.size() + (end - i) < MaxParams)
                    ++end;
                params_.append(in.substr(i, end - i));
                i = end - 1;
            } else if (IsFinalByte(c)) {
                state_ = State::Text;
                Sequence(static_cast<char>(c), out);
            } else {
                // Not a sequence after all: what came passes, and this byte
                // is looked at afresh.
                SyncAll(out);
                out += ESC;
                out += '[';
                out += params_;
                LoseCursor();
                LosePen();
                state_ = State::Text;
                --i;
            }
            break;
        }
    }
}

void WireEncoder::Text(std::string_view run, std::string& out) {
    SyncAll(out);
    out.append(run);
    if (!haveAt_) return;
    const int last = haveColumn_ + static_cast<int>(run.size()) - 1;
    // Past the last column the PC driver has wrapped and xterm not yet.
    if (last < Columns)
        haveColumn_ = last + 1;
    else
        haveAt_ = false;
}

void WireEncoder::OtherControl(char c, std::string& out) {
    int row = 0, column = 0;
    switch (c) {
    case '\r':
        if (Target(row, column))
            MoveTo(row, 1);
        else
            out += c;
        return;
    case '\n':
        if (Target(row, column) && row < Rows) {
            MoveTo(row + 1, column);
        } else {
            // It may scroll, filling a row in the colour of the moment.
            SyncAll(out);
            out += c;
            LoseCursor();
        }
        return;
    case '\b':
        if (Target(row, column))
            MoveTo(row, std::max(1, column - 1));
        else
            out += c;
        return;
    case '\a':
        out += c;
        return;
    default:
        // A tab, a form feed, a glyph of the PC's low codes: as it is.
        SyncAll(out);
        out += c;
        LoseCursor();
        return;
    }
}

void WireEncoder::Sequence(char final, std::string& out) {
    auto verbatim = [&] {
        out += ESC;
        out += '[';
        out += params_;
        out += final;
    };
    switch (final) {
    case 'm':
        Rendition(out);
        return;
    case 'H':
    case 'f': {
        const size_t semicolon = params_.find(';');
        const std::string_view all = params_;
        const int row = Number(all.substr(0, semicolon), 1);
        const int column =
            semicolon == std::string::npos ? 1 : Number(all.substr(semicolon + 1), 1);
        if (row >= 1 && row <= Rows && column >= 1 && column <= Columns) {
            MoveTo(row, column);
        } else {
            // Off the screen: each terminal has its own limit.
            pending_ = false;
            verbatim();
            haveAt_ = false;
        }
        return;
    }
    case 'J':
        if (params_ == "2") {
            SyncPen(out);
            out += "\x1b[2J";
            // The PC driver homes the cursor, xterm leaves it: the literal
            // stream homes it on both.
            haveAt_ = false;
            MoveTo(1, 1);
            return;
        }
        break;
    case 'K':
        if (params_.empty() || params_ == "0") {
            SyncAll(out);
            out += "\x1b[K";
            return;
        }
        if (params_ == "1" || params_ == "2") {
            SyncAll(out);
            verbatim();
            return;
        }
        break;
    case 'n':
    case 's':
        // The answer or the saved place is the cursor's.
        SyncCursor(out);
        verbatim();
        return;
    default:
        break;
    }
    SyncAll(out);
    verbatim();
    LoseCursor();
}

void WireEncoder::Rendition(std::string& out) {
    Pen pen = want_;
    bool known = wantKnown_;
    bool modelled = true;
    size_t start = 0;
    for (;;) {
        const size_t end = params_.find(';', start);
        const std::string_view p =
            std::string_view(params_).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const int value = Number(p, 0);
        if (value == 0) {
            pen = Pen{};
            known = true;
        } else if (value == 1) {
            pen.bold = true;
        } else if (value == 5) {
            pen.blink = true;
        } else if (value >= 30 && value <= 37) {
            pen.fore = value - 30;
        } else if (value >= 40 && value <= 47) {
            pen.back = value - 40;
        } else {
            modelled = false;
            break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (modelled && known) {
        // Sent when a cell needs it, and then only what changed.
        want_ = pen;
        wantKnown_ = true;
        return;
    }
    std::string sequence = "\x1b[" + params_ + "m";
    PassLiteral(sequence, out);
    if (!modelled) LosePen();
}

void WireEncoder::PassLiteral(std::string_view bytes, std::string& out) {
    SyncPen(out);
    if (wantKnown_) filter_.Assume(want_.bold, want_.fore);
    filter_.Encode(bytes, out);
}

void WireEncoder::EncodeAsIs(std::string_view in, std::string& out) {
    if (literal_) {
        filter_.Encode(in, out);
        return;
    }
    SyncCursor(out);
    PassLiteral(in, out);
    LoseCursor();
    LosePen();
}

void WireEncoder::Settle(std::string& out) {
    if (!literal_) SyncCursor(out);
}

void WireEncoder::Finish(std::string& out) {
    if (!literal_) SyncAll(out);
}

bool WireEncoder::Target(int& row, int& column) const {
    if (pending_) {
        row = wantRow_;
        column = wantColumn_;
        return true;
    }
    if (haveAt_) {
        row = haveRow_;
        column = haveColumn_;
        return true;
    }
    return false;
}

void WireEncoder::SyncCursor(std::string& out) {
    if (!pending_) return;
    pending_ = false;
    if (haveAt_ && haveRow_ == wantRow_ && haveColumn_ == wantColumn_) return;
    std::string move = AbsoluteMove(wantRow_, wantColumn_);
    if (haveAt_) {
        std::string relative = RelativeMove(haveRow_, haveColumn_, wantRow_, wantColumn_);
        if (relative.size() < move.size()) move = std::move(relative);
    }
    out += move;
    haveAt_ = true;
    haveRow_ = wantRow_;
    haveColumn_ = wantColumn_;
}

void WireEncoder::SyncPen(std::string& out) {
    if (!wantKnown_ || (haveKnown_ && have_ == want_)) return;
    const std::string fore = "3" + std::to_string(want_.fore);
    const std::string back = "4" + std::to_string(want_.back);
    // The bright form after the PC's, which ignores it.
    const std::string bright = "9" + std::to_string(want_.fore);

    // A reset, then everything: the only way to turn bold or blink off.
    std::string full = "0";
    if (want_.bold) full += ";1";
    if (want_.blink) full += ";5";
    full += ";" + fore + ";" + back;
    if (bright_ && want_.bold) full += ";" + bright;

    std::string params = full;
    if (haveKnown_ && !(have_.bold && !want_.bold) && !(have_.blink && !want_.blink)) {
        std::string change;
        auto add = [&change](const std::string& p) {
            if (!change.empty()) change += ';';
            change += p;
        };
        const bool foreChanges = have_.fore != want_.fore;
        if (want_.bold && !have_.bold) add("1");
        if (want_.blink && !have_.blink) add("5");
        if (foreChanges) add(fore);
        if (have_.back != want_.back) add(back);
        if (bright_ && want_.bold && (foreChanges || !have_.bold)) add(bright);
        if (change.size() < params.size()) params = change;
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    have_ = want_;
    haveKnown_ = true;
}
