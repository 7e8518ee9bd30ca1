// The caller's scripts the benchmark runs against the real door, one per
// figure of the table. Each returns what one run measured.
#pragma once
#include <string>
#include <vector>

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
};

// Doors waiting at their first press-ENTER prompt for idleSeconds, all at
// once, one per entry of sysopTerminals (true: with a sysop's terminal). The
// default minute from the prompt holds the line reset an idle caller gets
// after 50 seconds. Per door: processor seconds per minute and wake-ups
// (voluntary context switches) per second.
struct IdleRun {
    std::vector<double> cpuSecondsPerMinute;
    std::vector<double> wakeupsPerSecond;
    std::vector<double> quietWakeupsPerSecond;  // the first 40 s only
    double peakKb = 0;  // largest VmHWM among the nodes
};
IdleRun MeasureIdle(const BenchConfig& config, bool spin, const std::vector<bool>& sysopTerminals);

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
StartRun MeasureStartup(const BenchConfig& config, bool spin);

// A whole game: 20 questions answered right, the bonus question, the top-ten
// list, the farewell; every prompt answered as soon as it is drawn.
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
};
GameRun MeasureGame(const BenchConfig& config, bool spin);

}  // namespace bench
