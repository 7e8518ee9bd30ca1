// CLRMOL: clears a stretch of one line on both screens.
#include "display/clrmol.h"

#include <string>

#include "display/consdev.h"
#include "display/display.h"
#include "dropfile/CallerRecord.h"
#include "platform/Platform.h"
#include "zudezu/DoorState.h"
#include "zudezu/zudezu.h"

void ClrMol(int Row, int Column, int Count, int Back) {
    if (Row < 1 || Row > 23 || Column < 1 || Column > 80 || Column + Count > 80) return;
    const std::string seq = ColourSequence(15, Back, 0) + std::string(Count > 0 ? Count : 0, ' ');

    ConsoleModel* console = Sys().console;
    if (Caller.LocalDisplay == -1 && console) {
        console->GotoXY(Row, Column);
        WriteConsoleDevice(seq + "\r\n");
    }
    if (Caller.LocalMode == 0) {
        DisplayText("", 0, 0, 0, 0, Row, Column, 0, 0, 0, 0);
        if (Sys().serial) {
            Sys().serial->ComSendText(seq);
            ServiceCarrierSignal();
        }
    }
    DisplayText("", 0, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
    if (console) console->GotoXY(Door.CursorRow, Door.CursorColumn);
}
