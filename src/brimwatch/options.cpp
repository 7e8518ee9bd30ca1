/*
 * Reads the command line in two passes: the loop takes the arguments one by one, then the checks
 * after it refuse combinations that do not belong together. Those checks wait for the whole line,
 * so the order of the options makes no difference. A request for help wins over everything else
 * and leaves `options` untouched.
 */
#include "brimwatch/options.h"

#include <cstdlib>
#include <cstring>

#include "usage/usage.h"
#include "watch/rundir.h"

namespace brimwatch {

namespace {

// A node number as the sockets are named: digits only, no leading zero.
int NodeNumber(const char* text) {
    // Five digits at most keep the sum far inside an int; 70000 passes here and is turned down by
    // the last test. Since 0 means refused, "0" and "007" both end here.
    if (!*text || *text == '0' || std::strlen(text) > 5) return 0;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
    }
    return n <= 65535 ? n : 0;
}

}  // namespace

Parsed ParseOptions(int argc, const char* const* argv, Options& options, std::string& why) {
    if (usage::AskedForHelp(argc, argv)) return Parsed::Help;
    options = Options{};
    bool namedDir = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--follow") == 0) {
            options.follow = true;
        } else if (std::strcmp(arg, "--rundir") == 0) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                why = "--rundir needs a directory";
                return Parsed::Bad;
            }
            options.runDir = argv[++i];
            namedDir = true;
        } else if (std::strcmp(arg, "--report-fd") == 0) {
            const char* fd = i + 1 < argc ? argv[++i] : "";
            // A missing value arrives as "" and fails here too. Four digits at most keep atoi in
            // range, and "12a" is refused because only 2 of its 3 characters are digits.
            if (!*fd || std::strlen(fd) > 4 || std::strspn(fd, "0123456789") != std::strlen(fd)) {
                why = "--report-fd needs a descriptor number";
                return Parsed::Bad;
            }
            options.reportFd = std::atoi(fd);
        } else if (std::strcmp(arg, "--today") == 0) {
            options.today = true;
        } else if (std::strcmp(arg, "--log") == 0) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                why = "--log needs the session log's path";
                return Parsed::Bad;
            }
            options.logPath = argv[++i];
        } else if (std::strncmp(arg, "--log=", 6) == 0 && arg[6]) {
            // `--log=` with nothing after it does not match and ends up among the unknown options.
            options.logPath = arg + 6;
        } else if (std::strncmp(arg, "--rundir=", 9) == 0 && arg[9]) {
            options.runDir = arg + 9;
            namedDir = true;
        } else if (arg[0] == '-') {
            why = std::string("unknown option ") + arg;
            return Parsed::Bad;
        } else if (options.node != 0) {
            // A good node number is never 0, so a non-zero one means a node was already given.
            why = std::string("one node at a time (") + arg + " is one too many)";
            return Parsed::Bad;
        } else if ((options.node = NodeNumber(arg)) == 0) {
            why = std::string("not a node number: ") + arg;
            return Parsed::Bad;
        }
    }
    if (options.follow && options.node != 0) {
        why = "--follow is for the list of nodes, not for a node";
        return Parsed::Bad;
    }
    if (options.today && (options.follow || options.node != 0 || options.reportFd >= 0)) {
        why = "--today shows the session log, not the live nodes";
        return Parsed::Bad;
    }
    if (!options.logPath.empty() && !options.today) {
        why = "--log is for --today";
        return Parsed::Bad;
    }
    if (options.reportFd >= 0 && options.node == 0) {
        why = "--report-fd is for attaching to a node";
        return Parsed::Bad;
    }
    // The environment is asked only when no directory was named.
    if (!namedDir) options.runDir = watch::RunDirectoryFromEnvironment();
    return Parsed::Run;
}

}  // namespace brimwatch
