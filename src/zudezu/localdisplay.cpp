// F9: the sysop's screen on or off. Off, only the caller sees the door; on
// again, the screen starts blank under a fresh status line and fills with the
// next output.
#include "display/statusline.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysopconsole.h"

namespace {
constexpr uint8_t StatusAttribute = 0x70;  // black on white
constexpr uint8_t PlainAttribute = 0x07;   // white on black
constexpr int TextRows = 23;
}  // namespace

void ToggleLocalDisplay() {
    ConsoleModel& console = *Sys().console;
    // Watchers show the model whatever the flag says: only the flag, which
    // goes back to the BBS, changes.
    if (Door.KeepScreenModel == 1) {
        Caller.LocalDisplay = Caller.LocalDisplay == 0 ? -1 : 0;
        return;
    }
    if (Caller.LocalDisplay == 0) {
        Caller.LocalDisplay = -1;
        console.SetWindow(1, ConsoleModel::Rows);
        for (int row = TextRows + 1; row <= ConsoleModel::Rows; ++row) {
            for (int column = 1; column <= ConsoleModel::Columns; ++column) {
                console.PutCell(row, column, ' ', StatusAttribute);
            }
        }
        console.SetAttribute(PlainAttribute);
        console.SetWindow(1, TextRows);
        console.SetCursorVisible(true);
        console.GotoXY(1, 1);
        StatusLine();
    } else {
        Caller.LocalDisplay = 0;
        console.SetWindow(1, ConsoleModel::Rows);
        console.SetAttribute(PlainAttribute);
        console.SetCursorVisible(false);
        console.GotoXY(1, 1);
        console.ClearWindow();
    }
    FlushConsole();
}
