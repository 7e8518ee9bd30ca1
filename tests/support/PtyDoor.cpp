#include "support/PtyDoor.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/Programs.h"

extern char** environ;

namespace e2e {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Variables of the door's world that the test process may carry itself and
// that the run must set on its own.
bool Overridden(const std::string& entry) {
    for (const char* prefix : {"RERUDIRAR_", "FAKETIME", "LD_PRELOAD=", "TERM=", "LC_ALL=",
                               "DONT_FAKE_MONOTONIC=", "IRQ=", "PCB", "WCNODEID="}) {
        if (entry.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;  // the other end is gone
        }
    }
}

}  // namespace

std::string FaketimeLibrary() {
    // The library must be of the machine the programs are built for, which
    // is this harness's own (an emulated one too).
#if defined(__aarch64__)
    const char* own = "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1";
#else
    const char* own = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
#endif
    for (const char* path : {own, "/usr/lib/faketime/libfaketime.so.1"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

void PtyDoor::OpenTerminal(Terminal& t, VtScreen::Setup setup, int rows, int columns) {
    t.screen = std::make_unique<VtScreen>(rows, columns, setup);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    char name[128] = {};
    if (::openpty(&t.master, &t.slave, name, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    t.slaveName = name;
    ::fcntl(t.master, F_SETFL, ::fcntl(t.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(t.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(t.slave, F_SETFD, FD_CLOEXEC);
}

PtyDoor::PtyDoor(const DoorRun& run) {
    hasCaller_ = run.line != CallerLine::None;
    hasSysop_ = run.sysopTerminal;
    // Screens for terminals the run has not, so reading one is harmless.
    caller_.screen = std::make_unique<VtScreen>(25, 80, run.callerTerminal);
    sysop_.screen = std::make_unique<VtScreen>();
    int pipeIn = -1, pipeOut = -1;  // the door's ends with CallerLine::Pipes
    if (run.line == CallerLine::Pipes) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pipeIn = in[0];
        callerWrite_ = in[1];
        caller_.master = out[0];
        pipeOut = out[1];
        ::fcntl(caller_.master, F_SETFL, ::fcntl(caller_.master, F_GETFL) | O_NONBLOCK);
        caller_.screen->OnReply([this](const std::string& reply) { Type(reply); });
    } else if (run.line == CallerLine::Socket || run.line == CallerLine::Host) {
        caller_.screen = std::make_unique<VtScreen>(25, 80, run.callerTerminal);
        for (const VtScreen::Setup& w : run.watchers)
            watchers_.push_back(std::make_unique<VtScreen>(25, 80, w));
        int ends[2] = {-1, -1};
        if (run.acceptedSocket >= 0) {
            ends[1] = ::fcntl(run.acceptedSocket, F_DUPFD_CLOEXEC, 0);
            if (ends[1] < 0) throw std::runtime_error("dup of the accepted socket failed");
        } else if (run.socketTcp || run.line == CallerLine::Host) {
            // A host's listening socket on the loopback; the test is the caller.
            int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof a;
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(listener, 1) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
                throw std::runtime_error("loopback listener failed");
            ends[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(ends[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                throw std::runtime_error("loopback connect failed");
            ends[1] = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(listener);
            stripTelnet_ = run.screenSkipsTelnet;
        } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        caller_.master = ends[0];
        doorSocket_ = ends[1];
        if (caller_.master >= 0)
            ::fcntl(caller_.master, F_SETFL, ::fcntl(caller_.master, F_GETFL) | O_NONBLOCK);
        caller_.screen->OnReply([this](const std::string& reply) { Type(reply); });
    } else if (hasCaller_) {
        OpenTerminal(caller_, run.callerTerminal, 25, 80);
        for (const VtScreen::Setup& w : run.watchers)
            watchers_.push_back(std::make_unique<VtScreen>(25, 80, w));
        // A modem line carries raw bytes both ways.
        termios raw{};
        ::tcgetattr(caller_.slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(caller_.slave, TCSANOW, &raw);
        caller_.screen->OnReply([this](const std::string& reply) { Type(reply); });
    }
    if (run.stdioPty && run.line == CallerLine::Direct) {
        hasStdio_ = true;
        OpenTerminal(stdio_, VtScreen::Xterm(), 25, 80);
        termios raw{};
        ::tcgetattr(stdio_.slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(stdio_.slave, TCSANOW, &raw);
        stdio_.screen->OnReply([this](const std::string& reply) { StdioType(reply); });
    }
    if (hasSysop_) {
        OpenTerminal(sysop_, run.sysopScreen, run.sysopRows, run.sysopColumns);
        sysop_.screen->OnReply([this](const std::string& reply) { SysopType(reply); });
        ::tcgetattr(sysop_.slave, &sysopInitial_);
    }

    char errorTemplate[] = "/tmp/brimval-stderr-XXXXXX";
    int errorFd = ::mkstemp(errorTemplate);
    if (errorFd < 0) throw std::runtime_error("mkstemp failed");
    ::fcntl(errorFd, F_SETFD, FD_CLOEXEC);
    errorPath_ = errorTemplate;

    // Everything the child needs is built before fork.
    // Later settings win: the test's own environment, then the harness's,
    // then the run's.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos && !Overridden(entry)) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["TERM"] = "xterm";
    vars["LC_ALL"] = "C";
    if (run.line == CallerLine::Direct) {
        vars["RERUDIRAR_COM" + std::to_string(run.comPort)] = caller_.slaveName;
    }
    // Only LOCAL plays on the door's own standard streams; every other
    // session finds the sysop's terminal by name.
    if (run.line != CallerLine::None && hasSysop_) vars["RERUDIRAR_CONSOLE"] = sysop_.slaveName;
    if (!run.fakeTime.empty()) {
        vars["LD_PRELOAD"] = FaketimeLibrary();
        vars["FAKETIME"] = run.fakeTime;
        // poll() timeouts and the door's waits keep real time.
        vars["DONT_FAKE_MONOTONIC"] = "1";
    }
    if (run.callerAlsoOnCom && run.line == CallerLine::Stdio)
        vars["RERUDIRAR_COM" + std::to_string(run.comPort)] = caller_.slaveName;
    for (auto [name, value] : run.env) {
        // A setting may name the caller's own pty, which only exists now.
        for (size_t at; (at = value.find(CallerPtyName)) != std::string::npos;)
            value.replace(at, std::string(CallerPtyName).size(), caller_.slaveName);
        vars[name] = value;
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = ProgramArgv(run.program);
    const std::string program = args.front();
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int stdio = -1;
    if (run.line == CallerLine::Stdio) {
        stdio = caller_.slave;
    } else if (run.line == CallerLine::None && hasSysop_) {
        stdio = sysop_.slave;
    } else if (hasStdio_) {
        stdio = stdio_.slave;
    }
    const bool handedPty = run.handleFd >= 0 &&
                           (run.line == CallerLine::Stdio || run.line == CallerLine::Device);
    const int callerPty = caller_.slave;
    const int handleFd = run.handleFd;
    const int controlling = stdio >= 0                                                 ? stdio
                            : run.line == CallerLine::Device && run.callerControlling ? callerPty
                                                                                      : -1;
    if (run.beforeStart) run.beforeStart(caller_.slaveName);
    const std::string workDir = run.workDir;
    const bool errorOnCaller = run.errorOnCallerLine && run.line == CallerLine::Stdio;
    const bool errorOnSocket = run.errorOnCallerLine && run.line == CallerLine::Socket;
    const bool errorOnPipe = run.errorOnCallerLine && run.line == CallerLine::Pipes;
    const int socketEnd = doorSocket_;
    const int socketFd = run.socketFd;
    const bool asHost = run.line == CallerLine::Host && run.host;
    const std::function<void()> inChild = run.inChild;

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The program starts with default signal handling, as a BBS gives it,
        // whatever the test itself ignores.
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::setsid();
        if (asHost) {
            // The host runs here instead of a program: its end of the
            // caller's connection, standard error to the test's file.
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(errorFd, 2);
            // Nothing of the test's but the host's end: the caller's end
            // closed in the test must reach the host as a hang-up.
            if (socketEnd > 3) ::close_range(3, static_cast<unsigned>(socketEnd - 1), 0);
            ::close_range(static_cast<unsigned>(socketEnd + 1), ~0U, 0);
            if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
            int status = 127;
            try {
                status = run.host(socketEnd, env);
            } catch (...) {
            }
            ::_exit(status);
        }
        int in = stdio >= 0 ? stdio : ::open("/dev/null", O_RDWR);
        // The terminal on the door's standard streams is its controlling
        // terminal, as after a login or a BBS's own pty.
        if (controlling >= 0) ::ioctl(controlling, TIOCSCTTY, 0);
        ::dup2(in, 0);
        ::dup2(in, 1);
        ::dup2(errorOnCaller ? in : errorFd, 2);
        if (pipeIn >= 0) {
            ::dup2(pipeIn, 0);
            ::dup2(pipeOut, 1);
            if (errorOnPipe) ::dup2(pipeOut, 2);
        }
        if (handedPty) {
            if (callerPty == handleFd)
                ::fcntl(handleFd, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
            else
                ::dup2(callerPty, handleFd);
        }
        if (socketEnd >= 0) {
            // dup2 leaves the copy open across exec, as a host hands it over.
            if (socketEnd == socketFd)
                ::fcntl(socketFd, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
            else
                ::dup2(socketEnd, socketFd);
            if (socketFd == 0) ::dup2(socketEnd, 1);
            if (socketFd == 0 && errorOnSocket) ::dup2(socketEnd, 2);
        }
        if (inChild) inChild();
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        ::execvpe(program.c_str(), argv.data(), envp.data());  // a wrapper may be a bare name
        ::_exit(127);
    }
    ::close(errorFd);
    if (asHost && doorSocket_ >= 0) {
        // Only the host holds its end, so that its hanging up reaches the caller.
        ::close(doorSocket_);
        doorSocket_ = -1;
    }
    if (pipeIn >= 0) ::close(pipeIn);
    if (pipeOut >= 0) ::close(pipeOut);
}

PtyDoor::~PtyDoor() {
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    for (Terminal* t : {&caller_, &sysop_, &stdio_}) {
        if (t->master >= 0) ::close(t->master);
        if (t->slave >= 0) ::close(t->slave);
    }
    if (doorSocket_ >= 0) ::close(doorSocket_);
    if (callerWrite_ >= 0) ::close(callerWrite_);
    if (!errorPath_.empty()) ::unlink(errorPath_.c_str());
}

void PtyDoor::Type(const std::string& bytes) {
    if (callerWrite_ >= 0) {
        WriteAll(callerWrite_, bytes);
    } else if (caller_.master >= 0) {
        WriteAll(caller_.master, bytes);
    }
}

bool PtyDoor::TypeAndAwaitOutput(const std::string& bytes, int timeoutMs) {
    const size_t before = caller_.received.size();
    Type(bytes);
    return WaitFor([&] { return caller_.received.size() > before; }, timeoutMs);
}

void PtyDoor::SysopType(const std::string& bytes) {
    if (sysop_.master >= 0) WriteAll(sysop_.master, bytes);
}

void PtyDoor::StdioType(const std::string& bytes) {
    if (stdio_.master >= 0) WriteAll(stdio_.master, bytes);
}

void PtyDoor::Pump(int ms) {
    pollfd fds[3];
    Terminal* terms[3];
    nfds_t count = 0;
    for (Terminal* t : {&caller_, &sysop_, &stdio_}) {
        if (t->master < 0) continue;
        fds[count] = {t->master, POLLIN, 0};
        terms[count++] = t;
    }
    // Nothing to read (the caller is another program): the wait still lasts.
    if (::poll(count ? fds : nullptr, count, ms) <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(terms[i]->master, buffer, sizeof buffer);
            if (n <= 0) break;
            std::string_view bytes(buffer, static_cast<size_t>(n));
            terms[i]->received.append(bytes);
            if (terms[i] == &caller_) {
                FeedCaller(bytes);
            } else {
                terms[i]->screen->Feed(bytes);
            }
        }
    }
}

void PtyDoor::FeedCaller(std::string_view bytes) {
    std::string shown;
    if (!stripTelnet_) {
        shown = bytes;
    } else {
        // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB, 5 after CR
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            switch (telnetState_) {
                case 5:
                    telnetState_ = 0;
                    if (c == 0) break;
                    [[fallthrough]];
                case 0:
                    if (c == 255) {
                        telnetState_ = 1;
                    } else {
                        shown += ch;
                        if (c == '\r') telnetState_ = 5;
                    }
                    break;
                case 1:
                    if (c == 255) shown += ch;
                    telnetState_ = c >= 251 && c <= 254 ? 2 : c == 250 ? 3 : 0;
                    break;
                case 2: telnetState_ = 0; break;
                case 3: if (c == 255) telnetState_ = 4; break;
                case 4: telnetState_ = c == 240 ? 0 : 3; break;
            }
        }
    }
    caller_.screen->Feed(shown);
    for (auto& w : watchers_) w->Feed(shown);
}

int PtyDoor::DoorSocketFlags() const {
    return doorSocket_ >= 0 ? ::fcntl(doorSocket_, F_GETFL) : -1;
}

void PtyDoor::Reap() {
    if (pid_ <= 0 || exitCode_ >= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

bool PtyDoor::Running() {
    Reap();
    return exitCode_ < 0;
}

bool PtyDoor::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (!Running()) {
            // What the program wrote before it ended is still in the ptys.
            Pump(0);
            Pump(0);
            return done();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          SteadyClock::now());
        if (left.count() <= 0) return done();
        Pump(static_cast<int>(std::min<long>(left.count(), 100)));
    }
}

bool PtyDoor::FindOnScreen(const VtScreen& screen, const std::string& text) const {
    for (int row = 1; row <= screen.Rows(); ++row) {
        if (screen.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

bool PtyDoor::WaitForText(const std::string& text, int timeoutMs) {
    return WaitFor([&] { return FindOnScreen(*caller_.screen, text); }, timeoutMs);
}

bool PtyDoor::WaitForSysopText(const std::string& text, int timeoutMs) {
    return WaitFor([&] { return FindOnScreen(*sysop_.screen, text); }, timeoutMs);
}

bool PtyDoor::WaitForTextAt(int row, int column, const std::string& text, int timeoutMs) {
    return WaitFor(
        [&] {
            return caller_.screen->RowText(row).substr(static_cast<size_t>(column - 1),
                                                      text.size()) == text;
        },
        timeoutMs);
}

void PtyDoor::Signal(int sig) {
    if (Running()) ::kill(pid_, sig);
}

bool PtyDoor::SysopTerminalRestored() const {
    termios now{};
    if (sysop_.slave < 0 || ::tcgetattr(sysop_.slave, &now) != 0) return false;
    return now.c_lflag == sysopInitial_.c_lflag && now.c_iflag == sysopInitial_.c_iflag &&
           now.c_oflag == sysopInitial_.c_oflag && now.c_cflag == sysopInitial_.c_cflag;
}

void PtyDoor::HangUp() {
    if (callerWrite_ >= 0) {
        ::close(callerWrite_);
        callerWrite_ = -1;
    }
    if (caller_.master >= 0) {
        ::close(caller_.master);
        caller_.master = -1;
    }
}

bool PtyDoor::WaitForExit(int timeoutMs) {
    return WaitFor([&] { return !Running(); }, timeoutMs);
}

std::string PtyDoor::ErrorOutput() const {
    std::ifstream in(errorPath_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string PtyDoor::Dump() const {
    std::ostringstream out;
    for (const auto* t : {&caller_, &sysop_, &stdio_}) {
        if (t == &caller_ && !hasCaller_) continue;
        if (t == &sysop_ && !hasSysop_) continue;
        if (t == &stdio_ && !hasStdio_) continue;
        out << (t == &caller_  ? "--- caller's screen ---\n"
                : t == &sysop_ ? "--- sysop's screen ---\n"
                               : "--- standard streams' screen ---\n");
        for (int row = 1; row <= t->screen->Rows(); ++row) {
            out << t->screen->TrimmedRow(row) << "\n";
        }
    }
    std::string err = ErrorOutput();
    if (!err.empty()) out << "--- standard error ---\n" << err;
    return out.str();
}

}  // namespace e2e
