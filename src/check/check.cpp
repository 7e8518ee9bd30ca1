#include "check/check.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "check/access.h"
#include "check/bank.h"
#include "check/configuration.h"
#include "check/doorfiles.h"
#include "check/dropfile.h"
#include "check/report.h"
#include "check/root.h"
#include "check/rundir.h"
#include "check/screens.h"
#include "check/sysopscreen.h"
#include "game/game.h"
#include "machine/platform.h"
#include "os/posixsystem.h"

namespace check {

namespace {

// The program as installed, for the command the sysop is told to run.
std::string ThisProgram() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("brimval");
}

}  // namespace

int Run(const commandline::Arguments& a) {
    if (NeedsDoorUser(a, ThisProgram())) return 1;
    NameGame();  // the top ten's file names
    PosixSystem os;
    // The environment, for the readers that ask the hub (the session log's
    // place); nothing else of the machine is wired.
    Sys().system = &os;
    Report found;
    const std::optional<NodeDropFile> drop = CheckConfiguration(a, os, found);
    CheckQuestionBank(found);
    CheckScreens(found);
    CheckDoorFiles(os, found);
    if (drop) CheckDropFile(*drop, found);
    CheckRunDirectory(a, found);
    CheckSysopScreen(found);
    Sys().system = nullptr;
    return found.Print(stdout, DoorDirectory());
}

}  // namespace check
