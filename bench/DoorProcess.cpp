#include "DoorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace bench {

namespace {

constexpr int Questions = 20;

// The control socket's frames: a header of type and payload length (16-bit
// little endian each), then the payload.
constexpr size_t FrameHeader = 4;
constexpr size_t MaxFramePayload = 8192;
constexpr unsigned WelcomeType = 0x81, ScreenType = 0x83, ByeType = 0x85;
// Cursor row, column and visibility, then 25 x 80 cells of character and attribute.
constexpr size_t ScreenPayload = 3 + 25 * 80 * 2;
// Hello: protocol version 1, mode 1 (attach).
constexpr char AttachHello[] = {0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01};
// While the watcher waits for the socket, the terminals are read at least
// this often, and each time it tries again.
constexpr int AttachRetryMs = 2;

// The door's own variables, and the caller's preloads, are set by the run.
bool Inherited(const std::string& entry) {
    for (const char* prefix : {"RERUDIRAR_", "FAKETIME", "LD_PRELOAD=", "TERM=", "LC_ALL=",
                               "IRQ=", "PCB", "WCNODEID="}) {
        if (entry.rfind(prefix, 0) == 0) return false;
    }
    return true;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int64_t StatusField(const std::string& status, const char* name) {
    size_t at = status.find(name);
    if (at == std::string::npos) return 0;
    return std::strtoll(status.c_str() + at + std::strlen(name), nullptr, 10);
}

void WriteNode(const std::string& dir, const std::string& config, const std::string& dropFile,
               int node, const std::string& userName) {
    e2e::WriteFile(dir + "/" + config,
                   e2e::CrLfLines({dropFile, "Bench BBS", "Sam", "Sysop",
                                   std::to_string(Questions)}));
    e2e::DoorSysCaller caller;
    caller.node = node;
    if (!userName.empty()) caller.name = userName;
    e2e::WriteFile(dropFile[0] == '/' ? dropFile : dir + "/" + dropFile,
                   e2e::CrLfLines(e2e::DoorSysLines(caller)));
}

}  // namespace

void MakeSharedFiles(const std::string& dir, const std::string& templateDir) {
    for (const char* screen : {"open.ans", "instruct.ans", "main.ans"}) {
        std::string bytes = e2e::ReadFile(templateDir + "/" + screen);
        if (bytes.empty()) throw std::runtime_error("no " + std::string(screen) + " in " + templateDir);
        e2e::WriteFile(dir + "/" + screen, bytes);
    }
    // Questions whose right letter the caller can tell from the text, so
    // every game takes the same path: all right, then the bonus question.
    e2e::MakeQuestionBank(dir);
    // Every node reads the day's questions from brimval.cfg; a node's own
    // configuration names its drop file.
    e2e::WriteFile(dir + "/brimval.cfg", e2e::CrLfLines({"DOOR.SYS", "Bench BBS", "Sam", "Sysop",
                                                         std::to_string(Questions)}));
}

int64_t NowNs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void DoorProcess::OpenPty(Pty& p) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[128] = {};
    if (::openpty(&p.master, &p.slave, name, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    p.name = name;
    ::fcntl(p.master, F_SETFL, ::fcntl(p.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(p.slave, F_SETFD, FD_CLOEXEC);
}

void WriteTurns(const std::string& path, const std::vector<Turn>& turns) {
    std::string bytes;
    auto put32 = [&](size_t v) {
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    for (const Turn& t : turns) {
        put32(t.out.size());
        put32(t.in);
        bytes += t.out;
    }
    e2e::WriteFile(path, bytes);
}

DoorProcess::DoorProcess(const DoorSetup& setup)
    : screen_(25, 80, setup.utf8Caller ? VtScreen::Xterm() : VtScreen::PcDriver()) {
    std::string config = "brimval.cfg";
    if (setup.sharedDir.empty()) {
        workDir_ = dir_.Path();
        MakeSharedFiles(workDir_, setup.doorDir);
        WriteNode(workDir_, config, "DOOR.SYS", setup.node, setup.userName);
    } else {
        workDir_ = setup.sharedDir;
        config = "node" + std::to_string(setup.node) + ".cfg";
        const std::string nodeDir = workDir_ + "/node" + std::to_string(setup.node);
        ::mkdir(nodeDir.c_str(), 0755);
        WriteNode(workDir_, config, nodeDir + "/DOOR.SYS", setup.node,
                  setup.userName);
    }
    OpenPty(caller_);
    termios raw{};
    ::tcgetattr(caller_.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(caller_.slave, TCSANOW, &raw);
    // The caller's terminal answers the cursor-position request as soon as
    // the request is fed to it.
    screen_.OnReply([this](const std::string& reply) {
        WriteAll(caller_.master, reply);
        Sent(reply.size());
        if (!cprAnsweredNs_) cprAnsweredNs_ = NowNs();
    });
    if (setup.sysopTerminal) OpenPty(sysop_);
    wantWatcher_ = setup.watcher;
    socketPath_ = workDir_ + "/run/node" + std::to_string(setup.node) + ".sock";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (Inherited(*e)) env.emplace_back(*e);
    env.emplace_back("TERM=xterm");
    env.emplace_back("LC_ALL=C");
    if (!setup.stdio) env.push_back("RERUDIRAR_COM1=" + caller_.name);
    for (const std::string& e : setup.env) env.push_back(e);
    if (setup.spin) env.emplace_back("RERUDIRAR_SPIN_WAIT=1");
    if (setup.literalWire) env.emplace_back("RERUDIRAR_WIRE=literal");
    // The sysop's terminal is found by name, as on a BBS.
    if (setup.sysopTerminal) env.push_back("RERUDIRAR_CONSOLE=" + sysop_.name);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = setup.wrapper;
    if (const char* wrap = std::getenv("BRIMBENCH_WRAP"); wrap && args.empty() &&
                                                         setup.brimval.find("brimfloor") == std::string::npos) {
        std::string w;
        for (const char* c = wrap;; ++c) {
            if (*c == ' ' || *c == '\0') {
                if (!w.empty()) args.push_back(w);
                w.clear();
                if (*c == '\0') break;
            } else {
                w += *c;
            }
        }
    }
    args.push_back(setup.brimval);
    args.push_back(config);
    if (setup.stdio) {
        const std::string nodeDir =
            setup.sharedDir.empty() ? workDir_ : workDir_ + "/node" + std::to_string(setup.node);
        for (std::string a : {std::string("/FD"), std::string("--dropfile"), nodeDir + "/DOOR.SYS",
                              std::string("--node"), std::to_string(setup.node)})
            args.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string program = args.front();
    const bool stdio = setup.stdio;
    const int callerSlave = caller_.slave;
    const std::string workDir = workDir_;

    startNs_ = NowNs();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();
        int in = ::open("/dev/null", O_RDWR);
        int null = ::open("/dev/null", O_WRONLY);
        if (stdio) {
            // As a host's forkpty: the caller's terminal on 0 and 1, and the
            // session's controlling terminal.
            ::dup2(callerSlave, 0);
            ::dup2(callerSlave, 1);
            ::ioctl(0, TIOCSCTTY, 0);
        } else {
            ::dup2(in, 0);
            ::dup2(in, 1);
        }
        ::dup2(null, 2);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::string path = program;
        if (path.find('/') == std::string::npos) {
            // A wrapper named without a directory is looked for on PATH.
            for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
                if (::access((dir + program).c_str(), X_OK) == 0) path = dir + program;
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

DoorProcess::~DoorProcess() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    if (pidFd_ >= 0) ::close(pidFd_);
    if (watchFd_ >= 0) ::close(watchFd_);
    for (Pty* p : {&caller_, &sysop_}) {
        if (p->master >= 0) ::close(p->master);
        if (p->slave >= 0) ::close(p->slave);
    }
}

void DoorProcess::Type(std::string_view bytes) {
    WriteAll(caller_.master, bytes);
    Sent(bytes.size());
}

void DoorProcess::Sent(size_t n) { turnIn_ += n; }

std::vector<Turn> DoorProcess::Turns() const {
    std::vector<Turn> turns = turns_;
    if (!turnOut_.empty() || turnIn_) turns.push_back({turnOut_, turnIn_});
    return turns;
}

void DoorProcess::SysopType(std::string_view bytes) {
    if (sysop_.master >= 0) WriteAll(sysop_.master, bytes);
}

bool DoorProcess::Pump(int ms) {
    if (wantWatcher_ && watchFd_ < 0 && !watched_.closed) {
        TryAttach();
        if (watchFd_ < 0 && firstByteNs_ && ms > AttachRetryMs) ms = AttachRetryMs;
    }
    pollfd fds[4];
    int count = 0;
    fds[count++] = {caller_.master, POLLIN, 0};
    fds[count++] = {sysop_.master, POLLIN, 0};  // ignored when -1
    fds[count++] = {watchFd_, POLLIN, 0};       // ignored when -1
    // The door's end wakes the wait too, so it is timed when it happens.
    if (pidFd_ >= 0 && exitCode_ < 0) fds[count++] = {pidFd_, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(count), ms) <= 0) return false;
    bool fromCaller = false;
    char buffer[16384];
    if (fds[0].revents & POLLIN) {
        for (;;) {
            ssize_t n = ::read(caller_.master, buffer, sizeof buffer);
            if (n <= 0) break;
            lastReadNs_ = NowNs();
            if (!firstByteNs_) firstByteNs_ = lastReadNs_;
            received_.append(buffer, static_cast<size_t>(n));
            // Output after input sent begins the next turn.
            if (turnIn_) {
                turns_.push_back({std::move(turnOut_), turnIn_});
                turnOut_.clear();
                turnIn_ = 0;
            }
            turnOut_.append(buffer, static_cast<size_t>(n));
            fromCaller = true;
        }
    }
    // The cursor-position request is answered as soon as it is read.
    if (fromCaller && received_.find("\x1b[6n", fed_ > 3 ? fed_ - 3 : 0) != std::string::npos)
        Screen();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) ReadWatcher();
    // The sysop's terminal is drained so the door never blocks on it.
    if (fds[1].revents & POLLIN) {
        for (;;) {
            ssize_t n = ::read(sysop_.master, buffer, sizeof buffer);
            if (n <= 0) break;
            sysopReceived_.append(buffer, static_cast<size_t>(n));
            if (sysopReceived_.size() > (1u << 20)) sysopReceived_.erase(0, 1u << 19);
        }
    }
    if (!fromCaller && (fds[0].revents & (POLLHUP | POLLERR))) {
        // The door has closed the line; do not spin on the hang-up.
        ::poll(nullptr, 0, ms > 10 ? 10 : ms);
    }
    return fromCaller;
}

void DoorProcess::TryAttach() {
    // The door makes its socket after its first byte to the caller.
    if (!firstByteNs_) return;
    sockaddr_un address{};
    if (socketPath_.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + socketPath_);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Not there yet (ENOENT), or bound but not listening yet: tried again.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    WriteAll(fd, std::string_view(AttachHello, sizeof AttachHello));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    watchFd_ = fd;
    watched_.attachedNs = NowNs();
}

void DoorProcess::ReadWatcher() {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(watchFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            ::close(watchFd_);
            watchFd_ = -1;
            watched_.closed = true;
            break;
        }
        watched_.bytes += n;
        watchHeld_.append(buffer, static_cast<size_t>(n));
    }
    // Decoded as brimwatch would, so a frame of the wrong size shows.
    size_t at = 0;
    while (watchHeld_.size() - at >= FrameHeader) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(watchHeld_[at + i]); };
        const unsigned type = byte(0) | byte(1) << 8;
        const size_t length = byte(2) | byte(3) << 8;
        if (length > MaxFramePayload) {
            watched_.malformed = true;
            at = watchHeld_.size();
            break;
        }
        if (watchHeld_.size() - at < FrameHeader + length) break;
        ++watched_.frames;
        if (type == WelcomeType) {
            ++watched_.welcomes;
            if (length != 4) watched_.malformed = true;
        } else if (type == ScreenType) {
            ++watched_.screens;
            if (length != ScreenPayload) watched_.malformed = true;
        } else if (type == ByeType) {
            ++watched_.byes;
        }
        at += FrameHeader + length;
    }
    watchHeld_.erase(0, at);
}

void DoorProcess::FinishWatching(int ms) {
    const int64_t deadline = NowNs() + ms * 1000000LL;
    while (watchFd_ >= 0 && NowNs() < deadline) {
        pollfd p{watchFd_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) ReadWatcher();
    }
}

VtScreen& DoorProcess::Screen() {
    if (fed_ < received_.size()) {
        screen_.Feed(std::string_view(received_).substr(fed_));
        fed_ = received_.size();
    }
    return screen_;
}

ProcSample DoorProcess::Sample() const {
    ProcSample s;
    s.atNs = NowNs();
    const std::string base = "/proc/" + std::to_string(pid_);
    std::string sched = ReadText(base + "/schedstat");
    s.cpuNs = std::strtoll(sched.c_str(), nullptr, 10);
    std::string status = ReadText(base + "/status");
    s.wakeups = StatusField(status, "\nvoluntary_ctxt_switches:");
    s.hwmKb = StatusField(status, "\nVmHWM:");
    s.rssKb = StatusField(status, "\nVmRSS:");
    // BRIMBENCH_SMAPS=DIR keeps the memory map each sample saw, to see what
    // the resident pages are.
    if (const char* dir = std::getenv("BRIMBENCH_SMAPS"))
        e2e::WriteFile(std::string(dir) + "/smaps." + std::to_string(pid_), ReadText(base + "/smaps"));
    return s;
}

void DoorProcess::Reap(bool block) {
    if (pid_ <= 0 || exitCode_ >= 0) return;
    int status = 0;
    rusage usage{};
    pid_t got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (got == pid_) {
        endNs_ = NowNs();
        usage_ = usage;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

bool DoorProcess::Running() {
    Reap(false);
    return exitCode_ < 0;
}

bool DoorProcess::WaitForExit(int timeoutMs) {
    const int64_t deadline = NowNs() + timeoutMs * 1000000LL;
    while (Running()) {
        if (NowNs() > deadline) return false;
        Pump(1);
    }
    while (Pump(0)) {
    }
    return true;
}

void DoorProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(5000)) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
}

std::string DoorProcess::Dump() {
    Screen();
    std::ostringstream out;
    out << "--- caller's screen (pid " << pid_ << ", dir " << workDir_ << ") ---\n";
    for (int row = 1; row <= screen_.Rows(); ++row) out << screen_.TrimmedRow(row) << "\n";
    return out.str();
}

}  // namespace bench
