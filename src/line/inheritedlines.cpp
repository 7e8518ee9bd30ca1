#include "line/inheritedlines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "line/directserial.h"
#include "line/fossilserial.h"
#include "line/socketline.h"

namespace {

// Hosts hand over low numbers; the scan stays cheap.
constexpr int HighestScanned = 1023;

HandedOver KindOf(const DescriptorLooks::Look& look) {
    if (S_ISSOCK(look.st.st_mode)) return HandedOver::Socket;
    return look.terminal ? HandedOver::Terminal : HandedOver::Other;
}

DescriptorLooks::Look LookAt(int fd, const struct stat& st) {
    DescriptorLooks::Look look;
    look.st = st;
    // Only a character device can be a terminal: nothing else is asked.
    if (S_ISCHR(st.st_mode)) {
        look.terminal = ::isatty(fd) == 1;
        look.hungUpTerminal = !look.terminal && errno == EIO;
    }
    return look;
}

// The same open file as at start: the kind found then still holds.
bool SameAsLooked(const struct stat& now, const struct stat& then) {
    return now.st_mode == then.st_mode && now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
           now.st_rdev == then.st_rdev;
}

bool TelnetOff() {
    const char* v = std::getenv("RERUDIRAR_TELNET");
    return v && std::string(v) == "0";
}

bool RawIac() {
    const char* v = std::getenv("RERUDIRAR_IAC");
    return v && std::string(v) == "raw";
}

// One row a backend.
struct Backend {
    LineBackend backend;
    std::function<std::unique_ptr<SerialLine>(const LineChoice&, const DescriptorLooks&)> make;
};

const Backend kBackends[] = {
    {LineBackend::Device,
     [](const LineChoice& c, const DescriptorLooks&) -> std::unique_ptr<SerialLine> {
         if (c.fd >= 0) return std::make_unique<DirectSerial>(c.fd);
         if (!c.device.empty()) return std::make_unique<DirectSerial>(c.device);
         return std::make_unique<DirectSerial>();
     }},
    {LineBackend::Streams,
     [](const LineChoice&, const DescriptorLooks& looks) -> std::unique_ptr<SerialLine> {
         return std::make_unique<FossilSerial>(STDIN_FILENO, STDOUT_FILENO, &looks);
     }},
    {LineBackend::Socket,
     [](const LineChoice& c, const DescriptorLooks&) -> std::unique_ptr<SerialLine> {
         return std::make_unique<SocketLine>(
             c.fd, TelnetOff() ? SocketLine::Protocol::Clean : SocketLine::Protocol::Auto);
     }},
};

}  // namespace

InheritedLines::InheritedLines() : rawIac_(RawIac()) {
    rlimit limit{};
    int highest = HighestScanned;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(highest))
        highest = static_cast<int>(limit.rlim_cur) - 1;
    // The kernel's list of open descriptors, where /proc is mounted, instead
    // of a look at every number that could be one.
    if (DIR* d = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(d);
        while (dirent* e = ::readdir(d)) {
            char* end = nullptr;
            long fd = std::strtol(e->d_name, &end, 10);
            if (end == e->d_name || *end != '\0' || fd == own || fd < 0 || fd > highest) continue;
            Note(static_cast<int>(fd));
        }
        ::closedir(d);
        return;
    }
    for (int fd = 0; fd <= highest; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) continue;
        Note(fd);
    }
}

void InheritedLines::Note(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        inherited_[fd] = HandedOver::Nothing;
        return;
    }
    const DescriptorLooks::Look look = LookAt(fd, st);
    inherited_[fd] = KindOf(look);
    looks_.looked[fd] = look;
}

HandedOver InheritedLines::Inherited(int fd) const {
    auto it = inherited_.find(fd);
    if (it == inherited_.end()) return HandedOver::Nothing;
    const DescriptorLooks::Look* then = looks_.Find(fd);
    if (!then) return HandedOver::Nothing;
    // Still what it was: a descriptor closed meanwhile is nothing now, one
    // opened again on the same number is what it is now.
    struct stat now;
    if (::fstat(fd, &now) != 0) return HandedOver::Nothing;
    if (SameAsLooked(now, then->st)) return it->second;
    return KindOf(LookAt(fd, now)) == it->second ? it->second : HandedOver::Nothing;
}

std::vector<int> InheritedLines::Sockets() const {
    std::vector<int> sockets;
    for (const auto& [fd, kind] : inherited_)
        if (kind == HandedOver::Socket) sockets.push_back(fd);
    return sockets;
}

std::vector<int> InheritedLines::Descriptors() const {
    std::vector<int> all;
    for (const auto& entry : inherited_) all.push_back(entry.first);
    return all;
}

SerialLine& InheritedLines::Use(const LineChoice& choice) {
    if (line_ && choice == current_) return *line_;
    line_.reset();
    for (const Backend& b : kBackends) {
        if (b.backend == choice.backend) {
            line_ = b.make(choice, looks_);
            line_->SendFfAsBlank(rawIac_);
            break;
        }
    }
    current_ = choice;
    return *line_;
}
