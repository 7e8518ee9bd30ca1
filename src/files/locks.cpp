// Locks that other nodes' doors hold on shared files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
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

bool LockExclusive(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    stopsignal::LetIn stops;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

int WatchCloses(const std::string& path) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (::inotify_add_watch(fd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void DrainWatch(int fd) {
    if (fd < 0) return;
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
}

}  // namespace files
