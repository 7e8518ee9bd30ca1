// F5: the sysop leaves to an interactive shell while the caller waits, and
// comes back to the input that was interrupted, where it was.
#include <cstdint>
#include <string>

#include "display/display.h"
#include "display/timecheck.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysopconsole.h"
#include "zudezu/zudezu.h"

void SysopShell() {
    // A watcher's shell runs in the watcher, as the watcher's user, on its
    // terminal. The door runs one itself only for the sysop at its own
    // terminal in a local session: never for a remote caller.
    WatchPoint* watch = Sys().watch;
    const int from = Door.SysopKeyFrom;
    const bool watchers = from != 0 && watch;
    const bool own = from == 0 && Sys().mirror && Caller.LocalMode == 1;
    if (!watchers && !own) return;
    const InterruptedInput saved;

    const char* notice = "Sysop has exited to DOS ...";
    if (Door.CursorRow >= 23 && Caller.AnsiActive == -1) {
        // The row after an input on the text window's last row (a
        // press-ENTER prompt) is the caller's row 24, reached by placing the
        // cursor: a new line there would scroll the caller's screen. The
        // sysop's screen is cleared for the shell at once.
        if (Caller.LocalMode == 0) {
            const std::string colour = Caller.AnsiGraphics == -1 ? ColourSequence(12, 0, 0) : "";
            Sys().serial->ComSendText("\x1b[24;1f" + colour + notice + "\x1b[0m");
            ServiceCarrierSignal();
        }
    } else {
        NewLines(1);
        DisplayText(notice, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
        NewLines(1);
    }

    ConsoleModel& console = *Sys().console;
    console.SetWindow(1, ConsoleModel::Rows);
    console.ClearWindow();
    // The caller is told now, not when the shell is over: a display step
    // around the wait the key came in may still be holding the text.
    FlushBeforeBlocking();
    if (watchers) {
        watch->Hold(from);
        watch->RunShell(from);
        watch->Hold(0);
    } else {
        // The shell needs the sysop's terminal in its normal mode.
        Sys().mirror->Suspend();
        Sys().system->RunShell();
        Sys().mirror->Resume();
    }
    console.ClearWindow();
    // Whatever the shell left on the caller's terminal is not the door's.
    if (Sys().serial) Sys().serial->ForgetTerminal();

    // The time away is not the caller's inactivity.
    Door.LastKeyTime = SecondsOfDay();

    ClearScreen(0);
    NewLines(2);
    DisplayText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    PressEnter();

    saved.Resume();
}
