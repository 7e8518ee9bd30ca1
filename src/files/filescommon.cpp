// The helpers the file modules of files/ share.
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

namespace files::detail {


// Joins and splits paths, reads directories, and wraps open and write so that an interrupting
// signal does not fail them. These wrappers report failure by their return value with errno set,
// while the Raise functions turn an errno or a file mode into a fault and do not return.
// RequireRegular closes the descriptor before it raises, so a caller still owns it only when it
// returns.
std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ForEachName(const std::string& dir, const std::function<void(const char*)>& name) {
    const int fd = OpenRetrying(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(struct dirent64) char buf[32768];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // close may overwrite errno, so the read's error is kept for the caller; an n of 0 is
            // the end of the directory.
            const int e = errno;
            ::close(fd);
            errno = e;
            return n == 0;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            // The name points into buf, which the next read overwrites, so the callback must copy
            // what it keeps.
            name(entry->d_name);
            at += entry->d_reclen;
        }
    }
}

int OpenRetrying(const std::string& path, int flags, int mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAllTo(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of 0 bytes sets no errno, so one is given here, and stopping keeps the loop
            // from spinning.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void RaisePathErrno(int e, int16_t place, const std::string& what,
                                 const std::string& path) {
    struct stat st;
    // For a missing /bbs/a/x.txt this looks at /bbs/a: when that cannot be examined either, the
    // fault is PathNotFound, else ENOENT's own.
    if (e == ENOENT && ::stat(DirectoryOf(path).c_str(), &st) != 0)
        RaiseFault(err::PathNotFound, place, what + ": Path not found");
    RaiseErrno(e, place, what);
}

[[noreturn]] void RaiseNotRegular(const std::string& dosPath, mode_t mode, int16_t place) {
    RaiseFault(err::PathFileAccess, place,
               Shown(dosPath) + (S_ISDIR(mode) ? " is a directory" : " is not a regular file"));
}

struct stat RequireRegular(int fd, const std::string& dosPath, int16_t place) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        RaiseErrno(e, place, "examine " + Shown(dosPath));
    }
    if (S_ISREG(st.st_mode)) return st;
    ::close(fd);
    RaiseNotRegular(dosPath, st.st_mode, place);
}

}  // namespace files::detail
