// The door program's wiring: the real machine behind Sys(), the game run on
// it, and the exit code. Every way out, a signal included, gives the sysop's
// terminal back as it was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "dropfile/callerrecord.h"
#include "files/files.h"
#include "game/game.h"
#include "usage/usage.h"
#include "os/clock.h"
#include "console/consolemodel.h"
#include "console/cursesterminal.h"
#include "os/deviceidentity.h"
#include "line/directserial.h"
#include "os/doorfault.h"
#include "line/inheritedlines.h"
#include "console/nullkeys.h"
#include "machine/platform.h"
#include "machine/pollwaiter.h"
#include "os/posixsystem.h"
#include "machine/spinwaiter.h"
#include "os/stderrnotices.h"
#include "os/stopsignal.h"
#include "console/sysopconsole.h"
#include "watch/rundir.h"
#include "watch/server.h"
#include "zudezu/commandline.h"
#include "zudezu/notices.h"
#include "zudezu/sessionlog.h"
#include "zudezu/watching.h"
#include "zudezu/zudezu.h"

namespace {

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
    void TakeStops() override {
        // The signals come in only inside a poll; one that does not wait.
        stopsignal::Poll(nullptr, 0, 0);
        EndIfAsked();
    }

private:
    static void EndIfAsked() {
        if (!stopsignal::Requested() || ending_) return;
        ending_ = true;
        // A hang-up of the caller's own terminal is a lost carrier, and the
        // sysop is told so.
        SerialLine* line = Sys().serial;
        if (line && line->ComCarrierLost()) CarrierLossHandler();
        // Hosts send SIGHUP when the caller hangs up, SIGTERM when they stop.
        sessionlog::DoorEnd(stopsignal::Which() == SIGHUP ? "hung-up" : "stopped");
        ExitDoor("N");
    }
    Waiter& inner_;
    static inline bool ending_ = false;
};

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
int RunDoor(const commandline::Arguments& arguments) {
    try {
        try {
            RunGame(arguments);
            ExitDoor("Y");  // the game never returns; if it does, end it orderly
        } catch (const DoorFault& f) {
            RememberFaultText(f.what());
            return ReportFailure(f.Number(), f.Place());
        } catch (const std::exception& e) {
            RememberFaultText(e.what());
            return ReportFailure(ErrorNumberFor(e), 0);
        }
    } catch (const DoorExit& e) {
        return e.code;
    }
}

// brimwatch is installed beside the door.
std::string WatcherProgram() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/brimwatch";
}

// A serial device that a COM port maps to: the caller's line in direct mode.
// A port's own device in /dev is looked at only where /dev has its name: one
// read of /dev instead of a stat of each of fifteen names, most of them
// missing.
bool IsComDevice(int fd) {
    const std::optional<std::vector<std::string>> dev = files::NamesIn("/dev");
    for (int port = 1; port <= 15; ++port) {
        const std::string path = DirectSerial::DeviceFor(port);
        const bool inDev = path.rfind("/dev/", 0) == 0 && path.find('/', 5) == std::string::npos;
        if (dev && inDev && std::find(dev->begin(), dev->end(), path.substr(5)) == dev->end()) continue;
        if (SameDeviceAsPath(fd, path)) return true;
    }
    return false;
}

}  // namespace

