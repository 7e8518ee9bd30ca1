// Appends to logs that several processes share: whole entries only.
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

namespace {
using detail::Join;
using detail::RaisePathErrno;
using detail::RequireRegular;
}  // namespace

void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place) {
    // The file a lock was won on may have been deleted meanwhile (the daily
    // reset); an entry written there would be lost, so the lock is taken
    // again on the file now at the path.
    for (int attempt = 0;; ++attempt) {
        // Opened where it is found; a log that is nowhere is made where it
        // belongs.
        std::string path;
        constexpr int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
        int fd = detail::OpenFound(dosPath, flags, &path);
        // Made here, it is ours to take away again if nothing can go in it
        // (a full disk): an empty log left behind tells the sysop nothing.
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = detail::OpenRetrying(path, flags | O_CREAT | O_EXCL, 0666);
            created = fd >= 0;
            // Another node made it meanwhile, or a link names where it goes.
            if (fd < 0 && errno == EEXIST) fd = detail::OpenRetrying(path, flags | O_CREAT, 0666);
        }
        if (fd < 0 && errno == EACCES) {
            // Write-only for us: appended without the look at the last line.
            fd = detail::OpenRetrying(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) errno = EACCES;
        }
        if (fd < 0) RaisePathErrno(errno, place, "open " + Shown(dosPath), path);
        RequireRegular(fd, dosPath, place);
        auto fail = [&](int e, const std::string& what) {
            ::close(fd);
            RaiseErrno(e, place, what + " " + Shown(dosPath));
        };
        if (!LockExclusive(fd)) fail(errno, "lock");
        struct stat held, current;
        if (::fstat(fd, &held) != 0) fail(errno, "examine");
        if (attempt < 100 && (::stat(path.c_str(), &current) != 0 ||
                              held.st_dev != current.st_dev || held.st_ino != current.st_ino)) {
            ::close(fd);
            continue;
        }

        // A torn last line (a writer that died, a disk that filled) must not
        // swallow the start of this entry.
        std::string entry = bytes;
        if (entry.empty()) {
            ::close(fd);
            return;
        }
        off_t end = held.st_size;
        char last = '\n';
        if (end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last == DOS_EOF) {
            // A DOS end-of-file mark ends the log for every reader: an entry
            // after it would never be read, so it goes where the mark was.
            if (::ftruncate(fd, end - 1) != 0) fail(errno, "append to");
            --end;
            last = '\n';
            if (end > 0 && ::pread(fd, &last, 1, end - 1) != 1) last = '\n';
        }
        if (last != '\n') entry = "\r\n" + entry;
        if (!detail::WriteAllTo(fd, entry)) {
            int e = errno;
            // Only our own bytes lie past the length found: the lock keeps
            // every other append out until we let go.
            int cut = ::ftruncate(fd, end);
            // Still the file at the path (checked under the lock): a node
            // that opened it meanwhile finds it gone once it has the lock,
            // and makes the log anew.
            if (cut == 0 && created && end == 0 && ::stat(path.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                ::unlink(path.c_str());
            fail(e, "append to");
        }
        if (::close(fd) != 0) RaiseErrno(errno, place, "append to " + Shown(dosPath));
        return;
    }
}

}  // namespace files
