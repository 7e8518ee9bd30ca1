#include "os/deviceidentity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct Identity {
    bool valid = false;
    bool device = false;  // a character device: its number says which
    // /dev/tty whose terminal could not be found out: it may be any
    // terminal, so it counts as the same as every one.
    bool anyTerminal = false;
    dev_t rdev = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// A device number in the kernel's own encoding (/proc's tty_nr, TIOCGDEV).
dev_t FromKernelEncoding(unsigned long n) {
    return makedev((n >> 8) & 0xfff, (n & 0xff) | ((n >> 12) & 0xfff00));
}

// The controlling terminal's device number, from /proc (field 7, tty_nr);
// 0 when there is none. Read with plain calls: this runs before the
// caller's first byte, and a stream would set up the C++ locales for it.
dev_t ControllingTerminal() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string text;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // The command name in parentheses may hold blanks: fields count after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // After it: state, ppid, pgrp, session, tty_nr, separated by blanks.
    const char* p = text.c_str() + close + 1;
    for (int field = 0; field < 4; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return 0;
        while (*p != ' ' && *p != '\0') ++p;
    }
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return 0;
    const unsigned long ttyNr = std::strtoul(p, nullptr, 10);
    return ttyNr == 0 ? 0 : FromKernelEncoding(ttyNr);
}

// The terminal behind a descriptor opened from /dev/tty, asked of the
// descriptor itself; 0 when the kernel (or an emulator) does not say.
dev_t TerminalBehind(int fd) {
#ifdef TIOCGDEV
    unsigned int dev = 0;
    if (fd >= 0 && ::ioctl(fd, TIOCGDEV, &dev) == 0 && dev != 0)
        return FromKernelEncoding(dev);
#else
    (void)fd;
#endif
    return 0;
}

Identity FromStat(const struct stat& st, int fd = -1) {
    Identity id;
    id.valid = true;
    if (S_ISCHR(st.st_mode)) {
        id.device = true;
        id.rdev = st.st_rdev;
        if (id.rdev == makedev(5, 0)) {
            id.rdev = TerminalBehind(fd);
            if (id.rdev == 0) id.rdev = ControllingTerminal();
            id.anyTerminal = id.rdev == 0;
        }
    } else {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

Identity Of(int fd, const DescriptorLooks* looks = nullptr) {
    if (const DescriptorLooks::Look* look = looks ? looks->Find(fd) : nullptr)
        return FromStat(look->st, fd);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return FromStat(st, fd);
}

bool Same(const Identity& a, const Identity& b) {
    if (!a.valid || !b.valid || a.device != b.device) return false;
    if (a.device && (a.anyTerminal || b.anyTerminal)) return true;
    if (a.device) return a.rdev != 0 && a.rdev == b.rdev;
    return a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

const DescriptorLooks::Look* DescriptorLooks::Find(int fd) const {
    auto it = looked.find(fd);
    return it == looked.end() ? nullptr : &it->second;
}

bool SameDevice(int fdA, int fdB, const DescriptorLooks* looks) {
    return Same(Of(fdA, looks), Of(fdB, looks));
}

bool SameDeviceAsAny(int fd, std::initializer_list<int> others, const DescriptorLooks* looks) {
    const Identity id = Of(fd, looks);
    if (!id.valid) return false;
    for (int other : others)
        if (Same(id, Of(other, looks))) return true;
    return false;
}

bool SameDeviceAsPath(int fd, const std::string& path, const DescriptorLooks* looks) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    return Same(Of(fd, looks), FromStat(st));
}

bool IsTerminal(int fd, const DescriptorLooks* looks, bool mayBeHungUp) {
    if (const DescriptorLooks::Look* look = looks ? looks->Find(fd) : nullptr)
        return look->terminal || (mayBeHungUp && look->hungUpTerminal);
    if (::isatty(fd) == 1) return true;
    return mayBeHungUp && errno == EIO;
}

bool IsControllingTerminal(int fd) {
    const dev_t own = ControllingTerminal();
    const Identity id = Of(fd);
    return own != 0 && id.valid && id.device && (id.anyTerminal || id.rdev == own);
}

bool IsTerminalDevice(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}
