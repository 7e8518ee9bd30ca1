// DOS-style paths on a POSIX file system, and the file operations the door
// needs: whole-file reads, atomic rewrites and locked appends.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DoorFault.h"

namespace files {
namespace {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to letter case,
// or empty when there is none. An exact match wins over a case-folded one.
std::string FindFolded(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            if (found == name) break;
        }
    }
    ::closedir(d);
    return found;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Writes all of `bytes`, retrying short writes; false with errno set on failure.
bool WriteAllTo(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ENOENT means error 76 when it is a directory of the path that is missing.
[[noreturn]] void RaisePathErrno(int e, int16_t place, const std::string& what,
                                 const std::string& path) {
    struct stat st;
    if (e == ENOENT && ::stat(DirectoryOf(path).c_str(), &st) != 0)
        RaiseFault(err::PathNotFound, place, what + ": Path not found");
    RaiseErrno(e, place, what);
}

// ".name.<pid>.<n>.tmp" beside the file it replaces.
std::string TemporaryName(const std::string& path, unsigned counter) {
    return Join(DirectoryOf(path), "." + BaseOf(path) + "." + std::to_string(::getpid()) + "." +
                                       std::to_string(counter) + ".tmp");
}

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

int OpenForReading(const std::string& dosPath) {
    std::string path = Resolve(dosPath);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads the rest of fd; raises on a read error. Closes fd either way.
std::string Slurp(int fd, const std::string& dosPath, int16_t place) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            RaiseErrno(e, place, "read " + dosPath);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string Resolve(const std::string& dosPath) {
    std::string path = dosPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || PathExists(path)) return path;

    // Walk the components, matching each without regard to case; once one is
    // missing, the rest is kept as spelled (a file about to be created).
    std::string built = path[0] == '/' ? "/" : "";
    size_t pos = 0;
    bool matching = true;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        bool last = end == path.size();
        pos = end + 1;
        if (part.empty()) {
            if (last) break;
            continue;
        }
        std::string candidate = Join(built, part);
        if (matching && part != "." && part != ".." && !PathExists(candidate)) {
            std::string folded = FindFolded(built, part);
            if (folded.empty())
                matching = false;
            else
                candidate = Join(built, folded);
        }
        built = candidate;
        if (last) break;
    }
    if (path.back() == '/' && !built.empty() && built.back() != '/') built += '/';
    return built;
}

bool Exists(const std::string& dosPath) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return regular;
}

std::string ReadAll(const std::string& dosPath, int16_t place) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) RaisePathErrno(errno, place, "open " + dosPath, Resolve(dosPath));
    return Slurp(fd, dosPath, place);
}

std::optional<std::string> ReadIfExists(const std::string& dosPath, int16_t place) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        RaiseErrno(errno, place, "open " + dosPath);
    }
    return Slurp(fd, dosPath, place);
}

std::vector<std::string> SplitLines(const std::string& bytes, size_t maxLines) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size() && (maxLines == 0 || lines.size() < maxLines)) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        size_t next = end + 1;
        if (end > pos && bytes[end - 1] == '\r') --end;
        lines.push_back(bytes.substr(pos, end - pos));
        pos = next;
    }
    return lines;
}

std::vector<std::string> ReadLines(const std::string& dosPath, int16_t place, size_t maxLines) {
    return SplitLines(ReadAll(dosPath, place), maxLines);
}

void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place) {
    PendingReplace(dosPath, bytes, place).Commit();
}

PendingReplace::PendingReplace(const std::string& dosPath, const std::string& bytes,
                               int16_t place)
    : dosPath_(dosPath), path_(Resolve(dosPath)), place_(place) {
    // The new file keeps the old one's permissions; a first one gets the
    // umask's.
    struct stat old;
    bool hadOld = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    static unsigned counter = 0;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = TemporaryName(path_, counter++);
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) {
        int e = errno;
        temp_.clear();
        RaisePathErrno(e, place, "create temporary file for " + dosPath, path_);
    }

    auto fail = [&](const char* step) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        RaiseErrno(e, place, std::string(step) + " " + dosPath);
    };
    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0) fail("set mode of");
    if (!WriteAllTo(fd, bytes)) fail("write");
    if (::fsync(fd) != 0) fail("flush");
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) fail("close");
}

PendingReplace::~PendingReplace() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void PendingReplace::Commit() {
    if (temp_.empty()) return;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        int e = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        RaiseErrno(e, place_, "replace " + dosPath_);
    }
    temp_.clear();

    // Make the rename itself durable; a file system that cannot sync a
    // directory has already done what it can.
    int dfd = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

int RemoveStaleTemporaries(const std::string& dir, int minAgeSeconds) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    // File times are the kernel's: age is measured on its clock, not on the
    // door's (which a test or a sysop may have moved).
    struct timespec now {};
    ::syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        pid_t pid = TemporaryOwner(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        // EPERM: the process is there, only not ours to signal.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = Join(dir, e->d_name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtime < minAgeSeconds) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place) {
    // The file a lock was won on may have been deleted meanwhile (the daily
    // reset); an entry written there would be lost, so the lock is taken
    // again on the file now at the path.
    for (int attempt = 0;; ++attempt) {
        const std::string path = Resolve(dosPath);
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EACCES) {
            // Write-only for us: appended without the look at the last line.
            fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) errno = EACCES;
        }
        if (fd < 0) RaisePathErrno(errno, place, "open " + dosPath, path);
        auto fail = [&](int e, const std::string& what) {
            ::close(fd);
            RaiseErrno(e, place, what + " " + dosPath);
        };
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) fail(errno, "lock");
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
        char last = '\n';
        if (held.st_size > 0 && ::pread(fd, &last, 1, held.st_size - 1) == 1 && last != '\n')
            entry = "\r\n" + entry;
        if (entry.empty()) {
            ::close(fd);
            return;
        }
        if (!WriteAllTo(fd, entry)) {
            int e = errno;
            // Only our own bytes lie past the length found: the lock keeps
            // every other append out until we let go.
            int cut = ::ftruncate(fd, held.st_size);
            (void)cut;  // nothing more can be done about it here
            fail(e, "append to");
        }
        if (::close(fd) != 0) RaiseErrno(errno, place, "append to " + dosPath);
        return;
    }
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void Remove(const std::string& dosPath, int16_t place) {
    std::string path = Resolve(dosPath);
    if (::unlink(path.c_str()) != 0) RaisePathErrno(errno, place, "delete " + dosPath, path);
}

}  // namespace files
