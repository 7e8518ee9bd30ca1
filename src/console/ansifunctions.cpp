#include "console/ansifunctions.h"

#include <algorithm>
#include <array>

#include "console/consolemodel.h"

namespace {

constexpr int Rows = ConsoleModel::Rows;
constexpr int Columns = ConsoleModel::Columns;

// ESC [ row ; col H  and  f: positions on the whole screen, clamped.
void CursorPosition(ConsoleModel& c, const CsiParams& p) {
    c.GotoXY(p.Get(0, 1), p.Get(1, 1));
}

// A B C D move without scrolling and stop at the screen's edge.
void CursorUp(ConsoleModel& c, const CsiParams& p) {
    c.GotoXY(std::max(1, c.CursorRow() - p.Get(0, 1)), c.CursorColumn());
}
void CursorDown(ConsoleModel& c, const CsiParams& p) {
    c.GotoXY(std::min(Rows, c.CursorRow() + p.Get(0, 1)), c.CursorColumn());
}
void CursorForward(ConsoleModel& c, const CsiParams& p) {
    c.GotoXY(c.CursorRow(), std::min(Columns, c.CursorColumn() + p.Get(0, 1)));
}
void CursorBack(ConsoleModel& c, const CsiParams& p) {
    c.GotoXY(c.CursorRow(), std::max(1, c.CursorColumn() - p.Get(0, 1)));
}

void EraseDisplay(ConsoleModel& c, const CsiParams& p) { c.EraseDisplay(p.Get(0, 0)); }
void EraseLine(ConsoleModel& c, const CsiParams& p) { c.EraseLine(p.Get(0, 0)); }

// Select graphic rendition, kept as a PC attribute byte.
void Rendition(ConsoleModel& c, const CsiParams& p) {
    uint8_t a = c.Attribute();
    int n = std::max(p.count, 1);  // ESC [ m is ESC [ 0 m
    for (int i = 0; i < n; ++i) {
        int v = i < p.count ? p.values[i] : 0;
        if (v == 0) {
            a = 0x07;
        } else if (v == 1) {
            a |= 0x08;
        } else if (v == 5) {
            a |= 0x80;
        } else if (v >= 30 && v <= 37) {
            a = static_cast<uint8_t>((a & ~0x07) | PcColourOfAnsi(v - 30));
        } else if (v >= 40 && v <= 47) {
            a = static_cast<uint8_t>((a & ~0x70) | (PcColourOfAnsi(v - 40) << 4));
        }
        // Other renditions are not the PC driver's and are ignored.
    }
    c.SetAttribute(a);
}

void SaveCursor(ConsoleModel& c, const CsiParams&) { c.SaveCursor(); }
void RestoreCursor(ConsoleModel& c, const CsiParams&) { c.RestoreCursor(); }

struct Entry {
    char final;
    AnsiFunction function;
};

constexpr std::array<Entry, 11> Table{{
    {'H', CursorPosition},
    {'f', CursorPosition},
    {'A', CursorUp},
    {'B', CursorDown},
    {'C', CursorForward},
    {'D', CursorBack},
    {'J', EraseDisplay},
    {'K', EraseLine},
    {'m', Rendition},
    {'s', SaveCursor},
    {'u', RestoreCursor},
}};

}  // namespace

int PcColourOfAnsi(int ansi) {
    static constexpr int Pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Pc[ansi & 7];
}

AnsiFunction FindAnsiFunction(char final) {
    for (const Entry& e : Table)
        if (e.final == final) return e.function;
    return nullptr;
}
