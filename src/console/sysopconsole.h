// Which terminal is the sysop's console. Only a local session (the
// command-line word LOCAL) takes the door's own standard streams, at start;
// every other session takes the terminal device the sysop named
// (RERUDIRAR_CONSOLE) or runs headless, decided once the drop file is read and
// the caller's line is chosen. A named device that is anything the caller's
// line uses (the standard streams, a descriptor the host handed over, a
// serial device, the controlling terminal) is refused: the caller's bytes
// must never become sysop keys or a shell.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/cursesterminal.h"
#include "os/deviceidentity.h"
#include "os/stderrnotices.h"

struct SysopConsoleRequest {
    bool local = false;           // the command-line word LOCAL
    bool fossil = false;          // "/FD": the standard streams are the caller's line
    std::string consoleDevice;    // RERUDIRAR_CONSOLE, empty when unset
    // The caller's line in direct mode: is this descriptor one of the
    // serial devices a COM port may name? Standard error is asked only when
    // it is a terminal (or a hung-up one): nothing else can be a caller's
    // serial line.
    std::function<bool(int fd)> isSerialDevice;
    // Sockets the host handed over: any of them may be the caller's line.
    std::vector<int> callerSockets;
    // Once the line is chosen: every descriptor the host handed over (the
    // standard streams among them) and every device path the line may open.
    std::vector<int> callerDescriptors;
    std::vector<std::string> callerDevices;
    // The descriptors as the look at start found them (null: asked now),
    // for the choice of standard error's use, made before anything of them
    // can have changed.
    const DescriptorLooks* startLooks = nullptr;
};

struct SysopConsoleChoice {
    std::unique_ptr<CursesTerminal> terminal;  // null: headless
    // What the sysop should hear about the choice (a console refused or
    // unusable, a terminal too small or one that cannot show the PC's
    // characters), one line each.
    std::vector<std::string> problems;
};

// The console itself: LOCAL's own terminal, or the named device unless it is
// the caller's.
SysopConsoleChoice ChooseSysopConsole(const SysopConsoleRequest& request);

// Whether the named device may be the sysop's in this session: it can be
// opened and is nothing of the caller's line. Nothing is kept open; the
// problem, when there is one, goes to `problems`.
bool NamedConsoleAllowed(const SysopConsoleRequest& request, std::vector<std::string>& problems);

// Whether the named device is something the caller's line uses.
bool ConsoleIsCallersLine(int consoleFd, const SysopConsoleRequest& request);

// How standard error may be used: never when it is the caller's line, held
// back while the screen (`terminal`, may be null) occupies it.
StderrNotices::Mode ChooseErrorStream(const SysopConsoleRequest& request,
                                      const CursesTerminal* terminal);

// Once the caller's line is chosen: standard error reaches the caller by
// that line (the same pipe, socket or terminal as its streams, descriptor
// or device). `looks` as in the request.
bool ErrorStreamIsCallersLine(bool streams, int lineFd, const std::string& linePath,
                              const DescriptorLooks* looks = nullptr);
