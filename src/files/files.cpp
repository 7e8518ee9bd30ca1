// DOS-style paths on a POSIX file system, and the file operations the door
// needs: whole-file reads, atomic rewrites and single-write appends.
#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "os/doorfault.h"
#include "files/filescommon.h"
#include "os/stopsignal.h"

namespace files {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace detail {

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    if (e == ENOENT && ::stat(DirectoryOf(path).c_str(), &st) != 0)
        RaiseFault(err::PathNotFound, place, what + ": Path not found");
    RaiseErrno(e, place, what);
}

[[noreturn]] void RaiseNotRegular(const std::string& dosPath, mode_t mode, int16_t place) {
    RaiseFault(err::PathFileAccess, place,
               dosPath + (S_ISDIR(mode) ? " is a directory" : " is not a regular file"));
}

struct stat RequireRegular(int fd, const std::string& dosPath, int16_t place) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        RaiseErrno(e, place, "examine " + dosPath);
    }
    if (S_ISREG(st.st_mode)) return st;
    ::close(fd);
    RaiseNotRegular(dosPath, st.st_mode, place);
}

std::string TemporaryName(const std::string& dir, const std::string& target, unsigned counter) {
    return Join(dir, "." + BaseOf(target) + "." + std::to_string(::getpid()) + "." +
                                         std::to_string(counter) + ".tmp");
}

}  // namespace detail

