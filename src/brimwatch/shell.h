// The sysop's shell, when the door asks for it (F5): on the watcher's own
// terminal, as the watcher's own user, never in the door.
#pragma once

namespace brimwatch {

// Runs $SHELL (else /bin/sh) with its standard streams on the terminal and
// waits for it. Its exit status, 127 when it could not be started, -1 when
// it could not be forked.
int RunShell(int terminalIn, int terminalOut);

}  // namespace brimwatch
