// The services the door reaches the machine through. main() wires the real
// ones; unit tests wire fakes.
#pragma once
#include "os/clock.h"
#include "console/consolemirror.h"
#include "console/consolemodel.h"
#include "console/keysource.h"
#include "line/linetable.h"
#include "os/notices.h"
#include "line/serialline.h"
#include "os/system.h"
#include "machine/waiter.h"
#include "machine/watchpoint.h"

#include <functional>

struct Platform {
    SerialLine* serial = nullptr;
    // Picks the backend of the caller's line at start; null: `serial` is
    // the line (the fakes of the unit tests).
    LineTable* lines = nullptr;
    ConsoleModel* console = nullptr;
    ConsoleMirror* mirror = nullptr;  // null: headless
    KeySource* keys = nullptr;
    Clock* clock = nullptr;
    Waiter* waiter = nullptr;
    System* system = nullptr;
    Notices* notices = nullptr;  // null: nowhere to say them
    WatchPoint* watch = nullptr;  // null: the session cannot be watched
    // No sysop's terminal: nobody can play a local session.
    bool headless = false;
    // Start-up calls it once the caller's line is chosen: the sysop's
    // console is decided against everything that line uses. Null: there is
    // no caller at all (start-up's own end screens, before the drop file).
    // Empty: the console is already wired (LOCAL, the unit tests' fakes).
    std::function<void(const LineChoice*)> chooseConsole;
};

Platform& Sys();

// Brings the sysop's terminal up to date with the model (no-op headless).
void FlushConsole();
// Before the door blocks (a wait, a pause, the sysop's shell): the sysop's
// terminal drawn and the caller sent what a display step holds.
void FlushBeforeBlocking();
