/*
 * Shows one node's screen to its watchers over a Unix socket and collects the keys they send.
 * Start makes the socket and an epoll set; the caller then waits on that set and calls Service to
 * accept, read and flush, and Draw to queue the screen for attached peers that lack the current
 * generation. Incoming bytes go from Read to Take, outgoing frames from Queue to Flush. Drop
 * closes a peer but only marks it gone, and Sweep erases it later, so loops over the peer list
 * stay valid meanwhile. Stop says goodbye and undoes what Start made.
 */
#include "watch/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "console/consolemodel.h"
#include "os/stopsignal.h"
#include "watch/rundir.h"

namespace {

constexpr int F5 = 0x3F00;
constexpr int F10 = 0x4400;
constexpr int Esc = 27;
constexpr size_t ReadChunk = 4096;
// A watcher that sends more than this between two services is flooding.
constexpr size_t MaxHeldInput = 64 * 1024;

// Reads errno at the moment of the call, so it has to run before any close or unlink that could
// change it.
std::string Errno() { return std::strerror(errno); }

// A goodbye to a connection that is being closed: best effort, never waited
// for (the frame fits an empty socket buffer).
void SayBye(int fd, std::string_view why) {
    const std::string bye = watch::EncodeBye(why);
    (void)::send(fd, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

// One connection. Once gone is set, fd is closed and must not be used; the entry just waits for
// Sweep. Ids start at 1, which leaves 0 free to mean the listener in epoll data and "nobody" in
// holder_ and shellWatcher_.
struct WatchServer::Peer {
    int fd = -1;
    int id = 0;
    bool greeted = false;  // Hello taken
    bool attached = false;
    bool writing = false;  // EPOLLOUT asked for
    bool gone = false;
    watch::FrameReader reader;
    // Frames not sent yet; the front one may be partly sent.
    std::deque<std::string> out;
    // Runs parallel to out, one flag per frame: both must be pushed, popped and erased together.
    std::deque<bool> outIsScreen;
    // Bytes of the front frame already sent; back to 0 whenever that frame is popped.
    size_t frontSent = 0;
    uint64_t shownGeneration = ~uint64_t{0};
    bool byeQueued = false;
};

// The model is kept by reference and is still drawn from in Stop, which the destructor calls, so
// it must outlive the server.
WatchServer::WatchServer(const ConsoleModel& model, std::string runDir, Log log)
    : model_(model), runDir_(std::move(runDir)), log_(std::move(log)) {}

WatchServer::~WatchServer() { Stop(); }

// Only stores the names. It has to be called before Start, which launches the program if a device
// is set.
void WatchServer::WatcherOnStart(std::string device, std::string program) {
    consoleDevice_ = std::move(device);
    watcherProgram_ = std::move(program);
}

void WatchServer::Start(int node) {
    // One attempt per server: node_ stays set after a failure too, so a second Start does nothing.
    // Each failure below is logged and leaves the listener closed, and the node runs on without
    // watchers.
    if (listener_ >= 0 || node_ != 0) return;
    node_ = node < 1 ? 1 : node;
    const std::string unwatched = "; node " + std::to_string(node_) + " runs unwatched";
    std::string why;
    if (!watch::CheckRunDirectory(runDir_, true, why)) {
        log_(why + unwatched);
        return;
    }
    path_ = watch::SocketPath(runDir_, node_, why);
    if (path_.empty()) {
        log_(why + unwatched);
        return;
    }
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            log_(path_ + " is not a socket" + unwatched);
            path_.clear();
            return;
        }
        // A socket file outlives its process, so its presence proves nothing. Connecting tells the
        // cases apart: an answer means a live door, ECONNREFUSED a leftover that may be removed,
        // and any other error leaves the file alone.
        const int probe = watch::ConnectTo(path_);
        if (probe >= 0) {
            ::close(probe);
            log_("another door answers on " + path_ + unwatched);
            path_.clear();
            return;
        }
        if (errno != ECONNREFUSED) {
            log_(path_ + ": " + Errno() + unwatched);
            path_.clear();
            return;
        }
        // Left by a door that was killed: nobody answers it.
        ::unlink(path_.c_str());
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating null; SocketPath has already refused names that would not
    // leave room for it.
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log_("control socket: " + Errno() + unwatched);
        path_.clear();
        return;
    }
    // The directory already keeps others out; the socket itself too.
    const mode_t mask = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Kept because the failure is reported only after further calls. If bind worked and listen
    // failed, errno itself is the one to report.
    const int bindErrno = errno;
    ::umask(mask);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        errno = bound != 0 ? bindErrno : errno;
        log_("control socket " + path_ + ": " + Errno() + unwatched);
        ::close(fd);
        // Only after a successful bind is the file this door's own; if bind failed, whatever
        // stands at the path belongs to someone else.
        if (bound == 0) ::unlink(path_.c_str());
        path_.clear();
        return;
    }
    // Device and inode identify the file just made, so that Stop can tell it from a later socket
    // under the same name.
    if (::lstat(path_.c_str(), &st) == 0) {
        socketDev_ = st.st_dev;
        socketIno_ = st.st_ino;
    }
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    // 0 marks the listener; peers are registered under their ids.
    e.data.u64 = 0;
    if (epoll_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
        log_("control socket " + path_ + ": " + Errno() + unwatched);
        ::close(fd);
        if (epoll_ >= 0) ::close(epoll_);
        epoll_ = -1;
        ::unlink(path_.c_str());
        path_.clear();
        return;
    }
    listener_ = fd;
    // Comes last because the program will connect here: the socket already listens, so its
    // connection waits in the backlog until Service accepts it.
    if (!consoleDevice_.empty()) StartWatcherProgram();
}

