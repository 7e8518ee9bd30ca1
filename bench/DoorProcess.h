// One door process as a BBS node runs it: DOOR.SYS in a directory of its
// own, the caller's modem a pseudo-terminal reached as COM1 (direct mode),
// optionally a second pseudo-terminal as the sysop's terminal. The caller's
// side keeps the time of everything it sees, answers the cursor-position
// request at once (libvterm), and reads the door's own accounting from
// /proc while it runs and from wait4() when it ends.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/E2eFiles.h"
#include "support/VtScreen.h"

namespace bench {

// Nanoseconds of a monotonic clock.
int64_t NowNs();

struct DoorSetup {
    std::string brimval;    // the program
    std::string doorDir;    // template: screens (and the built question bank)
    bool spin = false;      // RERUDIRAR_SPIN_WAIT=1
    bool sysopTerminal = false;
    int node = 1;
    // Set: the door runs in this directory, shared with other nodes, as
    // nodeN.cfg naming nodeN/DOOR.SYS for a caller of this name; the screens and
    // the question bank are already there.
    std::string sharedDir;
    std::string userName;
    // A sysop's watcher attaches to the door's control socket (run/nodeN.sock)
    // as soon as it appears, as brimwatch would, and reads every frame.
    bool watcher = false;
    // As most Linux BBSes run a native door: the caller's pseudo-terminal
    // is the door's standard input and output and its controlling terminal,
    // the command line "brimval.cfg /FD --dropfile <DOOR.SYS> --node N".
    // Otherwise the door opens the pseudo-terminal as COM1 (direct mode).
    bool stdio = true;
    // The caller's terminal: UTF-8 (xterm) or CP437 (a BBS terminal).
    bool utf8Caller = true;
    // Put before the program on its command line (strace, to count calls).
    std::vector<std::string> wrapper;
    // More of the environment ("NAME=value").
    std::vector<std::string> env;
    // RERUDIRAR_WIRE=literal: the display's codes as it writes them.
    bool literalWire = false;
};

// What the door sent before the caller's next input, and how many bytes
// the caller sent then (the terminal's own answers included): a game as
// the floor replays it.
struct Turn {
    std::string out;
    size_t in = 0;
};
// The floor's file: per turn, the length of `out` and `in` (32 bits, little
// endian each), then `out`.
void WriteTurns(const std::string& path, const std::vector<Turn>& turns);

// What the watcher was sent, counted by the benchmark's own frame reader.
struct WatchCount {
    int64_t attachedNs = 0;  // 0 until the connection was made
    int64_t bytes = 0;       // every byte the door sent it
    int frames = 0, welcomes = 0, screens = 0, byes = 0;
    bool malformed = false;  // a frame not of the layout the door's header gives
    bool closed = false;     // the door closed the connection
};

// A door directory's screens (from the template) and question bank.
void MakeSharedFiles(const std::string& dir, const std::string& templateDir);

// What the kernel counts for the process so far.
struct ProcSample {
    int64_t atNs = 0;
    // On-processor time from /proc/<pid>/schedstat: the counter rusage is
    // made from, in nanoseconds (/proc/<pid>/stat rounds it to 10 ms ticks).
    int64_t cpuNs = 0;
    // Voluntary context switches: each time the door went to sleep, which
    // a wake-up ends. Being preempted by another process is not counted.
    int64_t wakeups = 0;
    int64_t hwmKb = 0;         // VmHWM: peak resident memory
    int64_t rssKb = 0;         // VmRSS
};

class DoorProcess {
public:
    explicit DoorProcess(const DoorSetup& setup);
    ~DoorProcess();  // a door still running is stopped
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // For a caller that waits on many doors at once (epoll): the caller's
    // line and the descriptor that turns readable when the door has ended.
    int CallerFd() const { return caller_.master; }
    int ExitFd() const { return pidFd_; }
    const std::string& Dir() const { return workDir_; }

    // Reads what the terminals have, waiting up to ms for something; true
    // when bytes came from the caller's line.
    bool Pump(int ms);
    void Type(std::string_view bytes);
    // The game so far in turns.
    std::vector<Turn> Turns() const;
    void SysopType(std::string_view bytes);

    const std::string& Bytes() const { return received_; }
    // The caller's screen, brought up to date first. Bytes are fed to the
    // terminal emulator only when a screen is asked for (or a cursor-position
    // request came), so the caller's side adds little to what is timed.
    VtScreen& Screen();
    std::string Row(int row) { return Screen().TrimmedRow(row); }

    int64_t StartNs() const { return startNs_; }
    int64_t FirstByteNs() const { return firstByteNs_; }     // 0 until it came
    int64_t CprAnsweredNs() const { return cprAnsweredNs_; } // 0 until answered
    int64_t LastReadNs() const { return lastReadNs_; }

    ProcSample Sample() const;
    const WatchCount& Watched() const { return watched_; }
    // After the door's end: reads what the watcher still has, up to the
    // door's close, waiting at most ms.
    void FinishWatching(int ms);

    // Waits for the door to end by itself; false at the deadline.
    bool WaitForExit(int timeoutMs);
    // Asks the door to end (SIGTERM: it ends as after a lost carrier) and
    // waits; kills it when it does not.
    void Stop();
    bool Running();
    int ExitCode() const { return exitCode_; }
    // The door's rusage from wait4(), valid once it ended.
    const rusage& Usage() const { return usage_; }
    int64_t EndNs() const { return endNs_; }

    std::string Dump();

private:
    struct Pty {
        int master = -1, slave = -1;
        std::string name;
    };
    static void OpenPty(Pty& p);
    void Reap(bool block);
    void TryAttach();
    void ReadWatcher();

    e2e::ScratchDir dir_;
    std::string workDir_;
    Pty caller_, sysop_;
    // A UTF-8 xterm-style terminal unless the run asks for a CP437 one;
    // either way the door asks its second question (the character set) and
    // the figures include it.
    VtScreen screen_;
    std::string received_;
    void Sent(size_t n);
    std::vector<Turn> turns_;
    std::string turnOut_;
    size_t turnIn_ = 0;
    size_t fed_ = 0;  // bytes of received_ already fed to the screen
    std::string sysopReceived_;
    bool wantWatcher_ = false;
    std::string socketPath_;
    int watchFd_ = -1;
    std::string watchHeld_;  // the part of a frame still to come
    WatchCount watched_;
    pid_t pid_ = -1;
    int pidFd_ = -1;  // readable once the door has ended
    int exitCode_ = -1;
    rusage usage_{};
    int64_t startNs_ = 0, firstByteNs_ = 0, cprAnsweredNs_ = 0, lastReadNs_ = 0, endNs_ = 0;
};

}  // namespace bench
