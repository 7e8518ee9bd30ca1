// SIGTERM, SIGHUP and SIGINT: the BBS (or the sysop's session) wants the
// door gone. The handler only raises a flag; the door acts on it at its next
// wait and ends as after a lost carrier, so the drop file still goes back.
// A send stalled by the far end gives up once the flag is up, so a stop
// never waits out the stall. A second signal ends the program at once.
#pragma once

namespace stopsignal {

void Catch();
void Release();
bool Requested();

// Terminal settings put back if a second signal ends the program at once;
// fd -1 forgets them.
void RememberTerminal(int fd);

// For tests: forgets a request.
void Reset();

}  // namespace stopsignal
