// Whether two descriptors or paths reach the same terminal, socket, pipe or
// file: the test that keeps the caller's connection from ever becoming the
// sysop's console or the sysop's error stream. /dev/tty counts as the
// controlling terminal it stands for.
#pragma once
#include <sys/stat.h>

#include <initializer_list>
#include <map>
#include <string>

// The descriptors open at start as one look found them, for checks made
// before the door could have changed any of them (the standard streams are
// never closed or replaced): a descriptor in it is not asked again, any
// other is asked of the kernel.
struct DescriptorLooks {
    struct Look {
        struct stat st {};
        bool terminal = false;
        // A terminal hung up already: it answers no terminal request (EIO),
        // but it is still a terminal device.
        bool hungUpTerminal = false;
    };
    std::map<int, Look> looked;
    const Look* Find(int fd) const;
};

bool SameDevice(int fdA, int fdB, const DescriptorLooks* looks = nullptr);
// SameDevice with any of `others`, the first descriptor looked at once.
bool SameDeviceAsAny(int fd, std::initializer_list<int> others,
                     const DescriptorLooks* looks = nullptr);
bool SameDeviceAsPath(int fd, const std::string& path, const DescriptorLooks* looks = nullptr);
// A terminal (isatty); with `mayBeHungUp`, one that was hung up counts too.
bool IsTerminal(int fd, const DescriptorLooks* looks, bool mayBeHungUp = false);
// The path names a terminal device (a serial port, a pseudo-terminal):
// anything else (a file, /dev/zero, a directory) can never be a caller's
// serial line. Only a character device is opened to ask, read-only.
bool IsTerminalDevice(const std::string& path);

// The terminal the descriptor reaches is this process's controlling terminal
// (false when it has none).
bool IsControllingTerminal(int fd);
