// The door program's wiring: the real machine behind Sys(), the game run on
// it, and the exit code. Every way out, a signal included, gives the sysop's
// terminal back as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "game/game.h"
#include "platform/Clock.h"
#include "platform/ConsoleModel.h"
#include "platform/CursesTerminal.h"
#include "platform/DirectSerial.h"
#include "platform/DoorFault.h"
#include "platform/FossilSerial.h"
#include "platform/NullKeys.h"
#include "platform/Platform.h"
#include "platform/PollWaiter.h"
#include "platform/PosixSystem.h"
#include "platform/SpinWaiter.h"
#include "zudezu/zudezu.h"

namespace {

// Set by SIGTERM or SIGHUP: the BBS (or the sysop's session) wants the door
// gone. The door notices at its next wait and ends as after a lost carrier
// (ExitDoor("N")), so the drop file still goes back.
volatile sig_atomic_t stopRequested = 0;

// The sysop terminal's settings before ncurses took it, for a second signal
// that arrives while the door is still not ending.
int terminalFd = -1;
termios terminalSaved{};
bool terminalSavedValid = false;

extern "C" void OnStopSignal(int) {
    if (stopRequested) {
        // Asked twice: no time for an orderly end. Only async-signal-safe
        // calls here.
        if (terminalSavedValid) ::tcsetattr(terminalFd, TCSANOW, &terminalSaved);
        ::_exit(0);
    }
    stopRequested = 1;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns at once
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void ReleaseStopSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

// The real waiter, which also carries out a stop request between two passes
// of the input loop.
class StoppableWaiter : public Waiter {
public:
    explicit StoppableWaiter(Waiter& inner) : inner_(inner) {}
    void WaitForInput(int maxMs) override {
        EndIfAsked();
        inner_.WaitForInput(maxMs);
        EndIfAsked();
    }

private:
    static void EndIfAsked() {
        if (!stopRequested || ending_) return;
        ending_ = true;
        // A hang-up of the caller's own terminal is a lost carrier, and the
        // sysop is told so.
        SerialLine* line = Sys().serial;
        if (line && line->ComCarrierLost()) CarrierLossHandler();
        ExitDoor("N");
    }
    Waiter& inner_;
    static inline bool ending_ = false;
};

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The run-time number for a failure that is not a DoorFault.
int ErrorNumberFor(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return 7;       // Out of Memory
    if (dynamic_cast<const std::out_of_range*>(&e)) return 9;    // Subscript out of range
    return 5;                                                    // Illegal Function Call
}

// DoorError's end, from outside the door core: its exit code.
int ReportFailure(int number, int place) {
    try {
        DoorError(number, place);
    } catch (const DoorExit& e) {
        return e.code;
    }
    return 0;
}

// Runs the game; the exit code of whichever end it reached.
int RunDoor(const std::string& commandLine) {
    try {
        try {
            RunGame(commandLine);
            ExitDoor("Y");  // the game never returns; if it does, end it orderly
        } catch (const DoorFault& f) {
            return ReportFailure(f.Number(), f.Place());
        } catch (const std::exception& e) {
            int code = ReportFailure(ErrorNumberFor(e), 0);
            std::fprintf(stderr, "brimval: %s\n", e.what());
            return code;
        }
    } catch (const DoorExit& e) {
        return e.code;
    }
}

// The door's standard input is a serial device that a COM port maps to:
// the caller's line, never the sysop's terminal.
bool IsCallerDevice(int fd) {
    struct stat in;
    if (::fstat(fd, &in) != 0 || !S_ISCHR(in.st_mode)) return false;
    for (int port = 1; port <= 15; ++port) {
        struct stat device;
        if (::stat(DirectSerial::DeviceFor(port).c_str(), &device) == 0 &&
            S_ISCHR(device.st_mode) && device.st_rdev == in.st_rdev) {
            return true;
        }
    }
    return false;
}

// Before ncurses changes them.
void RememberTerminal(int fd) {
    terminalSavedValid = ::isatty(fd) && ::tcgetattr(fd, &terminalSaved) == 0;
}

}  // namespace

int BrimvalMain(const std::string& CommandLine) {
    const std::string upper = Upper(CommandLine);
    const bool local = upper.find("LOCAL") != std::string::npos;
    // In FOSSIL mode the standard streams are the caller's line, except for
    // a local session, which has no line.
    const bool fossil = upper.find("/FD") != std::string::npos;
    const bool streamsAreTheLine =
        !local && (fossil || IsCallerDevice(STDIN_FILENO) || IsCallerDevice(STDOUT_FILENO));

    SystemClock clock;
    ConsoleModel console;
    std::unique_ptr<SerialLine> line;
    if (fossil) {
        line = std::make_unique<FossilSerial>(STDIN_FILENO, STDOUT_FILENO);
    } else {
        line = std::make_unique<DirectSerial>();
    }

    const char* consoleDevice = std::getenv("RERUDIRAR_CONSOLE");
    if (streamsAreTheLine && consoleDevice && *consoleDevice) {
        int fd = ::open(consoleDevice, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            RememberTerminal(fd);
            ::close(fd);
        }
    } else if (!streamsAreTheLine) {
        RememberTerminal(STDIN_FILENO);
    }
    std::unique_ptr<CursesTerminal> terminal =
        OpenSysopConsole(streamsAreTheLine, consoleDevice ? consoleDevice : "");
    terminalFd = terminal ? terminal->InputFd() : -1;
    terminalSavedValid = terminalSavedValid && terminal;
    NullKeys noKeys;
    std::unique_ptr<PosixSystem> system =
        terminal ? std::make_unique<PosixSystem>(terminal->InputFd(), terminal->OutputFd())
                 : std::make_unique<PosixSystem>();
    // RERUDIRAR_SPIN_WAIT=1, read once here, makes the input loop poll
    // without pausing. It exists only for the benchmark (bench/), which
    // compares the door's cost with and without the blocking wait.
    PollWaiter pollWaiter;
    SpinWaiter spinWaiter;
    const char* spin = std::getenv("RERUDIRAR_SPIN_WAIT");
    const bool spinning = spin && std::string(spin) == "1";
    StoppableWaiter waiter(spinning ? static_cast<Waiter&>(spinWaiter) : pollWaiter);

    Platform& p = Sys();
    p.clock = &clock;
    p.console = &console;
    p.serial = line.get();
    p.mirror = terminal ? &terminal->Mirror() : nullptr;
    p.keys = terminal ? &terminal->Keys() : static_cast<KeySource*>(&noKeys);
    p.waiter = &waiter;
    p.system = system.get();

    CatchStopSignals();
    // Over a file-size limit a write then fails like a full disk (error 61,
    // logged, the old file kept) instead of killing the door mid-rewrite.
    ::signal(SIGXFSZ, SIG_IGN);
    const int code = RunDoor(CommandLine);
    ReleaseStopSignals();

    p = Platform{};
    line.reset();      // gives the line's settings back
    terminal.reset();  // gives the sysop's terminal back
    return code;
}