void WatchServer::StartWatcherProgram() {
    // brimwatch says on this pipe what it met opening the sysop's terminal,
    // and closes it before it attaches; a failed exec says so there too.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        log_("sysop console " + consoleDevice_ + ": brimwatch not started: " + Errno());
        return;
    }
    // realpath allocates its result, hence the free. When it fails, the name is passed on as
    // configured.
    char* real = ::realpath(runDir_.c_str(), nullptr);
    const std::string runDir = real ? real : runDir_;
    std::free(real);
    std::vector<std::string> args = {watcherProgram_, "--rundir", runDir, "--report-fd", "3",
                                     std::to_string(node_)};
    // argv points into the strings of args, so args must not change between here and the exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string device = consoleDevice_;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A session of its own on the sysop's terminal: the caller's line,
        // the socket and every file of the door stay behind.
        ::setsid();
        // Opened without O_NOCTTY straight after setsid, so a terminal that no other session
        // controls becomes the controlling terminal of the new one.
        const int fd = ::open(device.c_str(), O_RDWR);
        std::string failed;
        if (fd >= 0) {
            // The report pipe has to survive the exec as descriptor 3, the number given in
            // --report-fd. dup2 yields a copy without close-on-exec, but does nothing when source
            // and target are equal, so in that case the flag is cleared by hand.
            if (report[1] == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(report[1], 3);
            }
            for (int stream = 0; stream < 3; ++stream) ::dup2(fd, stream);
            // Closes everything above the report pipe. Where close_range fails, as on a kernel
            // without it, the loop covers 4 to 1023.
            if (::close_range(4, ~0U, 0) != 0)
                for (int other = 4; other < 1024; ++other) ::close(other);
            // Ignored signals and the blocked mask pass through an exec, so both are reset, or the
            // program would inherit the door's choices.
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            failed = argv[0] + std::string(" could not be started (") + Errno() + ")\n";
        } else {
            // The parent puts the device name in front, so this reads as "sysop console <device>:
            // cannot be opened (...)".
            failed = "cannot be opened (" + Errno() + ")\n";
        }
        (void)!::write(fd >= 0 ? 3 : report[1], failed.data(), failed.size());
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        log_("sysop console " + consoleDevice_ + ": brimwatch not started: " + Errno());
        return;
    }
    watcherPid_ = pid;
    std::string said;
    // Start blocks here until the child closes its end of the pipe, for five seconds at most; a
    // stop request ends the wait sooner.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{report[0], POLLIN, 0};
        if (stopsignal::Poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            if (stopsignal::Requested()) break;
            continue;
        }
        char buffer[1024];
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The parent has closed its own write end, so a read of 0 means that the child's side is
        // done. The size is tested before the append, so the text stops at 4096 + 1024 = 5120
        // bytes.
        if (n <= 0 || said.size() > 4096) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(report[0]);
    // One log entry per line, empty lines skipped; a last line without a newline is logged after
    // the loop. "a\n\nb" gives two entries, a and b.
    size_t from = 0;
    for (size_t end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
        if (end > from) log_("sysop console " + consoleDevice_ + ": " + said.substr(from, end - from));
    if (from < said.size()) log_("sysop console " + consoleDevice_ + ": " + said.substr(from));
}

