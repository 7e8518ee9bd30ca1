// brimval --check: everything a session needs, looked at as the user that
// runs it, before a caller meets a problem. It reads what the door reads and
// asks the kernel whether the door could write what it writes; it creates,
// changes and sends nothing.
#pragma once
#include "zudezu/commandline.h"

namespace check {

// The check for the arguments the host would give (without --check). One
// line per problem on standard output; 0 when all is well, 1 otherwise.
int Run(const commandline::Arguments& Arguments);

}  // namespace check
