/*
 * Finds out whether the door could offer its nodes for watching. A missing run directory is judged
 * by its parent, an existing one by the watch code's own test, and only one that passes has its
 * socket path tried. The first problem ends the check.
 */
#include "check/rundir.h"

#include <cstdlib>
#include <string>

#include "check/access.h"
#include "files/files.h"
#include "watch/rundir.h"

namespace check {

void CheckRunDirectory(const commandline::Arguments& a, Report& found) {
    const std::string dir = watch::RunDirectoryFromEnvironment();
    const char* named = std::getenv("RERUDIRAR_RUNDIR");
    // A variable that is set but empty counts as not set, so the messages do not blame it.
    const std::string setting = named && *named ? " (RERUDIRAR_RUNDIR)" : "";
    const std::string user = RunningUser();
    if (!Present(dir)) {
        const std::string parent = files::DirectoryOf(dir);
        if (!IsDirectoryPath(parent)) {
            found.Problem("run directory " + dir + setting + ": " + parent +
                          " does not exist, so the door cannot make it and nobody can watch its "
                          "nodes: make " + parent + ", or correct RERUDIRAR_RUNDIR");
        } else if (const int e = CreateRefusal(parent); e != 0) {
            found.Problem("run directory " + dir + setting + " is missing and " + user +
                          " cannot make it in " + DirectoryName(parent) + ": " + WriteAdvice(e, parent, true));
        } else {
            // A note and not a problem: a first session has yet to run, and the exit status stays
            // 0.
            found.Note("run directory " + dir + setting +
                       " is not there yet; the door makes it (mode 700) at its first session");
        }
        return;
    }
    std::string why;
    if (!watch::CheckRunDirectory(dir, false, why)) {
        found.Problem(why + ": the door runs unwatched; it must be a directory of " +
                      user + " with mode 700 (chown " + user + " " + dir + "; chmod 700 " + dir +
                      "; or remove it and the door makes it)");
        return;
    }
    // atoi gives 0 for text without a leading number, and the call below turns anything under 1
    // into node 1: "12" stays 12, "abc" becomes 1. An empty socket path means failure, with the
    // reason in why; a directory can pass the test above and still be too long for a socket's
    // name.
    const int node = a.nodeGiven ? std::atoi(a.node.c_str()) : 1;
    if (watch::SocketPath(dir, node > 0 ? node : 1, why).empty())
        found.Problem(why + ": name a shorter run directory with RERUDIRAR_RUNDIR");
}

}  // namespace check
