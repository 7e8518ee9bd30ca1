// The input a sysop shell or chat interrupts, saved and given back.
#include "display/display.h"
#include "display/scrsave.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysopconsole.h"

InterruptedInput::InterruptedInput()
    : row_(Door.CursorRow), column_(Door.CursorColumn), input_(Door.InputResult) {
    ScrSave(screen_.data(), 0, 1);
}

void InterruptedInput::Resume() const {
    RestoreScreen(screen_.data());
    Door.CursorRow = row_;
    Door.CursorColumn = column_;
    DisplayText("", 15, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
    Door.InputResult = input_;
}
