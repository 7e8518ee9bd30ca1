#include "platform/SysopConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DeviceIdentity.h"

namespace {

constexpr int NeededRows = 25;
constexpr int NeededColumns = 80;

// The caller's connection in this session: the standard streams with "/FD",
// the serial device of a COM port otherwise, and in every remote session a
// socket the host handed over.
bool IsCallersLine(int fd, const SysopConsoleRequest& r) {
    if (!r.local)
        for (int socket : r.callerSockets)
            if (SameDevice(fd, socket)) return true;
    if (r.fossil && !r.local) return SameDevice(fd, STDIN_FILENO) || SameDevice(fd, STDOUT_FILENO);
    return r.isSerialDevice && r.isSerialDevice(fd);
}

std::unique_ptr<CursesTerminal> OpenNamedConsole(const SysopConsoleRequest& r,
                                                 std::vector<std::string>& problems) {
    const std::string& path = r.consoleDevice;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problems.push_back("sysop console " + path + " cannot be opened (" + std::strerror(errno) +
                           "); running without a local screen");
        return nullptr;
    }
    if (IsCallersLine(fd, r)) {
        ::close(fd);
        problems.push_back("sysop console " + path +
                           " refused: it is the caller's line; running without a local screen");
        return nullptr;
    }
    // ncurses reads the keys without waiting by itself.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string why;
    auto terminal = OpenSysopTerminal(fd, fd, &why);
    ::close(fd);
    if (!terminal)
        problems.push_back("sysop console " + path + " cannot be used: " + why +
                           "; running without a local screen");
    return terminal;
}

}  // namespace

SysopConsoleChoice ChooseSysopConsole(const SysopConsoleRequest& r) {
    SysopConsoleChoice choice;
    std::string name;
    if (r.local) {
        name = "the door's terminal";
        std::string why;
        choice.terminal = OpenSysopTerminal(STDIN_FILENO, STDOUT_FILENO, &why);
        if (!choice.terminal && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
            choice.problems.push_back("the door's terminal cannot be used: " + why);
    } else if (!r.consoleDevice.empty()) {
        name = "sysop console " + r.consoleDevice;
        choice.terminal = OpenNamedConsole(r, choice.problems);
    }
    if (choice.terminal &&
        (choice.terminal->Rows() < NeededRows || choice.terminal->Columns() < NeededColumns)) {
        choice.problems.push_back(name + " is " + std::to_string(choice.terminal->Columns()) + " x " +
                                  std::to_string(choice.terminal->Rows()) +
                                  "; the door's screen needs 80 x 25, rows past its end are not shown");
    }

    // Standard error: never the caller's line. In a remote session a terminal
    // there that is not the sysop's console is the caller's (hosts run a
    // native door on the caller's pty), so it gets nothing.
    const int err = STDERR_FILENO;
    const bool errIsConsole = choice.terminal && (SameDevice(err, choice.terminal->OutputFd()));
    if (IsCallersLine(err, r) || (!r.local && ::isatty(err) && !errIsConsole)) {
        choice.errorStream = StderrNotices::Mode::Off;
    } else if (errIsConsole) {
        choice.errorStream = StderrNotices::Mode::HoldUntilRelease;
    }
    return choice;
}
