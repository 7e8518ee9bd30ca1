// What the sysop's screen needs: ncurses, loaded as the door and brimwatch
// load it, and a UTF-8 locale to draw the PC's characters in.
#pragma once
#include "check/report.h"

namespace check {

void CheckSysopScreen(Report& Found);

}  // namespace check
