// F10: the sysop and the caller type into the same line on both screens
// until the sysop presses Esc. The minutes spent chatting are given back.
#include <cstdint>
#include <string>

#include "display/display.h"
#include "display/statusline.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysopconsole.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int MinutesPerDay = 1440;

std::string ClockMinuteText() { return Sys().clock->TimeText().substr(0, 5); }

int MinuteOfDay() {
    const std::string hhmm = ClockMinuteText();
    return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2));
}

}  // namespace

void SysopChat() {
    const int16_t shownBefore = Caller.LocalDisplay;
    Caller.LocalDisplay = -1;
    const InterruptedInput saved;

    ClearScreen(0);
    std::string opening = "Sysop CHAT active at " + ClockMinuteText();
    DisplayText(opening, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);

    const int startMinute = MinuteOfDay();
    Door.ChatActive = 1;
    WatchPoint* watch = Sys().watch;
    if (watch && Door.SysopKeyFrom != 0) watch->Hold(Door.SysopKeyFrom);
    Door.CursorRow = 3;
    Door.CursorColumn = 1;

    for (;;) {
        Sys().console->GotoXY(Door.CursorRow, Door.CursorColumn);
        if (Door.InputResult == Door.EscChar) break;
        InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    }

    Door.InputResult.clear();
    // The chat's screen is counted as the terminal's own from here on.
    if (Sys().serial) Sys().serial->ForgetTerminal();
    NewLines(2);
    std::string closing = "Sysop CHAT ended at " + ClockMinuteText();
    DisplayText(closing, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);

    int chatMinutes = MinuteOfDay() - startMinute;
    if (chatMinutes < 0) chatMinutes += MinutesPerDay;  // the chat passed midnight
    AddTimeAdjust(-chatMinutes);
    StatusLine();

    Door.ChatActive = 0;
    if (watch) watch->Hold(0);
    Caller.LocalDisplay = shownBefore;
    if (shownBefore == 0 && Door.KeepScreenModel != 1) {
        ConsoleModel& console = *Sys().console;
        console.SetAttribute(0x07);
        console.SetWindow(1, ConsoleModel::Rows);
        console.ClearWindow();
    }

    PressEnter();
    saved.Resume();
}
