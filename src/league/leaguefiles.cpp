#include "league/leaguefiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "toolkit/atomicfile.h"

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

void ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode) {
    struct stat st;
    bool existed = ::stat(path.c_str(), &st) == 0;
    std::string error;
    if (!toolkit::ReplaceFile(path, bytes, error)) throw LeagueError(error);
    // The helper's temporary file is private (0600); a new file takes the
    // mode asked for, an old one keeps its own.
    ::chmod(path.c_str(), existed ? (st.st_mode & 07777) : mode);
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