void WatchServer::Stop() {
    // What each watcher has not been sent yet (the last screen: the door's
    // farewell or its "Carrier lost") goes out before the goodbye, behind
    // any frame half sent; a watcher that does not read within a moment is
    // closed all the same.
    // A watcher that connected while the door was busy (a long screen, the
    // top ten's lock) is greeted now and gets the last screen too, instead of
    // a connection reset with nothing on its screen. Its keys are only queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // One last ordinary pass accepts whoever is still in the backlog and reads what has arrived;
    // Draw then queues the final screen where it has not been shown.
    Service();
    Draw(model_);
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<Peer*> waited;
        for (auto& peer : peers_) {
            if (peer->gone) continue;
            // byeQueued keeps later rounds from adding a second goodbye. It is queued as a
            // non-screen frame, so no screen replaces it.
            if (peer->attached && !peer->byeQueued) {
                Queue(*peer, watch::EncodeBye("node " + std::to_string(node_) + " ended"), false);
                peer->byeQueued = true;
            }
            Flush(*peer);
            if (peer->gone) continue;
            // Still to greet: its hello is read as it comes.
            const short events = static_cast<short>((peer->out.empty() ? 0 : POLLOUT) | (peer->greeted ? 0 : POLLIN));
            // A greeted peer with nothing left to send needs no wait. When that holds for all of
            // them, waiting stays empty and the loop ends before the half second is up.
            if (events == 0) continue;
            waiting.push_back({peer->fd, events, 0});
            waited.push_back(peer.get());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (waiting.empty() || left.count() <= 0) break;
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) <= 0) continue;
        // POLLOUT needs no case of its own, as the next round flushes every peer. A peer greeted
        // by this Read gets its goodbye in that round too. The pointers in waited hold because
        // nothing in this loop sweeps.
        for (size_t i = 0; i < waiting.size(); ++i)
            if (waiting[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(*waited[i]);
    }
    for (auto& peer : peers_) {
        if (peer->gone) continue;
        ::close(peer->fd);
        peer->gone = true;
    }
    peers_.clear();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        // Only the socket this door made: another may have replaced it.
        struct stat st;
        if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
            ::unlink(path_.c_str());
    }
    // With epoll_ at -1, a later Service returns at once, and a second Stop finds nothing left to
    // undo.
    if (epoll_ >= 0) ::close(epoll_);
    epoll_ = -1;
    // Gives the program up to two seconds to exit after its connection closed. A pidfd turns
    // readable when the process ends, which allows a wait with a timeout. The program is not
    // killed: WNOHANG reaps it if it has ended and otherwise moves on.
    if (watcherPid_ > 0) {
        // Its terminal is the sysop's: given back before the BBS goes on.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, watcherPid_, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            ::close(pidfd);
        }
        ::waitpid(watcherPid_, nullptr, WNOHANG);
        watcherPid_ = -1;
    }
}

