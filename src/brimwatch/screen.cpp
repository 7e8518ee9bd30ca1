/*
 * Unpacks a screen image into the console model row by row, two bytes to a cell.
 */
#include "brimwatch/screen.h"

#include "console/consolemodel.h"

namespace brimwatch {

void ApplyScreen(const watch::ScreenImage& image, ConsoleModel& model) {
    size_t at = 0;
    for (int row = 1; row <= ConsoleModel::Rows; ++row)
        for (int column = 1; column <= ConsoleModel::Columns; ++column, at += 2)
            model.PutCell(row, column, static_cast<uint8_t>(image.cells[at]),
                          static_cast<uint8_t>(image.cells[at + 1]));
    // Placed after the cells, so the cursor ends where the image has it even if writing cells
    // moves it.
    model.GotoXY(image.cursorRow, image.cursorColumn);
    model.SetCursorVisible(image.cursorVisible);
}

}  // namespace brimwatch
