// Runs a real program of build/bin the way a BBS runs a door: the caller's
// modem is a pseudo-terminal whose far end the test holds, either reached
// by the door as a serial device (direct mode, RERUDIRAR_COM<n>, or the
// path or descriptor a drop file names) or handed to it on standard input
// and output ("/FD"). The caller's screen is an independent terminal
// emulator (VtScreen, libvterm) that also answers the door's
// cursor-position request. A second pseudo-terminal can be the sysop's
// terminal. Waits poll the terminals against a deadline; nothing sleeps
// blindly.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/VtScreen.h"

namespace e2e {

enum class CallerLine {
    Direct,  // the caller's pty is COM<port>, named by RERUDIRAR_COM<port>
    Stdio,   // the caller's pty is the door's standard input and output
    None,    // no caller (LOCAL): standard input and output are the sysop's
    Socket,  // the caller's connection is a socket the door inherits (socketFd)
    Pipes,   // the caller's connection is a pipe on standard input and one on standard output
    // The caller's pty only as a device: opened by the door by its path
    // (BBSDEV.DRP "serial") or inherited at handleFd (DOOR32.SYS comm type
    // 1); standard input and output are /dev/null.
    Device,
    // A BBS host between the caller and the door (support/HostLaunch.h):
    // the caller's telnet connection goes to the host, which starts the
    // door itself, as that host's code does, and carries the bytes.
    Host,
};

struct DoorRun {
    std::string program = "brimval";  // in ProgramDir() (support/Programs.h)
    std::vector<std::string> args;
    std::string workDir;  // the door's directory
    CallerLine line = CallerLine::Direct;
    int comPort = 1;
    // A sysop terminal: in a local session the door's standard input and
    // output, in every other the device named by RERUDIRAR_CONSOLE.
    // Without one the door runs headless (standard input /dev/null).
    bool sysopTerminal = false;
    // libfaketime's FAKETIME, e.g. "@2026-12-22 23:59:30": the program's
    // clock starts there and runs on. Empty: the real clock.
    std::string fakeTime;
    // Values may hold CallerPtyName, replaced by the caller's pty's path.
    std::map<std::string, std::string> env;
    // With CallerLine::Stdio: the same pty is also COM<comPort>'s device,
    // as when a host runs a door on the caller's pty without "/FD".
    bool callerAlsoOnCom = false;
    // With CallerLine::Stdio: standard error is the caller's pty too, as
    // under hosts that run a door on a pty; with CallerLine::Socket at
    // descriptor 0, the caller's socket, as when a host merges standard
    // error into standard output. Otherwise it goes to a file the test
    // reads (ErrorOutput).
    bool errorOnCallerLine = false;
    // With CallerLine::Stdio or Device: the caller's pty is also open at
    // this descriptor (3 or above), as a host hands over a serial handle.
    int handleFd = -1;
    // With CallerLine::Device: the caller's pty is the door's controlling
    // terminal too, as a host that opened the line as its session's
    // terminal leaves it.
    bool callerControlling = false;
    // With CallerLine::Direct: another pty is the door's standard streams
    // and controlling terminal (StdioType, StdioBytes), as when a host runs
    // the door on a pty while COM<comPort> is a different device.
    bool stdioPty = false;
    // Called with the caller's pty's path before the program starts, for
    // drop files that name the device.
    std::function<void(const std::string& callerPty)> beforeStart;
    // Runs in the door's process just before it starts the program (its
    // descriptors are set, its directory not yet): to take another user's
    // identity or a namespace of its own. A failure ends it with _exit.
    std::function<void()> inChild;
    // With CallerLine::Socket: the descriptor the door finds the socket at
    // (0: its standard input and output), and whether it is a loopback TCP
    // connection, as a telnet host accepts, or one end of a socketpair.
    int socketFd = 3;
    bool socketTcp = true;
    // With CallerLine::Socket: a connection the test accepted from a real
    // client program (telnet), handed over in place of a pair the harness
    // makes; the harness then holds no caller end and shows no screen.
    int acceptedSocket = -1;
    // With CallerLine::Host: the host, run in a child process of the test
    // with the caller's end of a loopback TCP connection and the
    // environment the run would give the door (the host's own, as started
    // by the sysop); what it returns is that process's exit status.
    std::function<int(int callerSocket, const std::vector<std::string>& environment)> host;
    // The caller's screen sees the bytes without the telnet commands (the
    // raw bytes stay in CallerBytes).
    bool screenSkipsTelnet = true;
    // The size of the sysop's terminal.
    int sysopRows = 25;
    int sysopColumns = 80;
    // The caller's terminal, which answers the door's requests.
    VtScreen::Setup callerTerminal = VtScreen::Xterm();
    // More terminals shown the same bytes, side by side; they do not answer.
    std::vector<VtScreen::Setup> watchers;
    // The sysop's terminal: xterm, as TERM says, UTF-8 as xterms are, which
    // shows bold in the bright colour unless told otherwise. Under LC_ALL=C
    // the door asks it and draws in UTF-8 when it answers so; with utf8
    // false it answers as an 8-bit terminal and gets single bytes.
    VtScreen::Setup sysopScreen = {true, false, true, false};
};

inline constexpr const char* CallerPtyName = "@CALLER_PTY@";

// libfaketime's preload library, or empty when it is not installed.
std::string FaketimeLibrary();

class PtyDoor {
public:
    explicit PtyDoor(const DoorRun& run);
    ~PtyDoor();  // a program still running is killed
    PtyDoor(const PtyDoor&) = delete;
    PtyDoor& operator=(const PtyDoor&) = delete;

