// DOS-style paths on a POSIX file system, and the file operations the door
// needs: whole-file reads, atomic rewrites and single-write appends.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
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
    if (fd < 0) RaiseErrno(errno, place, "open " + dosPath);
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
    const std::string path = Resolve(dosPath);
    const std::string dir = DirectoryOf(path);

    // The new file keeps the old one's permissions; a first one gets the
    // umask's.
    struct stat old;
    bool hadOld = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = Join(dir, "." + BaseOf(path) + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter++) + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) RaiseErrno(errno, place, "create temporary file for " + dosPath);

    auto fail = [&](const char* step) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        RaiseErrno(e, place, std::string(step) + " " + dosPath);
    };
    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0) fail("set mode of");
    if (!WriteAllTo(fd, bytes)) fail("write");
    if (::fsync(fd) != 0) fail("flush");
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) fail("close");
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("replace");

    // Make the rename itself durable; a file system that cannot sync a
    // directory has already done what it can.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place) {
    const std::string path = Resolve(dosPath);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseErrno(errno, place, "open " + dosPath);
    if (bytes.empty()) {
        ::close(fd);
        return;
    }
    // One write() call: with O_APPEND the kernel places it whole at the end,
    // so entries of several nodes never interleave. A retry after EINTR is
    // safe because nothing was written.
    ssize_t n;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    int e = n < 0 ? errno : ENOSPC;
    bool whole = n == static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0 && whole) {
        e = errno;
        whole = false;
    }
    if (!whole) RaiseErrno(e, place, "append to " + dosPath);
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
    if (::unlink(path.c_str()) != 0) RaiseErrno(errno, place, "delete " + dosPath);
}

}  // namespace files
