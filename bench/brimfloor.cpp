// brimfloor: the least a door can cost for a game. It replays the bytes a
// door sent in a game (the benchmark's turn file, BRIMFLOOR_TURNS), each
// turn in one write, and between two turns blocks in poll() until the
// caller has sent what the caller sent the door there. It reaches its caller
// as the door did: standard input and output, or the terminal
// RERUDIRAR_COM1 names. Nothing else: no files, no screens, no clock.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Plain C underneath (malloc, no C++ library), so the floor loads no more
// than a C program would.
struct Bytes {
    unsigned char* data = nullptr;
    size_t size = 0;
};

bool ReadWhole(const char* path, Bytes& bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t room = 0;
    for (;;) {
        if (bytes.size == room) {
            room = room ? room * 2 : 65536;
            void* grown = std::realloc(bytes.data, room);
            if (!grown) return false;
            bytes.data = static_cast<unsigned char*>(grown);
        }
        ssize_t n = ::read(fd, bytes.data + bytes.size, room - bytes.size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.size += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    const char* turns = std::getenv("BRIMFLOOR_TURNS");
    Bytes file;
    if (!turns || !ReadWhole(turns, file)) return 2;
    int in = 0, out = 1;
    if (const char* device = std::getenv("RERUDIRAR_COM1")) {
        in = out = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (in < 0) return 2;
    }
    unsigned char buf[4096];
    for (size_t at = 0; at + 8 <= file.size;) {
        const uint32_t length = Get32(file.data + at), expected = Get32(file.data + at + 4);
        at += 8;
        if (at + length > file.size) return 2;
        if (!WriteAll(out, file.data + at, length)) return 1;
        at += length;
        for (uint32_t got = 0; got < expected;) {
            pollfd p{in, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return 1;
            }
            ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return 0;  // the caller hung up
            got += static_cast<uint32_t>(n);
        }
    }
    return 0;
}
