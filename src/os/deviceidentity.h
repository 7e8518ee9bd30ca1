// Whether two descriptors or paths reach the same terminal, socket, pipe or
// file: the test that keeps the caller's connection from ever becoming the
// sysop's console or the sysop's error stream. /dev/tty counts as the
// controlling terminal it stands for.
#pragma once
#include <string>

bool SameDevice(int fdA, int fdB);
bool SameDeviceAsPath(int fd, const std::string& path);
// The path names a terminal device (a serial port, a pseudo-terminal):
// anything else (a file, /dev/zero, a directory) can never be a caller's
// serial line. Only a character device is opened to ask, read-only.
bool IsTerminalDevice(const std::string& path);

// The terminal the descriptor reaches is this process's controlling terminal
// (false when it has none).
bool IsControllingTerminal(int fd);
