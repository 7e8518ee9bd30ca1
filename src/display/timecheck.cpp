// The time limit and keyboard inactivity, checked on every pass of the input
// loop; and the line reset done while the caller sits idle.
#include "display/timecheck.h"

#include <algorithm>
#include <string>

#include "display/display.h"
#include "display/utilities.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/notices.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int16_t FOSSIL_PRESENT = 0x1954;
constexpr int16_t HANDSHAKE_BOTH = 3;  // XON/XOFF and RTS/CTS

constexpr int32_t ResetWindows[][2] = {{50, 55}, {110, 115}};

bool InResetWindow(int32_t idle) {
    for (const auto& w : ResetWindows)
        if (idle >= w[0] && idle <= w[1]) return true;
    return false;
}

int32_t InactivityLimit() { return Door.KeyboardTimeout < 60 ? 300 : Door.KeyboardTimeout; }

// "Keyboard timeout after 4.0 minutes . . ." for 240 seconds.
std::string TimeoutMessage(int seconds) {
    return "Keyboard timeout after " + std::to_string(seconds / 60) + "." +
           std::to_string(seconds % 60 * 100 / 60) + " minutes . . .";
}

// The two seconds the line stays closed, ended just past the turn of a
// second: the pass after the reset then runs at once, in the second it
// would have run in anyway, instead of after a short wait of its own for
// that second to turn. Never shorter than the door's other two-second
// pauses.
void PauseClosed() {
    FlushBeforeBlocking();
    if (!Sys().clock) return;
    Clock& clock = *Sys().clock;
    constexpr int Shortest = 2 * 10000 * 18 / 182;  // Pause(2): 36 ticks
    int ms = 2000 - clock.MillisecondsIntoSecond() + SecondTurnMarginMs;
    if (ms < Shortest) ms += 1000;
    clock.SleepMilliseconds(ms);
}

// Closes and reopens the line, which clears a modem or driver that has got
// stuck while the caller waits. The carrier-loss signal stays off meanwhile;
// closing never hangs up (the serial layer keeps DTR up).
void ResetLine() {
    SerialLine* line = Sys().serial;
    if (!line) return;
    line->EnableCarrierSignal(false);
    line->ComClose();
    PauseClosed();
    if (Door.UseFossil == 1) {
        line->ComOpen(Caller.ComPort, Door.FossilStatus, 0, 0, 0, HANDSHAKE_BOTH, 1);
        if (Door.FossilStatus != FOSSIL_PRESENT) FossilMissing();
    } else {
        line->ComOpen(Caller.ComPort, Door.ComIrq, 0, 0, 0, HANDSHAKE_BOTH, 0);
    }
    if (line->ComCarrierLost()) CarrierLossHandler();
    line->EnableCarrierSignal(true);
    Caller.LocalMode = 0;
}

}  // namespace

void FossilMissing() {
    LogEndWithoutError(err::DeviceUnavailable, 0,
             "Fossil driver not initialized!: with /FD the caller must be on standard input "
             "and output, open for reading and writing");
    ClearScreen(0);
    DisplayText("Fossil driver not initialized!", 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
    Pause(5);
    ExitDoor("Y");
}

int32_t SecondsOfDay() {
    if (!Sys().clock) return 0;
    const std::string t = Sys().clock->TimeText();
    int32_t fields[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        for (size_t i = static_cast<size_t>(f) * 3; i < static_cast<size_t>(f) * 3 + 2 && i < t.size(); ++i)
            if (t[i] >= '0' && t[i] <= '9') fields[f] = fields[f] * 10 + (t[i] - '0');
    }
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

int32_t NextTimeCheckDue(int32_t LastKey, int32_t Now) {
    // Time that ran out at a status refresh ends the door at the next pass.
    if (Door.TimeLeft < 2) return Now + 1;
    const int32_t idle = Now - LastKey;
    // The limit is passed one second after it is reached.
    int32_t due = idle > InactivityLimit() ? Now + 1 : LastKey + InactivityLimit() + 1;
    // Every second of a window resets the line again.
    if (InResetWindow(idle + 1)) return Now + 1;
    for (const auto& w : ResetWindows)
        if (idle < w[0]) due = std::min(due, LastKey + w[0]);
    return due;
}

void CheckTime(int32_t& LastKey) {
    if (LastKey < 1) LastKey = SecondsOfDay();
    const int32_t idle = SecondsOfDay() - LastKey;
    if (Door.KeyboardTimeout < 60) Door.KeyboardTimeout = 300;

    if (idle > Door.KeyboardTimeout) {
        sessionlog::DoorEnd("inactive");
        NewLines(2);
        DisplayText(TimeoutMessage(Door.KeyboardTimeout).c_str(), 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
        Pause(3);
        ExitDoor("Y");
    }
    if (Door.TimeLeft < 2) {
        sessionlog::DoorEnd("out-of-time");
        NewLines(1);
        DisplayText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
        ExitDoor("Y");
    }
    if (Sys().console) Sys().console->GotoXY(Door.CursorRow, Door.CursorColumn);
    if (InResetWindow(idle) && (Caller.LocalMode == 0 || Caller.ConnectRate != "LOCAL")) ResetLine();
}
