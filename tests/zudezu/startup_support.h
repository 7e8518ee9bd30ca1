// What the start-up and exit tests look for on the sysop's screen.
#pragma once
#include "console/consolemodel.h"

// The block-letter "ERROR!": "#" cells in blinking bright white on red, all
// of them within rows 8-15 and columns 20-67.
inline bool ErrorBannerShown(const ConsoleModel& console) {
    int inside = 0;
    for (int row = 1; row <= ConsoleModel::Rows; ++row) {
        for (int column = 1; column <= ConsoleModel::Columns; ++column) {
            Cell cell = console.At(row, column);
            if (cell.ch != '#') continue;
            bool inBanner = row >= 8 && row <= 15 && column >= 20 && column <= 67;
            if (!inBanner || cell.attr != 207) return false;
            ++inside;
        }
    }
    return inside > 60;
}