void WatchServer::Service() {
    if (epoll_ < 0) return;
    // Room for each watcher and the listener, so one call can report them all. The timeout of 0
    // makes this a poll that never waits.
    epoll_event events[MaxWatchers + 1];
    const int n = ::epoll_wait(epoll_, events, static_cast<int>(MaxWatchers + 1), 0);
    for (int i = 0; i < n; ++i) {
        const uint64_t id = events[i].data.u64;
        if (id == 0) {
            Accept();
            continue;
        }
        // Looked up by id, not by pointer: an id is not reused, so an event for a peer dropped
        // earlier finds nothing or a gone entry and is skipped.
        auto it = std::find_if(peers_.begin(), peers_.end(),
                               [&](const auto& p) { return static_cast<uint64_t>(p->id) == id; });
        if (it == peers_.end() || (*it)->gone) continue;
        Peer& peer = **it;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(peer);
        // Read may have dropped the peer, which closes its descriptor.
        if (!peer.gone && (events[i].events & EPOLLOUT)) Flush(peer);
    }
    Sweep();
}

void WatchServer::Accept() {
    // Takes everyone in the backlog; the listener is non-blocking, so accept4 fails once it is
    // empty and ends the loop.
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t size = sizeof cred;
        // SO_PEERCRED gives the uid the kernel recorded when the other side connected, not
        // something the watcher claims. If it cannot be read, the connection is refused.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
            (cred.uid != ::geteuid() && cred.uid != 0)) {
            log_("watcher of uid " + std::to_string(cred.uid) + " (pid " + std::to_string(cred.pid) +
                 ") refused on node " + std::to_string(node_) +
                 ": only the door's own user and root may watch");
            SayBye(fd, "not allowed: only the door's own user and root may watch");
            ::close(fd);
            continue;
        }
        if (peers_.size() >= MaxWatchers) {
            SayBye(fd, "too many watchers on this node");
            ::close(fd);
            log_("watcher refused on node " + std::to_string(node_) + ": " +
                 std::to_string(MaxWatchers) + " are attached already");
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->id = nextId_++;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = static_cast<uint64_t>(peer->id);
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
            ::close(fd);
            continue;
        }
        peers_.push_back(std::move(peer));
    }
}

void WatchServer::Read(Peer& peer) {
    char buffer[ReadChunk];
    size_t taken = 0;
    for (;;) {
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            Drop(peer, "");
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            Drop(peer, "");
            return;
        }
        taken += static_cast<size_t>(n);
        peer.reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        // One chunk may complete several frames or none; the reader keeps the rest for the next
        // Feed. Take can drop the peer, so gone is tested after each frame.
        while (auto frame = peer.reader.Next()) {
            Take(peer, frame->type, frame->payload);
            if (peer.gone) return;
        }
        if (peer.reader.Broken()) {
            Drop(peer, "a frame longer than " + std::to_string(watch::MaxPayload) + " bytes");
            return;
        }
        // Served again at the next pass: one watcher never holds the door.
        if (taken >= MaxHeldInput) break;
    }
}

