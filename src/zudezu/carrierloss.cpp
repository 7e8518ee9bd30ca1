// The caller's modem dropped the line: tell the sysop, give the drop file
// back to the BBS, end.
#include <string>

#include "display/display.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace {

void ShowCarrierLost() {
    ClearScreen(0);
    // The local screen only: there is nobody left on the line.
    ConsoleModel& console = *Sys().console;
    console.GotoXY(10, 20);
    console.Write(ColourSequence(12, 0, 0) + "Carrier lost ...");
    console.Write(ColourSequence(11, 0, 0) + " Loading " + Door.BbsName + "\r\n");
    FlushConsole();
}

}  // namespace

void CarrierLossHandler() {
    // Whatever the farewell path still sends must not bring us back here.
    Sys().serial->EnableCarrierSignal(false);
    sessionlog::DoorEnd("hung-up");
    if (LocalScreenShown()) DoorEntry(ShowCarrierLost);
    ExitDoor("N");
}
