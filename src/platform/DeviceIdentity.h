// Whether two descriptors or paths reach the same terminal, socket, pipe or
// file: the test that keeps the caller's connection from ever becoming the
// sysop's console or the sysop's error stream. /dev/tty counts as the
// controlling terminal it stands for.
#pragma once
#include <string>

bool SameDevice(int fdA, int fdB);
bool SameDeviceAsPath(int fd, const std::string& path);
// The terminal the descriptor reaches is this process's controlling terminal
// (false when it has none).
bool IsControllingTerminal(int fd);