void WatchServer::Take(Peer& peer, watch::Type type, const std::string& payload) {
    using watch::Type;
    // The first frame must be a Hello. An Info request or a foreign version gets one answer and is
    // closed, so only an attached peer gets past this block.
    if (!peer.greeted) {
        const auto hello = type == Type::Hello ? watch::DecodeHello(payload) : std::nullopt;
        if (!hello) {
            Drop(peer, "its first frame is not a greeting");
            return;
        }
        peer.greeted = true;
        if (hello->version != watch::Version) {
            Queue(peer, watch::EncodeBye("protocol version " + std::to_string(hello->version) +
                                         " is not this door's (" + std::to_string(watch::Version) + ")"),
                  false);
            Flush(peer);
            // With an empty reason Drop writes no log line and sends no second goodbye. If Flush
            // has already dropped the peer, it does nothing.
            Drop(peer, "");
            return;
        }
        if (hello->mode == watch::Mode::Info) {
            watch::NodeInfo info = info_ ? info_() : watch::NodeInfo{};
            info.node = static_cast<uint16_t>(node_);
            Queue(peer, watch::EncodeInfo(info), false);
            Flush(peer);
            Drop(peer, "");
            return;
        }
        peer.attached = true;
        // The order matters on the wire: the welcome first, then the whole screen. Recording the
        // generation keeps Draw from sending the same screen again.
        Queue(peer, watch::EncodeWelcome({watch::Version, static_cast<uint16_t>(node_)}), false);
        Queue(peer, ScreenFrame(), true);
        peer.shownGeneration = model_.Generation();
        Flush(peer);
        return;
    }
    switch (type) {
        case Type::Key: {
            const auto code = watch::DecodeKey(payload);
            if (!code || !peer.attached) {
                Drop(peer, "a malformed key frame");
                return;
            }
            // While one watcher chats or is in its shell, no other starts either.
            if ((*code == F5 || *code == F10) && holder_ != 0 && holder_ != peer.id) return;
            // Keys beyond the limit are discarded without telling the watcher.
            if (keys_.size() < MaxQueuedKeys) keys_.emplace_back(*code, peer.id);
            return;
        }
        case Type::ShellDone:
            if (!payload.empty()) {
                Drop(peer, "a malformed end-of-shell frame");
                return;
            }
            if (peer.id == shellWatcher_) shellOver_ = true;
            return;
        // A second Hello ends up here as well, since greetings are handled only above.
        default:
            Drop(peer, "an unknown frame type " + std::to_string(static_cast<unsigned>(type)));
            return;
    }
}

std::string WatchServer::ScreenFrame() {
    // The encoded frame is kept per generation, so several watchers cost one encoding. The test
    // for an empty frame forces the first build whatever the generation is.
    if (frameGeneration_ == model_.Generation() && !frame_.empty()) return frame_;
    watch::ScreenImage image;
    for (int row = 1; row <= ConsoleModel::Rows; ++row) {
        for (int column = 1; column <= ConsoleModel::Columns; ++column) {
            const Cell cell = model_.At(row, column);
            // Two bytes per cell, character then attribute, row by row. Rows and columns count
            // from 1, so row 1, column 1 is at 0 and row 2, column 1 at Columns * 2.
            const size_t at = static_cast<size_t>((row - 1) * ConsoleModel::Columns + column - 1) * 2;
            image.cells[at] = static_cast<char>(cell.ch);
            image.cells[at + 1] = static_cast<char>(cell.attr);
        }
    }
    image.cursorRow = static_cast<uint8_t>(std::clamp(model_.CursorRow(), 1, ConsoleModel::Rows));
    image.cursorColumn = static_cast<uint8_t>(std::clamp(model_.CursorColumn(), 1, ConsoleModel::Columns));
    image.cursorVisible = model_.CursorVisible();
    frame_ = watch::EncodeScreen(image);
    frameGeneration_ = model_.Generation();
    return frame_;
}

void WatchServer::Draw(const ConsoleModel&) {
    if (peers_.empty()) return;
    for (auto& peer : peers_) {
        if (!peer->attached || peer->gone || peer->shownGeneration == model_.Generation()) continue;
        Queue(*peer, ScreenFrame(), true);
        // Marked as shown once queued, not once sent: if the watcher is slow, the next change
        // replaces the waiting frame in Queue.
        peer->shownGeneration = model_.Generation();
        Flush(*peer);
    }
    Sweep();
}

