// The sysop's keys: a table from PC key code to action. InputLine hands every
// local key here; a key without an entry does nothing. Adding a key is adding
// one function and one row.
#include <string>

#include "display/display.h"
#include "display/statusline.h"
#include "dropfile/callerrecord.h"
#include "zudezu/doorstate.h"
#include "zudezu/sessionlog.h"
#include "zudezu/sysopconsole.h"
#include "zudezu/zudezu.h"

namespace {

using Action = KeyOutcome (*)();

struct SysopKeyEntry {
    int code;
    const char* name;
    Action action;
};

// The BBS's own convention for these flags: -1 on, 0 off.
void Flip(int16_t& flag) { flag = flag == -1 ? 0 : -1; }

KeyOutcome AdjustTime(int minutesTaken) {
    AddTimeAdjust(minutesTaken);
    StatusLine();
    return KeyOutcome::Continue;
}

KeyOutcome AdjustLevel(int step) {
    Caller.SecurityLevel += step;
    StatusLine();
    return KeyOutcome::Continue;
}

// The help line is redrawn from scratch so that it shows the flag's new state.
KeyOutcome FlipShownOnHelpLine(int16_t& flag) {
    Flip(flag);
    Door.HelpLineShown = 0;
    HelpLine();
    return KeyOutcome::Continue;
}

// Alt-X and Alt-N mark what the PCBoard caller does after the door.
KeyOutcome FlipSysopNext(const char* mark) {
    if (Caller.DropFileKind != 1 && Caller.DropFileKind != 2) return KeyOutcome::Continue;
    Caller.SysopNext = Caller.SysopNext == mark ? " " : mark;
    if (LocalScreenShown()) StatusLine();
    return KeyOutcome::Continue;
}

KeyOutcome TimeUp() { return AdjustTime(-5); }
KeyOutcome TimeDown() { return AdjustTime(5); }
KeyOutcome LevelDown() { return AdjustLevel(-1); }
KeyOutcome LevelUp() { return AdjustLevel(1); }

KeyOutcome ToggleHelp() {
    HelpLine();
    return KeyOutcome::Continue;
}

KeyOutcome FlipPrinter() { return FlipShownOnHelpLine(Caller.PrinterOn); }
KeyOutcome FlipPageBell() { return FlipShownOnHelpLine(Caller.PageBell); }
KeyOutcome FlipCallerAlarm() { return FlipShownOnHelpLine(Caller.CallerAlarm); }

KeyOutcome Shell() {
    SysopShell();
    return KeyOutcome::Continue;
}

KeyOutcome BackToBbs() {
    sessionlog::DoorEnd("sysop");
    ExitDoor("Y");
}

KeyOutcome LocalDisplaySwitch() {
    ToggleLocalDisplay();
    return KeyOutcome::Continue;
}

KeyOutcome Chat() {
    if (Door.ChatActive == 0) SysopChat();
    return KeyOutcome::Continue;
}

KeyOutcome EndChat() {
    if (Door.ChatActive != 1) return KeyOutcome::Continue;
    Door.InputResult = Door.EscChar;
    return KeyOutcome::EndInput;
}

KeyOutcome NextX() { return FlipSysopNext("X"); }
KeyOutcome NextN() { return FlipSysopNext("N"); }

const SysopKeyEntry SysopKeys[] = {
    {0x4800, "Up: Time+", TimeUp},
    {0x5000, "Down: Time-", TimeDown},
    {0x4B00, "Left: Level-", LevelDown},
    {0x4D00, "Right: Level+", LevelUp},
    {0x4700, "Home: help line", ToggleHelp},
    {0x3D00, "F3: printer", FlipPrinter},
    {0x3E00, "F4: page bell", FlipPageBell},
    {0x3F00, "F5: shell", Shell},
    {0x4100, "F7: caller alarm", FlipCallerAlarm},
    {0x4200, "F8: back to the BBS", BackToBbs},
    {0x4300, "F9: local display", LocalDisplaySwitch},
    {0x4400, "F10: chat", Chat},
    {27, "Esc: end chat", EndChat},
    {0x2D00, "Alt-X: next X", NextX},
    {0x3100, "Alt-N: next N", NextN},
};

}  // namespace

KeyOutcome DispatchSysopKey(int KeyCode) {
    for (const SysopKeyEntry& entry : SysopKeys) {
        if (entry.code == KeyCode) return entry.action();
    }
    return KeyOutcome::Continue;
}

void SysopKey(int KeyCode) {
    DoorEntry([KeyCode] { DispatchSysopKey(KeyCode); });
}
