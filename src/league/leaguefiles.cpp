#include "league/leaguefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "toolkit/replace.h"

namespace league {

namespace {
std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& path, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw LeagueError(Why("cannot open", path));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw LeagueError("not a regular file: " + path);
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        throw LeagueError("too large (over " + std::to_string(limit) + " bytes): " + path);
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string e = Why("cannot read", path);
            ::close(fd);
            throw LeagueError(e);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > limit) {
            ::close(fd);
            throw LeagueError("too large (over " + std::to_string(limit) + " bytes): " + path);
        }
    }
    ::close(fd);
    return bytes;
}

std::string ReadFile(const std::string& path, size_t limit) {
    std::optional<std::string> bytes = ReadFileIfExists(path, limit);
    if (!bytes) throw LeagueError("missing file: " + path);
    return *bytes;
}

bool IsTemporaryName(const std::string& name) {
    // mkstemp's six letters and digits after the prefix.
    if (name.size() != TEMP_PREFIX.size() + 6 || name.compare(0, TEMP_PREFIX.size(), TEMP_PREFIX) != 0)
        return false;
    for (size_t i = TEMP_PREFIX.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

void ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode,
                 const std::string& stagingDir) {
    std::string error;
    if (!toolkit::ReplaceFile(path, bytes, error, mode, stagingDir)) throw LeagueError(error);
}

int SweepTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (IsTemporaryName(e->d_name)) names.push_back(e->d_name);
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    // The temporaries of the replacement every program shares; under the
    // board's lock a dead process's is a killed run's, however young.
    return removed + toolkit::SweepLeftovers(dir, 0);
}

BoardLock::BoardLock(const std::string& lockPath, long waitMs, const std::string& logPath,
                     long long unixTime) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw LeagueError(Why("cannot open", lockPath));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            std::string e = Why("cannot lock", lockPath);
            ::close(fd_);
            throw LeagueError(e);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            char holder[32] = {};
            ssize_t n = ::pread(fd_, holder, sizeof holder - 1, 0);
            std::string pid = n > 0 ? std::string(holder, static_cast<size_t>(n)) : "";
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
            ::close(fd_);
            std::string text = "gave up after " + std::to_string(waitMs / 1000) + "." +
                               std::to_string(waitMs % 1000 / 100) + " s waiting for " + lockPath +
                               (pid.empty() ? "" : " (held by process " + pid + ")");
            LogLine(logPath, unixTime, text);
            throw LeagueError(text);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // Who holds it, for the message of a run that gives up waiting.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        // Only the message of a waiting run would lack the number.
    }
}

BoardLock::~BoardLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void LogLine(const std::string& logPath, long long unixTime, const std::string& text) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm tm {};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string line = std::string(stamp) + " " + text + "\n";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw LeagueError(Why("cannot open", logPath));
    ssize_t n = ::write(fd, line.data(), line.size());
    int e = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) {
        errno = n < 0 ? e : ENOSPC;
        throw LeagueError(Why("cannot write", logPath));
    }
}

}  // namespace league