int BrimvalMain(const commandline::Arguments& Arguments) {
    // Before the door opens anything of its own.
    InheritedLines lines;
    const std::string& CommandLine = Arguments.line;
    if (commandline::HasWord(CommandLine, "--help")) {
        std::fputs(usage::Brimval, stdout);
        return 0;
    }
    // Before any terminal, line or file of the door is touched.
    if (Arguments.check) return check::Run(Arguments);
    SysopConsoleRequest request;
    request.local = commandline::IsLocal(CommandLine);
    request.fossil = commandline::IsFossil(CommandLine);
    if (const char* named = std::getenv("RERUDIRAR_CONSOLE")) request.consoleDevice = named;
    request.isSerialDevice = IsComDevice;
    request.callerSockets = lines.Sockets();
    request.startLooks = &lines.Looks();

    SystemClock clock;
    ConsoleModel console;
    NullKeys noKeys;
    PosixSystem system;
    std::unique_ptr<CursesTerminal> terminal;
    Platform& p = Sys();
    // Before ncurses changes them, for a second stop signal. The descriptor
    // is held for the run: a number closed now could be the line's or a
    // file's later, and the second stop would set its modes.
    int remembered = -1;
    auto openConsole = [&] {
        if (request.local) {
            stopsignal::RememberTerminal(STDIN_FILENO);
        } else if (!request.consoleDevice.empty()) {
            remembered = ::open(request.consoleDevice.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            stopsignal::RememberTerminal(remembered);
        }
        SysopConsoleChoice choice = ChooseSysopConsole(request);
        terminal = std::move(choice.terminal);
        if (terminal) {
            system.UseTerminal(terminal->InputFd(), terminal->OutputFd());
        } else {
            stopsignal::RememberTerminal(-1);
            if (remembered >= 0) ::close(remembered);
            remembered = -1;
        }
        p.mirror = terminal ? &terminal->Mirror() : nullptr;
        p.keys = terminal ? &terminal->Keys() : static_cast<KeySource*>(&noKeys);
        p.headless = terminal == nullptr;
        return choice.problems;
    };
    // LOCAL plays at this terminal from the start; every other session's
    // console waits until start-up has chosen the caller's line.
    std::vector<std::string> problems;
    if (request.local) problems = openConsole();
    StderrNotices notices(ChooseErrorStream(request, terminal.get()));

    // RERUDIRAR_SPIN_WAIT=1, read once here, makes the input loop poll
    // without pausing. It exists only for the benchmark (bench/), which
    // compares the door's cost with and without the blocking wait.
    PollWaiter pollWaiter;
    SpinWaiter spinWaiter;
    const char* spin = std::getenv("RERUDIRAR_SPIN_WAIT");
    const bool spinning = spin && std::string(spin) == "1";
    StoppableWaiter waiter(spinning ? static_cast<Waiter&>(spinWaiter) : pollWaiter);

    p.clock = &clock;
    p.console = &console;
    p.lines = &lines;
    // Until start-up has read the drop file and picks the line for good.
    p.serial = &lines.Use({request.fossil ? LineBackend::Streams : LineBackend::Device, -1, ""});
    p.mirror = terminal ? &terminal->Mirror() : nullptr;
    p.keys = terminal ? &terminal->Keys() : static_cast<KeySource*>(&noKeys);
    p.waiter = &waiter;
    p.system = &system;
    p.notices = &notices;
    p.headless = terminal == nullptr;
    // The node's control socket, for brimwatch; made once the caller has
    // had a first byte.
    WatchServer watch(console, watch::RunDirectoryFromEnvironment(),
                      [](const std::string& text) { LogNotice(err::DeviceUnavailable, 0, text); });
    watch.SetInfoSource(WatchedNodeInfo);
    p.watch = &watch;
    if (!request.local) {
        p.chooseConsole = [&](const LineChoice* line) {
            request.callerDescriptors = lines.Descriptors();
            if (line) {
                const bool streams = line->backend == LineBackend::Streams;
                notices.Settle(ErrorStreamIsCallersLine(streams, line->fd, line->device, &lines.Looks()));
            }
            if (line && line->backend == LineBackend::Device && !line->device.empty())
                request.callerDevices.push_back(line->device);
            std::vector<std::string> found;
            if (!line || Caller.LocalMode == 1) {
                // The sysop plays at that terminal, or start-up ends before
                // there is a caller: the door's own screen, which reads no key.
                found = openConsole();
            } else if (!request.consoleDevice.empty() && NamedConsoleAllowed(request, found)) {
                // A remote caller's door opens no terminal of its own: a
                // brimwatch on the sysop's device is the screen and the keys.
                watch.WatcherOnStart(request.consoleDevice, WatcherProgram());
            }
            for (const std::string& problem : found) LogNotice(err::DeviceUnavailable, 0, problem);
        };
    }
    // The sysop's terminal is reported at start-up's place, line 0.
    for (const std::string& problem : problems) LogNotice(err::DeviceUnavailable, 0, problem);

    stopsignal::Catch();
    // Over a file-size limit a write then fails like a full disk (error 61,
    // logged, the old file kept) instead of killing the door mid-rewrite.
    ::signal(SIGXFSZ, SIG_IGN);
    const int code = RunDoor(Arguments);
    stopsignal::Release();

    watch.Stop();
    p = Platform{};
    terminal.reset();  // gives the sysop's terminal back
    notices.Release();
    return code;
}
