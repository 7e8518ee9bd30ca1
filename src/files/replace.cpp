// Replacing a file the door rewrites (drop files, the top-ten files). The
// file may belong to the BBS: a symbolic link from the door's node directory
// to the BBS's own file, or a file in a directory the door may not write.
// The link is followed and kept, the file keeps its permission bits (and its
// owner and group where the door may set them), and where no temporary file
// can be made beside it, it is rewritten in place. The temporary files a
// killed process left are swept here too. The tools use the same
// replacement, with their own options (ReplaceOptions).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/doorfault.h"
#include "files/files.h"
#include "files/filescommon.h"

namespace files {

namespace {

// This process's id, asked of the kernel once (and again in a forked child).
pid_t ownPid = 0;

pid_t OwnPid() {
    static const bool forgetInChild =
        ::pthread_atfork(nullptr, nullptr, [] { ownPid = 0; }) == 0;
    if (ownPid == 0 || !forgetInChild) ownPid = ::getpid();
    return ownPid;
}

}  // namespace

std::string detail::TemporaryName(const std::string& dir, const std::string& target, unsigned counter) {
    return Join(dir, "." + BaseOf(target) + "." + std::to_string(OwnPid()) + "." +
                                         std::to_string(counter) + ".tmp");
}

namespace {

// The process id in a name TemporaryName makes; 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
    const std::string tail = ".tmp";
    if (name.size() < 8 || name[0] != '.' ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - tail.size());
    auto digitsBefore = [&](size_t end, size_t& start) {
        start = end;
        while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
        return start < end && start > 0 && stem[start - 1] == '.';
    };
    size_t counterAt, pidAt;
    if (!digitsBefore(stem.size(), counterAt)) return 0;
    if (!digitsBefore(counterAt - 1, pidAt) || pidAt < 3) return 0;  // ".x." at least
    const std::string pid = stem.substr(pidAt, counterAt - 1 - pidAt);
    if (pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(pid));
}

using detail::BaseOf;
using detail::Join;
using detail::OpenRetrying;

int syncs = 0;

// fsync(), counted: each is a wait for the disk under whatever lock is held.
int Sync(int fd) {
    ++syncs;
    return ::fsync(fd);
}

// Makes a directory's entries durable; a file system that cannot sync a
// directory has already done what it can.
void SyncDirectory(const std::string& dir) {
    int dfd = OpenRetrying(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        Sync(dfd);
        ::close(dfd);
    }
}

constexpr int MAX_LINKS = 40;  // as the kernel follows them
// The most of the old contents kept to put back when an in-place rewrite
// fails half way; a larger file is rewritten without that safety.
constexpr size_t RESTORE_LIMIT = 1024 * 1024;

// The file `path` names once every symbolic link is followed (a relative
// link counts from the link's own directory). A link to a file not there
// yet gives the path where it will be made. `found` gets what is there
// (nothing when nothing is): the look at the last name is the stat of it.
// `first` is what a look at `path` just found, when one was made.
std::string FollowLinks(const std::string& path, const std::string& dosPath, int16_t place,
                        std::optional<struct stat>& found, const detail::Look& first = {}) {
    std::string p = path;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat st;
        const bool known = hop == 0 && first.known;
        if (known) st = first.st;
        if (known ? !first.there : ::lstat(p.c_str(), &st) != 0) {
            found.reset();
            return p;
        }
        if (!S_ISLNK(st.st_mode)) {
            found = st;
            return p;
        }
        char target[PATH_MAX];
        ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
        if (n < 0) RaiseErrno(errno, place, "follow the link " + Shown(dosPath));
        std::string to(target, static_cast<size_t>(n));
        p = !to.empty() && to[0] == '/' ? to : Join(DirectoryOf(p), to);
    }
    RaiseErrno(ELOOP, place, "follow the links of " + Shown(dosPath));
}

// A new hidden file in `dir`, named after `target` and this process;
// -1 with errno set when the directory takes none.
int CreateTemporary(const std::string& dir, const std::string& target, std::string& temp) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = detail::TemporaryName(dir, target, counter++);
        int fd = OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replacement takes the old file's owner and group where the door may
