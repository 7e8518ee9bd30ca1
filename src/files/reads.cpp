// Whole-file reads, reads of a part, line by line, and logs followed as
// other processes append to them; the text's lines, split and joined.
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
using detail::OpenExisting;
using detail::OpenForReading;
using detail::StatFound;

// Up to `length` bytes of fd from `offset` into `to`, fewer only at the
// file's end; closes fd and raises on a read error.
size_t ReadRange(int fd, char* to, size_t length, off_t offset, const std::string& dosPath,
                 int16_t place) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, to + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            RaiseErrno(e, place, "read " + Shown(dosPath));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Reads the rest of fd, whose length was `size` when opened, at most `limit`
// bytes; raises on a read error or a longer file. Closes fd either way.
std::string Slurp(int fd, off_t size, const std::string& dosPath, int16_t place, size_t limit) {
    auto tooLarge = [&] {
        ::close(fd);
        RaiseFault(err::OutOfMemory, place,
                   Shown(dosPath) + " is larger than " + std::to_string(limit / 1024) + " KB");
    };
    if (size > static_cast<off_t>(limit)) tooLarge();
    std::string out;
    // A file whose length is known is read straight into its string, so
    // its bytes are not copied through the stack first.
    // All the length the open found: the file as it was then, without a
    // read more to see its end.
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        out.resize(ReadRange(fd, out.data(), out.size(), 0, dosPath, place));
        ::close(fd);
        return out;
    }
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            RaiseErrno(e, place, "read " + Shown(dosPath));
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

std::string ReadAll(const std::string& dosPath, int16_t place, size_t limit) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) RaisePathErrno(errno, place, "open " + Shown(dosPath), Resolve(dosPath));
    return Slurp(fd, RequireRegular(fd, dosPath, place).st_size, dosPath, place, limit);
}

std::optional<std::string> ReadIfExists(const std::string& dosPath, int16_t place, size_t limit) {
    struct stat st;
    int fd = OpenExisting(dosPath, place, &st);
    if (fd < 0) return std::nullopt;
    return Slurp(fd, st.st_size, dosPath, place, limit);
}

namespace {

// The same file, unchanged: a file replaced whole is another inode, and a
// file written in place has a new change time.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

struct Kept {
    struct stat st;
    std::string bytes;
};
std::unordered_map<std::string, Kept> kept;

}  // namespace

std::optional<std::string> ReadKept(const std::string& dosPath, int16_t place, size_t limit) {
    auto known = kept.find(dosPath);
    if (known != kept.end()) {
        struct stat now;
        if (StatFound(dosPath, now) == 0 && SameFile(now, known->second.st))
            return known->second.bytes;
        kept.erase(known);
    }
    struct stat st;
    int fd = OpenExisting(dosPath, place, &st);
    if (fd < 0) return std::nullopt;
    std::string bytes = Slurp(fd, st.st_size, dosPath, place, limit);
    // Kept only when the bytes are all the open found.
    if (static_cast<off_t>(bytes.size()) == st.st_size) kept[dosPath] = {st, bytes};
    return bytes;
}

std::optional<std::string> ReadIfReadable(const std::string& dosPath, int16_t place,
                                          size_t limit) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) return std::nullopt;
    return Slurp(fd, RequireRegular(fd, dosPath, place).st_size, dosPath, place, limit);
}

std::optional<std::string> ReadAt(const std::string& dosPath, int16_t place, off_t offset,
                                  size_t length) {
    int fd = OpenExisting(dosPath, place);
    if (fd < 0) return std::nullopt;
    std::string out(length, '\0');
    out.resize(ReadRange(fd, out.data(), length, offset, dosPath, place));
    ::close(fd);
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
    if (n < 0) RaiseErrno(errno, place_, "read " + Shown(dosPath_));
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
            RaiseErrno(e, place_, "read " + Shown(dosPath_));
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

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace files