    VtScreen& CallerScreen() { return *caller_.screen; }
    // The run's watchers[i].
    VtScreen& Watcher(size_t i) { return *watchers_.at(i); }
    VtScreen& SysopScreen() { return *sysop_.screen; }
    // Everything the program sent to the caller, as bytes.
    const std::string& CallerBytes() const { return caller_.received; }
    const std::string& SysopBytes() const { return sysop_.received; }

    // The caller types (bytes go to the door's line).
    void Type(const std::string& bytes);
    // Types and waits until the door sends something after it: a door that
    // waits for input sends nothing, so new output shows the input was
    // taken. (Waiting for a prompt to vanish races with a next screen that
    // brings the same prompt back to the same place.)
    bool TypeAndAwaitOutput(const std::string& bytes, int timeoutMs = 10000);
    void SysopType(const std::string& bytes);
    // The run's stdioPty: typed at, and what the program sent there.
    void StdioType(const std::string& bytes);
    const std::string& StdioBytes() const { return stdio_.received; }

    // Reads whatever the terminals have within ms and feeds the screens;
    // returns early when something arrived.
    void Pump(int ms);
    // True as soon as the text shows on the caller's (or sysop's) screen;
    // false at the deadline or when the program ended without showing it.
    bool WaitForText(const std::string& text, int timeoutMs = 10000);
    bool WaitForSysopText(const std::string& text, int timeoutMs = 10000);
    // True when the row (1-based) shows text starting at column.
    bool WaitForTextAt(int row, int column, const std::string& text, int timeoutMs = 10000);

    // The caller's modem drops the line: the far end of the pty closes.
    void HangUp();
    // CallerLine::Socket: the flags of the door's end (the host's file
    // status, shared with the door), -1 otherwise.
    int DoorSocketFlags() const;

    // True when the program ended within the time; its output is drained.
    bool WaitForExit(int timeoutMs = 10000);
    bool Running();
    // Sends the program a signal (a BBS ending the door, a hang-up).
    void Signal(int sig);
    // The sysop's terminal has the settings it had before the program ran
    // (line discipline, echo, input and output processing).
    bool SysopTerminalRestored() const;

    // Exit status (0-255), 128 + signal when killed, -1 while running.
    int ExitCode() const { return exitCode_; }
    pid_t Pid() const { return pid_; }

    // What the program wrote on its standard error.
    std::string ErrorOutput() const;
    // Both screens as text, for failure messages.
    std::string Dump() const;

private:
    struct Terminal {
        int master = -1;
        int slave = -1;
        std::string slaveName;
        std::unique_ptr<VtScreen> screen;
        std::string received;
    };
    static void OpenTerminal(Terminal& t, VtScreen::Setup setup, int rows, int columns);
    bool FindOnScreen(const VtScreen& screen, const std::string& text) const;
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);
    void Reap();

    void FeedCaller(std::string_view bytes);

    Terminal caller_, sysop_, stdio_;
    int doorSocket_ = -1;  // the host's copy of the door's end
    int callerWrite_ = -1;  // CallerLine::Pipes: the caller's end of the door's input
    bool stripTelnet_ = false;
    int telnetState_ = 0;
    std::vector<std::unique_ptr<VtScreen>> watchers_;
    termios sysopInitial_{};
    bool hasCaller_ = false, hasSysop_ = false, hasStdio_ = false;
    std::string errorPath_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

}  // namespace e2e