void WatchServer::Queue(Peer& peer, std::string frame, bool isScreen) {
    if (isScreen) {
        // Only the newest screen matters: one not yet begun is replaced.
        for (size_t i = peer.out.size(); i-- > 0;) {
            // A frame partly on the wire must be finished, or the watcher would lose the frame
            // boundaries. With A half sent and B waiting, a new C removes B and leaves A, C.
            // Walking from the back keeps the remaining indexes right after an erase.
            if (!peer.outIsScreen[i] || (i == 0 && peer.frontSent > 0)) continue;
            peer.out.erase(peer.out.begin() + static_cast<std::ptrdiff_t>(i));
            peer.outIsScreen.erase(peer.outIsScreen.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    peer.out.push_back(std::move(frame));
    peer.outIsScreen.push_back(isScreen);
}

void WatchServer::Flush(Peer& peer) {
    while (!peer.out.empty() && !peer.gone) {
        const std::string& front = peer.out.front();
        const ssize_t n = ::send(peer.fd, front.data() + peer.frontSent, front.size() - peer.frontSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket buffer is full: the rest stays queued, and Service flushes again when
                // epoll reports room.
                WantWrite(peer, true);
                return;
            }
            Drop(peer, "");
            return;
        }
        peer.frontSent += static_cast<size_t>(n);
        if (peer.frontSent == front.size()) {
            peer.out.pop_front();
            peer.outIsScreen.pop_front();
            peer.frontSent = 0;
        }
    }
    WantWrite(peer, false);
}

void WatchServer::WantWrite(Peer& peer, bool want) {
    // EPOLLOUT is asked for only while something waits. An idle socket is almost always writable,
    // so leaving it on would wake the caller's wait again and again.
    if (peer.gone || peer.writing == want) return;
    epoll_event e{};
    e.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    e.data.u64 = static_cast<uint64_t>(peer.id);
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, peer.fd, &e) == 0) peer.writing = want;
}

void WatchServer::Drop(Peer& peer, const std::string& why) {
    if (peer.gone) return;
    if (!why.empty()) {
        log_("watcher closed on node " + std::to_string(node_) + ": it sent " + why);
        SayBye(peer.fd, "closed: you sent " + why);
    }
    ::close(peer.fd);
    // The entry stays in peers_ because callers still hold a reference to it; each of them tests
    // gone before going on.
    peer.gone = true;
    // Releases RunShell, which would otherwise wait for a ShellDone that can no longer come.
    if (peer.id == shellWatcher_) shellOver_ = true;
    // A chat whose watcher went away ends as its Esc would end it (outside
    // a chat, Esc does nothing).
    if (peer.id == holder_) {
        // Added without the MaxQueuedKeys test, so a full queue cannot swallow the key that ends
        // the chat.
        keys_.emplace_back(Esc, peer.id);
        holder_ = 0;
    }
}

void WatchServer::Sweep() {
    peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [](const auto& p) { return p->gone; }),
                 peers_.end());
}

int WatchServer::ReadKey() {
    // 0 means that no key is waiting. The sender of the last key taken is kept for LastKeyWatcher.
    if (keys_.empty()) return 0;
    const auto [code, watcher] = keys_.front();
    keys_.pop_front();
    lastKeyWatcher_ = watcher;
    return code;
}

bool WatchServer::RunShell(int watcher) {
    auto it = std::find_if(peers_.begin(), peers_.end(),
                           [&](const auto& p) { return p->id == watcher && p->attached && !p->gone; });
    if (it == peers_.end()) return false;
    shellWatcher_ = watcher;
    // Both fields are set before the frame goes out: if Flush drops the peer, Drop must find its
    // id here and set shellOver_, or the loop below would wait for a watcher that has left.
    shellOver_ = false;
    Queue(**it, watch::Frame(watch::Type::Shell), false);
    Flush(**it);
    Sweep();
    // The door waits as it waited for its own shell; the other watchers are
    // still served, and a stop ends the wait.
    while (!shellOver_ && !stopsignal::Requested()) {
        // An epoll descriptor can itself be polled and is readable when anything in its set is
        // ready. The one-second limit lets the loop look at the stop request and redraw even if no
        // watcher stirs.
        pollfd p{epoll_, POLLIN, 0};
        stopsignal::Poll(&p, 1, 1000);
        Service();
        Draw(model_);
    }
    shellWatcher_ = 0;
    return true;
}
