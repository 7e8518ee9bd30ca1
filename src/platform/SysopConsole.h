// Which terminal is the sysop's console, decided once at start. Only a local
// session (the command-line word LOCAL) takes the door's own standard
// streams; every other session takes the terminal device the sysop named
// (RERUDIRAR_CONSOLE) or runs headless. A named device that is the caller's
// connection (the same pty, socket or pipe, /dev/tty under a host included)
// is refused: the caller's bytes must never become sysop keys or a shell.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CursesTerminal.h"
#include "platform/StderrNotices.h"

struct SysopConsoleRequest {
    bool local = false;           // the command-line word LOCAL
    bool fossil = false;          // "/FD": the standard streams are the caller's line
    std::string consoleDevice;    // RERUDIRAR_CONSOLE, empty when unset
    // The caller's line in direct mode: is this descriptor one of the
    // serial devices a COM port may name?
    std::function<bool(int fd)> isSerialDevice;
    // Sockets the host handed over: any of them may be the caller's line.
    std::vector<int> callerSockets;
};

struct SysopConsoleChoice {
    std::unique_ptr<CursesTerminal> terminal;  // null: headless
    // What the sysop should hear about the choice (a console refused or
    // unusable, a terminal too small), one line each.
    std::vector<std::string> problems;
    // How standard error may be used: never when it is the caller's line,
    // held back while the screen occupies it.
    StderrNotices::Mode errorStream = StderrNotices::Mode::Immediate;
};

SysopConsoleChoice ChooseSysopConsole(const SysopConsoleRequest& request);