namespace {

using detail::Join;
using detail::RaisePathErrno;
using detail::RequireRegular;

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

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// How many directories FindFolded has read, for tests of the search's cost.
int directorySearches = 0;

// Walks the path's components, matching each without regard to case;
// `matched` says whether every one was found.
std::string Search(const std::string& path, bool& matched);

// The entry of `dir` whose name equals `name` without regard to letter case,
// or empty when there is none. An exact match wins over a case-folded one.
std::string FindFolded(const std::string& dir, const std::string& name) {
    ++directorySearches;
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

// The path as spelled, with DOS separators made Linux ones.
std::string Slashed(const std::string& dosPath) {
    std::string path = dosPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// What the searches found. A path is searched for once a run (a node
// directory may hold thousands of names). One found under another case is
// searched for again only when nothing is at the place found any more. One
// with no match keeps its answer: the door's own files appear under the
// spelling every node uses, which the first look finds.
struct Found {
    std::string path;
    bool matched;
};
std::unordered_map<std::string, Found> found;
// The spellings (as given) that were found under another case, so that an
// open goes there first instead of failing on the spelling every time.
std::unordered_set<std::string> foundElsewhere;
// How the sysop wrote paths the door upper-cases.
std::unordered_map<std::string, std::string> writtenAs;

// A relative path's answer holds for the directory it was looked for in.
std::string FoundKey(const std::string& path) {
    if (path[0] == '/') return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return path;
    return std::string(here) + '\0' + path;
}

// Where a path that is not there as spelled was written or found before;
// nothing when it never was.
std::optional<std::string> KnownPlace(const std::string& spelled) {
    if (auto written = writtenAs.find(spelled); written != writtenAs.end()) return written->second;
    if (!foundElsewhere.count(spelled)) return std::nullopt;
    auto known = found.find(FoundKey(spelled));
    if (known == found.end() || !known->second.matched) return std::nullopt;
    return known->second.path;
}

// Makes `attempt` (an open or a stat: >= 0, or -1 with errno set) at the
// place a DOS path names. Nearly every file is where it is spelled, so that
// is tried at once, after any place the path was written or found under
// before; only a name that is not there is looked for under other letter
// cases. `tried` gets the place tried last: where a missing file belongs.
template <typename Attempt>
int AtFoundPlace(const std::string& dosPath, Attempt attempt, std::string* tried = nullptr) {
    const std::string spelled = Slashed(dosPath);
    std::string place;
    int result = -1;
    // True when the attempt at `at` settles it: done, or failed for a reason
    // other than nothing being there.
    auto settled = [&](const std::string& at) {
        place = at;
        result = attempt(at);
        return result >= 0 || errno != ENOENT;
    };
    const std::optional<std::string> known = KnownPlace(spelled);
    if (!(known && settled(*known)) && !settled(spelled)) {
        const std::string found = Resolve(dosPath);
        if (found == spelled)
            errno = ENOENT;
        else
            settled(found);
    }
    if (tried) *tried = place;
    return result;
}

// Opens an existing file; -1 with errno set when it cannot be opened.
int OpenFound(const std::string& dosPath, int flags) {
    return AtFoundPlace(dosPath, [flags](const std::string& at) { return detail::OpenRetrying(at, flags); });
}

// The same for a stat of the path.
int StatFound(const std::string& dosPath, struct stat& st) {
    return AtFoundPlace(dosPath, [&st](const std::string& at) { return ::stat(at.c_str(), &st); });
}

// Opens for reading without blocking; -1 with errno set when it cannot.
int OpenForReading(const std::string& dosPath) {
    return OpenFound(dosPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}


// An existing regular file opened for reading; -1 when there is none. Any
// other failure, or what is not a regular file, is raised. `found` gets
// what the look at it found.
int OpenExisting(const std::string& dosPath, int16_t place, struct stat* found = nullptr) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        RaiseErrno(errno, place, "open " + dosPath);
    }
    const struct stat st = RequireRegular(fd, dosPath, place);
    if (found) *found = st;
    return fd;
}

// Reads the rest of fd, whose length was `size` when opened, at most `limit`
// bytes; raises on a read error or a longer file. Closes fd either way.
std::string Slurp(int fd, off_t size, const std::string& dosPath, int16_t place, size_t limit) {
    auto tooLarge = [&] {
        ::close(fd);
        RaiseFault(err::OutOfMemory, place,
                   dosPath + " is larger than " + std::to_string(limit / 1024) + " KB");
    };
    if (size > static_cast<off_t>(limit)) tooLarge();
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
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<size_t>(n) > limit) tooLarge();
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string Resolve(const std::string& dosPath) {
    const std::string path = Slashed(dosPath);
    if (path.empty() || PathExists(path)) return path;
    if (auto written = writtenAs.find(path);
        written != writtenAs.end() && PathExists(written->second))
        return written->second;

    const std::string key = FoundKey(path);
    if (auto known = found.find(key); known != found.end()) {
        if (!known->second.matched || PathExists(known->second.path)) return known->second.path;
    }
    bool matched = false;
    std::string resolved = Search(path, matched);
    found[key] = {resolved, matched};
    if (matched && resolved != path) foundElsewhere.insert(path);
    return resolved;
}

void WrittenAs(const std::string& dosPath, const std::string& written) {
    const std::string path = Slashed(dosPath), spelling = Slashed(written);
    if (path == spelling || path.size() != spelling.size() ||
        ::strcasecmp(path.c_str(), spelling.c_str()) != 0)
        return;
    writtenAs[path] = spelling;
}

int detail::DirectorySearches() { return directorySearches; }

namespace {

std::string Search(const std::string& path, bool& matched) {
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
    matched = matching;
    return built;
}

}  // namespace

bool Exists(const std::string& dosPath) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return regular;
}

bool IsDirectory(const std::string& dosPath) {
    struct stat st;
    return ::stat(Resolve(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenRegular(const std::string& dosPath, int flags, int16_t place) {
    int fd = OpenFound(dosPath, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, place, "open " + dosPath);
    RequireRegular(fd, dosPath, place);
    return fd;
}

std::string ReadAll(const std::string& dosPath, int16_t place, size_t limit) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) RaisePathErrno(errno, place, "open " + dosPath, Resolve(dosPath));
    return Slurp(fd, RequireRegular(fd, dosPath, place).st_size, dosPath, place, limit);
}

std::optional<std::string> ReadIfExists(const std::string& dosPath, int16_t place, size_t limit) {
    struct stat st;
    int fd = OpenExisting(dosPath, place, &st);
    if (fd < 0) return std::nullopt;
    return Slurp(fd, st.st_size, dosPath, place, limit);
}

std::optional<std::string> ReadAt(const std::string& dosPath, int16_t place, off_t offset,
                                  size_t length) {
    int fd = OpenExisting(dosPath, place);
    if (fd < 0) return std::nullopt;
    std::string out(length, '\0');
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, out.data() + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            RaiseErrno(e, place, "read " + dosPath);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

size_t TextLength(const std::string& bytes) {
    size_t eof = bytes.find(DOS_EOF);
    return eof == std::string::npos ? bytes.size() : eof;
}

std::vector<std::string> SplitLines(const std::string& bytes, size_t maxLines) {
    std::vector<std::string> lines;
    const size_t size = TextLength(bytes);
    size_t pos = 0;
    while (pos < size && (maxLines == 0 || lines.size() < maxLines)) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos || end > size) end = size;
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

LineReader::LineReader(const std::string& dosPath, int16_t place, size_t maxLine)
    : dosPath_(dosPath), place_(place), maxLine_(maxLine), fd_(OpenExisting(dosPath, place)) {}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
    if (ended_ || fd_ < 0) return false;
    char buf[16384];
    ssize_t n;
    do {
        n = ::read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) RaiseErrno(errno, place_, "read " + dosPath_);
    if (n == 0) {
        ended_ = true;
        return false;
    }
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::string_view piece(buf, static_cast<size_t>(n));
    size_t eof = piece.find(DOS_EOF);
    if (eof != std::string_view::npos) {
        piece = piece.substr(0, eof);
        ended_ = true;
    }
    buffer_.append(piece);
    return true;
}

bool LineReader::Next(std::string& line) {
    line.clear();
    bool any = false;
    const size_t keep = maxLine_ + 1;  // one more for the CR of a CR LF end
    for (;;) {
        size_t end = buffer_.find('\n', pos_);
        size_t stop = end == std::string::npos ? buffer_.size() : end;
        if (stop > pos_) any = true;
        if (line.size() < keep)
            line.append(buffer_, pos_, std::min(stop - pos_, keep - line.size()));
        if (end != std::string::npos) {
            pos_ = end + 1;
            any = true;
            break;
        }
        pos_ = buffer_.size();
        if (!Fill()) break;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLine_) line.resize(maxLine_);
    return true;
}

LogFollower::LogFollower(const std::string& dosPath, int16_t place)
    : dosPath_(dosPath), place_(place) {}

LogFollower::~LogFollower() { Close(); }

void LogFollower::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    offset_ = 0;
    tail_.clear();
}

namespace {
// The last bytes given, compared with the file before more is read: a log
// cut back and written again past where it was read is read whole anew.
constexpr size_t FOLLOWED_TAIL = 256;
}  // namespace

void LogFollower::Follow(const std::function<void()>& restart,
                         const std::function<void(std::string_view)>& piece) {
    off_t size = -1;  // -1: to its end, whatever it holds by now
    if (fd_ >= 0) {
        // One look at the path: the held file still there, not cut back, and
        // its last bytes read still the same.
        struct stat now;
        bool same = StatFound(dosPath_, now) == 0 && now.st_dev == device_ &&
                    now.st_ino == inode_ && now.st_size >= offset_;
        if (same && now.st_size == offset_ && now.st_mtim.tv_sec == mtime_.tv_sec &&
            now.st_mtim.tv_nsec == mtime_.tv_nsec)
            return;  // untouched since
        if (same) {
            mtime_ = now.st_mtim;
            std::string was(tail_.size(), '\0');
            ssize_t n;
            do {
                n = ::pread(fd_, was.data(), was.size(), offset_ - static_cast<off_t>(was.size()));
            } while (n < 0 && errno == EINTR);
            same = n == static_cast<ssize_t>(was.size()) && was == tail_;
            size = now.st_size;
        }
        if (!same) Close();
    }
    if (fd_ < 0) {
        restart();
        struct stat held;
        fd_ = OpenExisting(dosPath_, place_, &held);
        if (fd_ < 0) return;
        mtime_ = held.st_mtim;
        device_ = held.st_dev;
        inode_ = held.st_ino;
        size = -1;
    }
    char buf[16384];
    while (size < 0 || offset_ < size) {
        size_t want = sizeof buf;
        if (size >= 0 && static_cast<off_t>(want) > size - offset_)
            want = static_cast<size_t>(size - offset_);
        ssize_t n = ::pread(fd_, buf, want, offset_);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            Close();
            RaiseErrno(e, place_, "read " + dosPath_);
        }
        if (n == 0) break;
        offset_ += n;
        std::string_view got(buf, static_cast<size_t>(n));
        if (got.size() >= FOLLOWED_TAIL) {
            tail_.assign(got.substr(got.size() - FOLLOWED_TAIL));
        } else {
            tail_.append(got);
            if (tail_.size() > FOLLOWED_TAIL) tail_.erase(0, tail_.size() - FOLLOWED_TAIL);
        }
        piece(got);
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
        const std::string path = Join(dir.empty() ? "." : dir, e->d_name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtime < minAgeSeconds) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

bool LockExclusive(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    stopsignal::LetIn stops;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place) {
    // The file a lock was won on may have been deleted meanwhile (the daily
    // reset); an entry written there would be lost, so the lock is taken
    // again on the file now at the path.
    for (int attempt = 0;; ++attempt) {
        // Opened where it is found; a log that is nowhere is made where it
        // belongs.
        std::string path;
        constexpr int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
        int fd = AtFoundPlace(
            dosPath, [](const std::string& at) { return detail::OpenRetrying(at, flags); }, &path);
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
        if (fd < 0) RaisePathErrno(errno, place, "open " + dosPath, path);
        RequireRegular(fd, dosPath, place);
        auto fail = [&](int e, const std::string& what) {
            ::close(fd);
            RaiseErrno(e, place, what + " " + dosPath);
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
