// brimwatch's command line.
#pragma once
#include <string>

namespace brimwatch {

struct Options {
    std::string runDir;  // --rundir, else RERUDIRAR_RUNDIR, else "run"
    bool follow = false;
    int node = 0;        // 0: list the nodes
    // --report-fd: a door that starts brimwatch on the sysop's terminal
    // reads why attaching failed there, and waits until it is closed.
    int reportFd = -1;
    bool today = false;   // --today: the day's sessions from the session log
    std::string logPath;  // --log, empty when not given
};

enum class Parsed { Run, Help, Bad };

// `why` says what is wrong with a Bad command line.
Parsed ParseOptions(int argc, const char* const* argv, Options& options, std::string& why);

}  // namespace brimwatch
