// brimwatch: the sysop's window on the door's nodes, from any terminal.
// Without a node it lists the live ones; with one it attaches to it;
// --today shows the day's sessions from the door's session log.
#include <clocale>
#include <cstdio>
#include <string>

#include "brimwatch/attach.h"
#include "brimwatch/list.h"
#include "brimwatch/options.h"
#include "brimwatch/today.h"
#include "usage/usage.h"

int main(int argc, char** argv) {
    brimwatch::Options options;
    std::string why;
    switch (brimwatch::ParseOptions(argc, argv, options, why)) {
        case brimwatch::Parsed::Help: std::fputs(usage::Brimwatch, stdout); return 0;
        case brimwatch::Parsed::Bad:
            std::fprintf(stderr, "brimwatch: %s\n%s", why.c_str(), usage::Brimwatch);
            return 2;
        case brimwatch::Parsed::Run: break;
    }
    // Names are shown in the sysop's own character set.
    std::setlocale(LC_CTYPE, "");
    if (options.today)
        return brimwatch::ShowDay(brimwatch::SessionLogPath(options.logPath), brimwatch::TodaysDate(), stdout,
                                  stderr);
    if (options.node != 0) return brimwatch::AttachToNode(options.runDir, options.node, options.reportFd);
    if (options.follow) return brimwatch::FollowList(options.runDir);
    return brimwatch::PrintList(options.runDir);
}
