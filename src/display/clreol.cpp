// CLREOL: clears from a position to the end of its line on both screens.
#include "display/clreol.h"

#include <string>

#include "display/consdev.h"
#include "display/display.h"
#include "display/outputstep.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

void SendClearAt(int Row, int Column, const std::string& Seq) {
    OutputStep step;
    ConsoleModel* console = Sys().console;
    if (LocalScreenShown() && console) {
        console->GotoXY(Row, Column);
        WriteConsoleDevice(Seq + "\r\n");
    }
    if (Caller.LocalMode == 0) {
        DisplayText("", 0, 0, 0, 0, Row, Column, 0, 0, 0, 0);
        if (Sys().serial) {
            Sys().serial->ComSendText(Seq);
            ServiceCarrierSignal();
        }
    }
    DisplayText("", 0, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
    if (console) console->GotoXY(Door.CursorRow, Door.CursorColumn);
    step.End();
}

void ClrEol(int Row, int Column, int Back) {
    if (Row < 1 || Row > 23 || Column < 1 || Column > 80) return;
    SendClearAt(Row, Column, ColourSequence(15, Back, 0) + "\x1b[0K");
}
