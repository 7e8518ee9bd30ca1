// The caller's scripts the benchmark runs against the real door, one per
// figure of the table. Each returns what one run measured.
#pragma once
#include <string>
#include <vector>

#include "DoorProcess.h"

namespace bench {

struct BenchConfig {
    std::string brimval;
    std::string doorDir;
    int runs = 5;
    int idleRuns = 3;     // runs that also measure the idle doors
    int idleSeconds = 60;
    int nodes = 20;
    int keys = 400;
    int starts = 10;
    // The whole game's bytes on the caller's line: compared with this file
    // when it exists, written to it when it does not.
    std::string wireFile;
    std::vector<int> together{1, 50, 200};  // games ending at once
    std::vector<int> started{1, 100, 500};  // whole games started at once
    // The floor program (brimfloor) the door's costs are set against.
    std::string floor;
    // strace, for the system calls of one game of the door and the floor.
    bool countCalls = true;
    // As a host runs a native door (standard I/O, /FD); false: COM1.
    bool stdio = true;
    int togetherSpinMax = 50;  // more spinning doors than that would starve the machine
    // The games played together are driven by this many threads of the
    // benchmark, each waiting on its share of the lines at once.
    int callerThreads = 4;
    // The blocking wait's game and idle node are measured again with a
    // sysop's watcher attached to the door's control socket.
    bool watcher = false;
    bool spin = true;  // false: the spinning wait is not measured
    bool cp437 = false;    // every caller a CP437 BBS terminal
    bool literal = false;  // every door sends the literal stream
};

// Who plays the game: the door (as configured) or the floor, and how.
struct GameOptions {
    bool watcher = false;
    bool utf8Caller = true;
    std::string program;               // empty: the door
    std::vector<std::string> wrapper;  // before the program (strace)
    std::vector<std::string> env;
    // Set: the game is node `node`'s in this shared door directory, for a
    // caller of this name (empty: the usual one).
    std::string sharedDir;
    std::string userName;
    int node = 1;
};
// One idle door: with a sysop's terminal, with a watcher attached.
struct IdleNode {
    bool sysopTerminal = false;
    bool watcher = false;
};

// Doors waiting at their first press-ENTER prompt for idleSeconds, all at
// once, one per entry of nodes. The
// default minute from the prompt holds the line reset an idle caller gets
// after 50 seconds. Per door: processor seconds per minute and wake-ups
// (voluntary context switches) per second.
struct IdleRun {
    std::vector<double> cpuSecondsPerMinute;
    std::vector<double> wakeupsPerSecond;
    std::vector<double> quietWakeupsPerSecond;  // the first 40 s only
    std::vector<double> quietCpuSecondsPerMinute;
    std::vector<double> watcherBytes;  // sent to the node's watcher in the window
    double peakKb = 0;  // largest VmHWM among the nodes
};
IdleRun MeasureIdle(const BenchConfig& config, bool spin, const std::vector<IdleNode>& nodes);

// Sysop chat (F10 on the sysop's terminal), the caller typing one key at a
// time: microseconds from the key written to its echo read back.
struct EchoRun {
    std::vector<double> latencyUs;
    double peakKb = 0;
};
EchoRun MeasureEcho(const BenchConfig& config, bool spin);

// From fork() to the first byte on the caller's line, and to the opening
// screen complete (its press-ENTER prompt drawn); the caller answers the
// cursor-position request as soon as it arrives.
struct StartRun {
    std::vector<double> firstByteMs;
    std::vector<double> openingMs;
    std::vector<double> openingAfterAnswerMs;
};
StartRun MeasureStartup(const BenchConfig& config, bool spin, const GameOptions& options = {});

// A whole game: 20 questions answered right, the bonus question, the top-ten
// list, the farewell; every prompt answered as soon as it is drawn. With
// `watcher`, a watcher attaches as soon as the door's socket is there (it
// is made while the door waits for its first answer).
struct GameRun {
    double wallMs = 0;        // fork() to the door's exit
    double cpuMs = 0;         // the door's user + system time (wait4)
    double callerWaitMs = 0;  // prompt drawn to the caller's answer, summed
    double longestStepMs = 0; // caller's key to the next prompt drawn
    int steps = 0;
    std::vector<double> verdictUs;  // answer key to "Right!" on the line
    double topTenEchoUs = 0;        // the "y" to the top-ten question, echoed
    double peakKb = 0;
    std::string wire;               // every byte the caller received
    double watcherBytes = 0;        // every byte the watcher received
    int watcherScreens = 0;         // screen frames among them
    std::vector<Turn> turns;        // the game as the floor replays it
};
GameRun MeasureGame(const BenchConfig& config, bool spin, const GameOptions& options);
inline GameRun MeasureGame(const BenchConfig& config, bool spin, bool watcher = false) {
    GameOptions o;
    o.watcher = watcher;
    return MeasureGame(config, spin, o);
}
// The system calls `strace -f -c` counts in one game.
// With `playedBoard`, the game is played on a board where another caller
// played a game earlier that day (the door's files are there), as nearly
// every game is; without, it is the first game of a new installation.
int64_t CountCalls(const BenchConfig& config, GameOptions options, bool playedBoard = false);

// N games in one door directory, each played to its last press-ENTER (the
// final stats, before the top-ten update), then all let go at once: from
// that moment to each door's exit. The callers answer from the bytes as they
// come (no terminal emulator past the start's position requests), spread
// over callerThreads threads that sleep until a line or a door's end wakes
// them, so that the benchmark does not slow what it measures. Node i answers its first i % 11
// questions wrong, so the scores differ. Afterwards the top ten must hold
// the ten best scores and the play log every caller.
struct TogetherRun {
    double wallMs = 0;                 // first release to the last exit
    std::vector<double> perGameMs;     // release to exit, per door
    std::vector<double> cpuMs;         // each door's whole game (wait4)
    int lost = 0;                      // scores or plays missing
    double callersCpuMs = 0;           // the benchmark's own CPU meanwhile
    std::string problem;               // the first of them
};
// startedTogether: N whole games started at once instead, none held: each
// game's time is its start to its exit, the wall time the first start to
// the last exit.
TogetherRun MeasureTogether(const BenchConfig& config, bool spin, int games,
                            bool startedTogether = false);

}  // namespace bench