// give them (root may; another user may give a group it belongs to), then
// its permission bits (after the owner: a change of owner clears set-id bits).
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return ::fchmod(fd, old.st_mode & 07777) == 0;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    } else if ((now.st_mode & 07777) == (old.st_mode & 07777)) {
        return true;  // made with the old file's bits already
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool ReadWhole(int fd, std::string& out, size_t limit) {
    out.clear();
    char buf[16384];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + static_cast<size_t>(n) > limit) return false;
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

// All of `bytes` at the start in one write, the file cut to their length,
// flushed. Readers see the old contents or the new, never an empty file. A
// failure puts the old contents back as far as it can, then raises.
void RewriteInPlace(const std::string& target, const std::string& dosPath,
                    const std::string& bytes, int16_t place) {
    int fd = OpenRetrying(target, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = OpenRetrying(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, place, "open " + Shown(dosPath));
    detail::RequireRegular(fd, dosPath, place);
    std::string before;
    const bool canRestore = ReadWhole(fd, before, RESTORE_LIMIT);

    ssize_t n;
    do {
        n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    int e = n < 0 ? errno : ENOSPC;
    bool ok = n == static_cast<ssize_t>(bytes.size());
    if (ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) ok = false, e = errno;
    if (ok && Sync(fd) != 0) ok = false, e = errno;
    if (!ok) {
        if (canRestore && ::pwrite(fd, before.data(), before.size(), 0) >= 0) {
            (void)::ftruncate(fd, static_cast<off_t>(before.size()));
            (void)Sync(fd);
        }
        ::close(fd);
        RaiseErrno(e, place, "rewrite " + Shown(dosPath));
    }
    if (::close(fd) != 0) RaiseErrno(errno, place, "close " + Shown(dosPath));
}

}  // namespace

PendingReplace::PendingReplace(const std::string& dosPath, const std::string& bytes,
                               int16_t place, const ReplaceOptions& options)
    : dosPath_(dosPath), place_(place) {
    std::optional<struct stat> there;
    detail::Look look;
    const std::string resolved = options.exactPath ? dosPath : detail::ResolveLooked(dosPath, look);
    target_ = FollowLinks(resolved, dosPath, place, there, look);

    struct stat old {};
    const bool hadOld = there.has_value();
    if (hadOld) old = *there;
    if (hadOld && !S_ISREG(old.st_mode)) detail::RaiseNotRegular(dosPath, old.st_mode, place);
    if (hadOld) {
        // As an open for writing would: a file the door may not write is
        // not replaced either, even where its directory would allow it.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            RaiseErrno(errno, place, "open " + Shown(dosPath));
    }

    const std::string tempDir = options.stagingDir.empty() ? DirectoryOf(target_) : options.stagingDir;
    int fd = CreateTemporary(tempDir, target_, temp_);
    if (fd < 0) {
        int e = errno;
        temp_.clear();
        if (!hadOld) detail::RaisePathErrno(e, place, "create " + Shown(dosPath), target_);
        if (!options.inPlace) RaiseErrno(e, place, "create a temporary file for " + Shown(dosPath));
        // Rewritten in place at Commit, when the others are ready too.
        inPlace_ = true;
        bytes_ = bytes;
        return;
    }

    auto fail = [&](const char* step) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        RaiseErrno(e, place, std::string(step) + " " + Shown(dosPath));
    };
    if (hadOld && !TakeOwnerAndMode(fd, old)) fail("set mode of");
    if (!hadOld && options.newMode && ::fchmod(fd, *options.newMode) != 0) fail("set mode of");
    if (!detail::WriteAllTo(fd, bytes)) fail("write");
    if (Sync(fd) != 0) fail("flush");
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) fail("close");
}

PendingReplace::~PendingReplace() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void PendingReplace::Commit() {
    if (done_) return;
    CommitUnsynced();
    if (!renamedIn_.empty()) SyncDirectory(renamedIn_);
}

void PendingReplace::CommitUnsynced() {
    if (done_) return;
    done_ = true;
    if (inPlace_) {
        RewriteInPlace(target_, dosPath_, bytes_, place_);
        return;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        RaiseErrno(e, place_, "replace " + Shown(dosPath_));
    }
    temp_.clear();
    renamedIn_ = DirectoryOf(target_);
}

void SyncDirectoriesOf(std::initializer_list<const PendingReplace*> replacements) {
    SyncDirectoriesOf(std::vector<const PendingReplace*>(replacements));
}

void SyncDirectoriesOf(const std::vector<const PendingReplace*>& replacements) {
    // Named alike, a directory is the same one: only differently named ones
    // need a look at which they are.
    std::vector<std::string> names;
    for (const PendingReplace* r : replacements)
        if (r && !r->RenamedIn().empty() &&
            std::find(names.begin(), names.end(), r->RenamedIn()) == names.end())
            names.push_back(r->RenamedIn());
    if (names.size() == 1) {
        SyncDirectory(names[0]);
        return;
    }
    std::vector<std::pair<dev_t, ino_t>> done;
    for (const PendingReplace* r : replacements) {
        if (!r || r->RenamedIn().empty()) continue;
        struct stat st;
        if (::stat(r->RenamedIn().c_str(), &st) != 0) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(done.begin(), done.end(), id) != done.end()) continue;
        done.push_back(id);
        SyncDirectory(r->RenamedIn());
    }
}

int detail::Syncs() { return syncs; }

void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place) {
    PendingReplace replacement(dosPath, bytes, place);
    replacement.Commit();
}

void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place,
                 const ReplaceOptions& options) {
    PendingReplace replacement(dosPath, bytes, place, options);
    replacement.Commit();
}

int RemoveStaleTemporaries(const std::string& dir, int minAgeSeconds) {
    // File times are the kernel's: age is measured on its clock, not on the
    // door's (which a test or a sysop may have moved).
    struct timespec now {};
    ::syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    int removed = 0;
    detail::ForEachName(dir, [&](const char* name) {
        pid_t pid = TemporaryOwner(name);
        if (pid <= 0 || pid == ::getpid()) return;
        // EPERM: the process is there, only not ours to signal.
        if (::kill(pid, 0) == 0 || errno != ESRCH) return;
        const std::string path = Join(dir.empty() ? "." : dir, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        if (now.tv_sec - st.st_mtime < minAgeSeconds) return;
        if (::unlink(path.c_str()) == 0) ++removed;
    });
    return removed;
}

int RemoveStaleTemporaries(const std::vector<std::string>& dirs, int minAgeSeconds) {
    std::vector<std::pair<dev_t, ino_t>> swept;
    int removed = 0;
    for (const std::string& dir : dirs) {
        struct stat st;
        if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(swept.begin(), swept.end(), id) != swept.end()) continue;
        swept.push_back(id);
        removed += RemoveStaleTemporaries(dir, minAgeSeconds);
    }
    return removed;
}

std::optional<std::string> LinkedDirectory(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string dir = DirectoryOf(real);
    std::free(real);
    return dir;
}

}  // namespace files
