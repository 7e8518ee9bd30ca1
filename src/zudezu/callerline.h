// Which backend carries the caller: from the drop file's word on the line
// (DOOR32.SYS, BBSDEV.DRP), ViSiON/3's DOOR_SOCKET_FD and "/FD". Decided
// once at start, before the line opens.
#pragma once
#include "line/linetable.h"

// The choice for this session; raises NoCallerLine (80) when the host
// names a socket it did not hand over. May make the session remote
// (LocalMode 0) or set UseFossil where the host runs the door on the
// standard streams.
LineChoice ChooseCallerLine();
// Puts the chosen line behind Sys().serial (nothing without a line table)
// and says which it is.
LineChoice PickCallerLine();
// The line picked, for the sysop's list of nodes.
const LineChoice& PickedCallerLine();
// Whether start-up got as far as picking it.
bool CallerLinePicked();
