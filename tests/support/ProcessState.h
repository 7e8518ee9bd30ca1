// What another process is doing, as /proc shows it: for tests that must see
// a process wait for a lock before they let it go.
#pragma once
#include <sys/types.h>

namespace testsupport {

// True once the process is inside system call `number` (SYS_flock, say),
// polled until the deadline; false when it never got there.
bool BlockedInSyscall(pid_t pid, long number, int timeoutMs = 5000);

}  // namespace testsupport
