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
        auto fail = [&](int e, const std::string& what) {
            ::close(fd);
            RaiseErrno(e, place, what + " " + Shown(dosPath));
        };
        // What it is, is looked at under the lock (a FIFO or a device takes
        // a lock too, and no write).
        if (!LockExclusive(fd)) fail(errno, "lock");
        struct stat held, current;
        if (::fstat(fd, &held) != 0) fail(errno, "examine");
        if (!S_ISREG(held.st_mode)) {
            ::close(fd);
            detail::RaiseNotRegular(dosPath, held.st_mode, place);
        }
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

SharedLog::SharedLog(const std::string& dosPath, int16_t place)
    : dosPath_(dosPath), place_(place) {}

SharedLog::~SharedLog() { Close(); }

void SharedLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    locked_ = false;
    created_ = false;
    offset_ = 0;
    last_.clear();
}

void SharedLog::Open(bool create) {
    constexpr int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    int fd = detail::OpenFound(dosPath_, flags, &path_);
    created_ = false;
    if (fd < 0 && errno == ENOENT && !create) return;
    if (fd < 0 && errno == ENOENT) {
        fd = detail::OpenRetrying(path_, flags | O_CREAT | O_EXCL, 0666);
        created_ = fd >= 0;
        // Another node made it meanwhile, or a link names where it goes.
        if (fd < 0 && errno == EEXIST) fd = detail::OpenRetrying(path_, flags | O_CREAT, 0666);
    }
    if (fd < 0) RaisePathErrno(errno, place_, "open " + dosPath_, path_);
    RequireRegular(fd, dosPath_, place_);
    fd_ = fd;
    offset_ = 0;
    last_.clear();
}

void SharedLog::Peek(const std::function<void()>& restart,
                     const std::function<void(std::string_view)>& piece) {
    restart_ = restart;
    piece_ = piece;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (fd_ < 0) {
            Open(false);  // a log not there yet has nothing to give
            if (fd_ < 0) return;
            restart();
        }
        struct stat held;
        if (::fstat(fd_, &held) != 0) return;  // the lock's look reports it
        // Deleted (another node's game started): the log now at the path is
        // read, here rather than under the lock.
        if (held.st_nlink == 0) {
            Close();
            continue;
        }
        TakeNew(held.st_size);
        return;
    }
}

void SharedLog::Lock(const std::function<void()>& restart,
                     const std::function<void(std::string_view)>& piece) {
    restart_ = restart;
    piece_ = piece;
    for (int attempt = 0;; ++attempt) {
        if (fd_ < 0) {
            Open(true);
            restart();
        }
        if (!LockExclusive(fd_)) {
            const int e = errno;
            Close();
            RaiseErrno(e, place_, "lock " + dosPath_);
        }
        locked_ = true;
        struct stat held;
        if (::fstat(fd_, &held) != 0) {
            const int e = errno;
            Close();
            RaiseErrno(e, place_, "examine " + dosPath_);
        }
        // Deleted (another node's game started) or renamed over: an entry
        // written there would be lost, so the file now at the path is taken.
        if (held.st_nlink == 0 && attempt < 100) {
            Close();
            continue;
        }
        TakeNew(held.st_size);
        return;
    }
}

void SharedLog::TakeNew(off_t size) {
    if (size < offset_) {
        // Cut back: read from its start again.
        offset_ = 0;
        last_.clear();
        restart_();
    }
    if (size > offset_) created_ = false;
    ReadUpTo(size);
}

void SharedLog::ReadUpTo(off_t size) {
    char buf[16384];
    while (offset_ < size) {
        const size_t want = static_cast<size_t>(std::min<off_t>(sizeof buf, size - offset_));
        ssize_t n = ::pread(fd_, buf, want, offset_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            Close();
            RaiseErrno(e, place_, "read " + dosPath_);
        }
        if (n == 0) break;
        offset_ += n;
        std::string_view got(buf, static_cast<size_t>(n));
        last_ += got.substr(got.size() > 2 ? got.size() - 2 : 0);
        if (last_.size() > 2) last_.erase(0, last_.size() - 2);
        piece_(got);
    }
}

void SharedLog::Append(const std::string& bytes) {
    if (!locked_ || bytes.empty()) return;
    auto fail = [&](int e, const std::string& what) {
        Close();
        RaiseErrno(e, place_, what + " " + dosPath_);
    };
    off_t end = offset_;
    char last = last_.empty() ? '\n' : last_.back();
    if (last == DOS_EOF) {
        // A DOS end-of-file mark ends the log for every reader: an entry
        // after it would never be read, so it goes where the mark was.
        // What was given ended there for good, so it is given anew.
        if (::ftruncate(fd_, end - 1) != 0) fail(errno, "append to");
        --end;
        offset_ = 0;
        last_.clear();
        restart_();
        ReadUpTo(end);
        last = last_.empty() ? '\n' : last_.back();
    }
    std::string entry = bytes;
    if (last != '\n') entry = "\r\n" + entry;
    if (!detail::WriteAllTo(fd_, entry)) {
        const int e = errno;
        // Only our own bytes lie past the length found: the lock keeps
        // every other append out until we let go.
        const int cut = ::ftruncate(fd_, end);
        // Made here and still empty: an empty log left behind tells the
        // sysop nothing. Still the file at the path (checked under the lock).
        struct stat held, current;
        if (cut == 0 && created_ && end == 0 && ::fstat(fd_, &held) == 0 &&
            ::stat(path_.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
            held.st_ino == current.st_ino)
            ::unlink(path_.c_str());
        fail(e, "append to");
    }
    created_ = false;
    offset_ = end + static_cast<off_t>(entry.size());
    last_ = entry.substr(entry.size() - 2);
    if (piece_) piece_(entry);
}

void SharedLog::Unlock() {
    if (!locked_) return;
    locked_ = false;
    if (created_ && offset_ == 0) {
        // Made here and nothing went in: an empty log left behind tells
        // nobody anything. A node waiting for it finds it gone once it has
        // the lock, and makes it anew.
        struct stat held, current;
        if (::fstat(fd_, &held) == 0 && held.st_size == 0 && ::stat(path_.c_str(), &current) == 0 &&
            held.st_dev == current.st_dev && held.st_ino == current.st_ino)
            ::unlink(path_.c_str());
        Close();
        return;
    }
    ::flock(fd_, LOCK_UN);
}

}  // namespace files
