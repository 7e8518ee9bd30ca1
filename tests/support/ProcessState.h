// What another process is doing, as /proc shows it: for tests that must see
// a process wait for a lock before they let it go.
#pragma once
#include <sys/types.h>

namespace testsupport {

// True once the process sleeps waiting for a file lock (flock), polled until
// the deadline; false when it never got there. Read from the kernel's own
// name for the wait (/proc/<pid>/wchan), which is the same whatever the
// machine the test runs on or emulates, and from /proc/<pid>/syscall.
bool BlockedInFlock(pid_t pid, int timeoutMs = 5000);

}  // namespace testsupport
