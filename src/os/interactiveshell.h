// The sysop's interactive shell on a terminal (F5): $SHELL (else /bin/sh)
// with its standard streams there, waited for. The door runs it only for the
// sysop at its own terminal in a local session; brimwatch for its own user.
#pragma once

// Its exit status, 127 when it could not be started, -1 when it could not be
// forked.
int RunInteractiveShell(int terminalIn, int terminalOut);
