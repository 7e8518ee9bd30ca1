// Locks that other nodes' doors hold on shared files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "files/files.h"
#include "files/filescommon.h"
#include "os/doorfault.h"
#include "os/stopsignal.h"

namespace files {

// Takes the flock in two steps: a try that does not block, which settles a free lock or a real
// error at once, then a blocking wait during which stop signals are let in.
bool LockExclusive(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    stopsignal::LetIn stops;
    // A signal that merely interrupts the wait starts it again.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace files
