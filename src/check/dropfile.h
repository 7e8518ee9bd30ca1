// The node's drop file: there and readable (and writable, for a format the
// door writes back), or, before the BBS writes it, a directory the door may
// write its replacement in. The file itself is never opened.
#pragma once
#include "check/configuration.h"
#include "check/report.h"

namespace check {

void CheckDropFile(const NodeDropFile& Drop, Report& Found);

}  // namespace check
