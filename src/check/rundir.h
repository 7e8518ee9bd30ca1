// The run directory of the nodes' watch sockets, by the door's own rules;
// a missing one is only looked at, never made.
#pragma once
#include "check/report.h"
#include "zudezu/commandline.h"

namespace check {

void CheckRunDirectory(const commandline::Arguments& Arguments, Report& Found);

}  // namespace check
