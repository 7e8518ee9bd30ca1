#include "console/sysopconsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/deviceidentity.h"

namespace {

constexpr int NeededRows = 25;
constexpr int NeededColumns = 80;

std::unique_ptr<CursesTerminal> OpenNamedConsole(const SysopConsoleRequest& r,
                                                 std::vector<std::string>& problems) {
    const std::string& path = r.consoleDevice;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problems.push_back("sysop console " + path + " cannot be opened (" + std::strerror(errno) +
                           "); running without a local screen");
        return nullptr;
    }
    if (ConsoleIsCallersLine(fd, r)) {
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

bool NamedConsoleAllowed(const SysopConsoleRequest& r, std::vector<std::string>& problems) {
    const std::string& path = r.consoleDevice;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problems.push_back("sysop console " + path + " cannot be opened (" + std::strerror(errno) +
                           "); running without a local screen");
        return false;
    }
    const bool callers = ConsoleIsCallersLine(fd, r);
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    if (callers) {
        problems.push_back("sysop console " + path +
                           " refused: it is the caller's line; running without a local screen");
        return false;
    }
    if (!terminal) {
        problems.push_back("sysop console " + path +
                           " cannot be used: not a terminal; running without a local screen");
        return false;
    }
    return true;
}

bool ConsoleIsCallersLine(int fd, const SysopConsoleRequest& r) {
    if (r.local) return false;
    // Under a host, the standard streams and the controlling terminal may be
    // the caller's whatever the drop file says, so none of them is ever the
    // sysop's.
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (SameDevice(fd, stream)) return true;
    if (IsControllingTerminal(fd)) return true;
    for (int handed : r.callerDescriptors)
        if (SameDevice(fd, handed)) return true;
    for (int socket : r.callerSockets)
        if (SameDevice(fd, socket)) return true;
    for (const std::string& device : r.callerDevices)
        if (SameDeviceAsPath(fd, device)) return true;
    return r.isSerialDevice && r.isSerialDevice(fd);
}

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
    if (choice.terminal && !choice.terminal->GlyphNotice().empty())
        choice.problems.push_back(name + " " + choice.terminal->GlyphNotice());
    return choice;
}

StderrNotices::Mode ChooseErrorStream(const SysopConsoleRequest& r, const CursesTerminal* terminal) {
    // Never the caller's line. In a remote session a terminal there that is
    // not the sysop's console is the caller's (hosts run a native door on the
    // caller's pty), so it gets nothing.
    const int err = STDERR_FILENO;
    const DescriptorLooks* looks = r.startLooks;
    const bool errIsConsole = terminal && SameDevice(err, terminal->OutputFd(), looks);
    const bool errTerminal = IsTerminal(err, looks);
    // Asked once: both the caller's line under "/FD" and the hold below
    // need it.
    const bool errIsStreams = !r.local && SameDeviceAsAny(err, {STDIN_FILENO, STDOUT_FILENO}, looks);
    bool callers = false;
    if (!r.local) {
        for (int socket : r.callerSockets) callers = callers || SameDevice(err, socket, looks);
        if (r.fossil) callers = callers || errIsStreams;
    }
    // Only a terminal, or one hung up already, can be a caller's serial line.
    if (!callers && r.isSerialDevice && (errTerminal || IsTerminal(err, looks, true)))
        callers = r.isSerialDevice(err);
    if (callers || (!r.local && errTerminal && !errIsConsole)) return StderrNotices::Mode::Off;
    if (errIsConsole) return StderrNotices::Mode::HoldUntilRelease;
    // The same pipe or socket as the standard streams: the caller's if the
    // drop file puts the caller there, which start-up tells later.
    if (errIsStreams) return StderrNotices::Mode::HoldUntilKnown;
    return StderrNotices::Mode::Immediate;
}

bool ErrorStreamIsCallersLine(bool streams, int lineFd, const std::string& linePath,
                              const DescriptorLooks* looks) {
    const int err = STDERR_FILENO;
    if (streams && SameDeviceAsAny(err, {STDIN_FILENO, STDOUT_FILENO}, looks)) return true;
    if (lineFd >= 0 && lineFd != err && SameDevice(err, lineFd, looks)) return true;
    return !linePath.empty() && SameDeviceAsPath(err, linePath, looks);
}
