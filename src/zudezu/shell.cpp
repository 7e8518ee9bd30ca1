// F5: the sysop leaves to an interactive shell while the caller waits, and
// comes back to the input that was interrupted, where it was.
#include <array>
#include <cstdint>
#include <string>

#include "display/display.h"
#include "display/scrsave.h"
#include "display/timecheck.h"
#include "platform/Platform.h"
#include "zudezu/DoorState.h"
#include "zudezu/sysopconsole.h"
#include "zudezu/zudezu.h"

void SysopShell() {
    std::array<uint16_t, ConsoleModel::CellCount> screen{};
    ScrSave(screen.data(), 0, 1);
    const int16_t row = Door.CursorRow, column = Door.CursorColumn;
    const std::string input = Door.InputResult;

    NewLines(1);
    DisplayText("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    NewLines(1);

    ConsoleModel& console = *Sys().console;
    console.SetWindow(1, ConsoleModel::Rows);
    console.ClearWindow();
    FlushConsole();
    // The shell needs the sysop's terminal in its normal mode.
    if (Sys().mirror) Sys().mirror->Suspend();
    Sys().system->RunShell();
    if (Sys().mirror) Sys().mirror->Resume();
    console.ClearWindow();

    // The time away is not the caller's inactivity.
    Door.LastKeyTime = SecondsOfDay();

    ClearScreen(0);
    NewLines(2);
    DisplayText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    PressEnter();

    RestoreScreen(screen.data());
    Door.CursorRow = row;
    Door.CursorColumn = column;
    DisplayText("", 15, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
    Door.InputResult = input;
}
