#include "support/HostLaunch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/ttydefaults.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "support/E2eFiles.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251;
constexpr unsigned char CR = '\r', LF = '\n';

// ---------------------------------------------------------------- common

class HostLogFile {
public:
    explicit HostLogFile(std::string path) : path_(std::move(path)) {}
    void operator()(const std::string& event) const {
        if (path_.empty()) return;
        std::ofstream out(path_, std::ios::app);
        out << event << "\n";
    }

private:
    std::string path_;
};

int StatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Sends everything, waiting while the peer is slow; false once it is gone.
bool SendAll(int fd, std::string_view bytes, bool socket) {
    while (!bytes.empty()) {
        const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                 : ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void SetVar(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    for (std::string& e : env) {
        if (e.compare(0, name.size() + 1, name + "=") == 0) {
            e = name + "=" + value;
            return;
        }
    }
    env.push_back(name + "=" + value);
}

std::string GetVar(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& e : env)
        if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
    return "";
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

std::string Lines(const std::vector<std::string>& lines, const char* end) {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// What a telnet server takes from the caller's bytes: data, without the
// commands. `iacIacIsData`: IAC IAC stands for a data byte 255 (RFC 854);
// without it both bytes are dropped. `crPairs`: CR LF and CR NUL stand
// for CR.
class TelnetReceiver {
public:
    TelnetReceiver(bool iacIacIsData, bool crPairs)
        : iacIacIsData_(iacIacIsData), crPairs_(crPairs) {}
    std::string Take(std::string_view in) {
        std::string out;
        for (char ch : in) {
            const auto c = static_cast<unsigned char>(ch);
            if (crPairs_) {
                const bool pair = last_ == CR && (c == LF || c == 0);
                last_ = c;
                if (pair) continue;
            }
            if (c == IAC && command_.size() == 1) {
                command_.clear();
                if (iacIacIsData_) out += ch;
                continue;
            }
            if (c == IAC || !command_.empty()) {
                command_ += ch;
                const auto kind = static_cast<unsigned char>(command_.size() > 1 ? command_[1] : 0);
                if (command_.size() == 2 && kind != SB && kind < WILL) {
                    command_.clear();  // a two-byte command
                } else if (kind == SB) {
                    if (c == SE && static_cast<unsigned char>(command_[command_.size() - 2]) == IAC)
                        command_.clear();
                } else if (command_.size() == 3) {
                    command_.clear();  // DO, DONT, WILL, WONT and their option
                }
                continue;
            }
            out += ch;
        }
        return out;
    }

private:
    bool iacIacIsData_, crPairs_;
    std::string command_;
    unsigned char last_ = 0;
};

std::string DoubleIac(std::string_view in) {
    std::string out;
    for (char ch : in) {
        out += ch;
        if (static_cast<unsigned char>(ch) == IAC) out += ch;
    }
    return out;
}

std::string DateText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// -------------------------------------------------------------- Synchronet
//
// SynchronetBBS/sbbs at 9e7bbc3092f96252da7cb44ecc0f9b38443a9052 (3.22a):
// src/sbbs3/xtrn_sec.cpp sbbs_t::exec_xtrn (drop file, command line, mode
// flags) and sbbs_t::xtrndat (the DOOR.SYS and DOOR32.SYS writers),
// sbbs_t::moduserdat (what it reads back); src/sbbs3/xtrn.cpp
// sbbs_t::external, the Unix one (environment, descriptors, terminal,
// relay, hang-up), sbbs_t::cmdstr (placeholders); src/sbbs3/main.cpp the
// node's passthru socket set-up, input_thread (telnet_interpret),
// passthru_thread and passthru_socket_activate; src/sbbs3/con_out.cpp
// sbbs_t::cp437_out (IAC doubled); src/sbbs3/sbbs_ini.c (TERM "pc3").
// The node is a telnet node (cfg.com_port 1, DTE rate 38400), the caller's
// terminal CP437 with ANSI, 25 x 80.

struct SyncPaths {
    std::string node, ctrl, data, exec, startup;
};

SyncPaths SynchronetPaths(const HostDoor& d) {
    return {d.bbsDir + "/node" + std::to_string(d.node) + "/", d.bbsDir + "/ctrl/",
            d.bbsDir + "/data/", d.bbsDir + "/exec/", d.doorDir + "/"};
}

int SynchronetSeconds(const HostDoor& d) { return d.caller.minutesLeft * 60 + 17; }

std::string SynchronetDoorSys(const HostDoor& d) {
    const SyncPaths p = SynchronetPaths(d);
    const int tleft = SynchronetSeconds(d);
    // A native program's lines end in LF alone (lfexpand). Line 10 is the
    // alias, unless the entry has "Use Real Names".
    return Lines({"COM1:", "38400", "8", std::to_string(d.node), "38400", "Y", "Y", "Y", "Y",
                  d.caller.alias, "Springfield, OR", "541-555-0100", "541-555-0100", "SECRET",
                  std::to_string(d.caller.level), "42", "12/01/26", std::to_string(tleft),
                  std::to_string(tleft / 60), "GR", "25", "N", "AB", "0", "12/31/27", "17", "Z",
                  "5", "9", "0", "10240", "01/01/70", p.node, p.data, "Sam Sysop", d.caller.alias,
                  "00:00", "Y", "N", "Y", "7", "0", "12/20/26", "09:58", "20:15", "100", "0", "120",
                  "340", "", "0", "4"},
                 "\n");
}

std::string SynchronetDoor32(const HostDoor& d, int handle) {
    const bool stdio = d.kind == HostKind::SynchronetStdio;
    return Lines({stdio ? "0" : "2", std::to_string(stdio ? -1 : handle), "38400",
                  "Synchronet BBS for Linux  Version 3.22a", "17", d.caller.realName,
                  d.caller.alias, std::to_string(d.caller.level),
                  std::to_string(SynchronetSeconds(d) / 60), "1", std::to_string(d.node)},
                 "\n");
}

// sbbs_t::cmdstr: %f the drop file, %# the node, %h the socket, %n the
// node directory, %% a percent sign.
std::string SynchronetCmdstr(const std::string& in, const HostDoor& d, const std::string& drop,
                             int handle) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(in[++i])));
        if (c == 'F')
            out += drop;
        else if (c == '#')
            out += std::to_string(d.node);
        else if (c == 'H')
            out += std::to_string(handle);
        else if (c == 'N')
            out += SynchronetPaths(d).node;
        else if (c == '%')
            out += '%';
    }
    return out;
}

// The Unix external()'s terminal for a standard I/O door without "Binary
// I/O": the TTYDEF flags, every control character disabled but the ones
// it names, 19200 bps.
termios SynchronetTermios() {
    termios t{};
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_iflag = TTYDEF_IFLAG;
    t.c_oflag = TTYDEF_OFLAG;
    t.c_lflag = TTYDEF_LFLAG;
    t.c_cflag = TTYDEF_CFLAG;
    for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
    t.c_cc[VEOF] = CEOF;
    t.c_cc[VEOL] = CEOL;
    t.c_cc[VEOL2] = CEOL;
    t.c_cc[VERASE] = CERASE;
    t.c_cc[VKILL] = CKILL;
    t.c_cc[VREPRINT] = CREPRINT;
    t.c_cc[VINTR] = CINTR;
    t.c_cc[VQUIT] = CQUIT;
    t.c_cc[VSUSP] = CSUSP;
    t.c_cc[VSTART] = CSTART;
    t.c_cc[VSTOP] = CSTOP;
    t.c_cc[VLNEXT] = CLNEXT;
    t.c_cc[VDISCARD] = CDISCARD;
    t.c_cc[VMIN] = CMIN;
    t.c_cc[VTIME] = CTIME;
    t.c_cc[VWERASE] = CWERASE;
    return t;
}

// Synchronet's moduserdat for a 52-line DOOR.SYS: the lines it takes
// (read as fgets reads them), logged for the test.
void SynchronetReadBack(const HostDoor& d, const HostLogFile& log) {
    FILE* f = std::fopen(HostDropPath(d).c_str(), "rb");
    if (!f) {
        log("read back none");
        return;
    }
    std::map<int, std::string> taken;
    char line[128];
    for (int n = 1; n <= 42 && std::fgets(line, sizeof line, f); ++n) {
        if (n == 15 || n == 23 || n == 25 || n == 29 || n == 30 || n == 42) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            taken[n] = s;
        }
    }
    std::fclose(f);
    std::string event = "read back";
    for (const auto& [n, s] : taken) event += " " + std::to_string(n) + "=" + s;
    log(event);
}

int RunSynchronet(const HostDoor& d, int caller, std::vector<std::string> env,
                  const HostLogFile& log) {
    const bool socketDoor = d.kind == HostKind::SynchronetSocket;
    const SyncPaths paths = SynchronetPaths(d);
    // sbbscon.c: the server ignores SIGPIPE, and its doors inherit that.
    ::signal(SIGPIPE, SIG_IGN);

    // main.cpp: every node has a loopback connection of its own, whose
    // accepted end (client_socket_dup) a native socket door is given.
    int passthru = -1, socketDup = -1;
    if (socketDoor) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return 120;
        passthru = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(passthru, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 120;
        socketDup = ::accept(listener, nullptr, nullptr);  // not close-on-exec: handed over
        ::close(listener);
    }

    fs::create_directories(paths.node);
    const std::string drop = HostDropPath(d);
    WriteFile(drop, HostDropBytes(d, socketDup));

    // external(): the program is split at blanks, with no quoting, unless
    // the line holds one of <>|;" (then the shell runs it); a relative
    // program found in the start-up directory runs from there, any other
    // from the PATH.
    const std::string cmdline = SynchronetCmdstr(d.command, d, drop, socketDup);
    std::string full = cmdline;
    const std::string program = cmdline.substr(0, cmdline.find(' '));
    if (cmdline[0] != '/' && cmdline[0] != '.' &&
        fs::exists(paths.startup + fs::path(program).filename().string()))
        full = paths.startup + cmdline;
    std::vector<std::string> argv;
    if (full.find_first_of("<>|;\"") != std::string::npos) {
        argv = {"/bin/sh", "-c", full};
    } else {
        size_t start = 0;
        for (size_t at; (at = full.find(' ', start)) != std::string::npos; start = at + 1)
            argv.push_back(full.substr(start, at - start));
        argv.push_back(full.substr(start));
    }
    SetVar(env, "DSZLOG", paths.node + "PROTOCOL.LOG");
    SetVar(env, "SBBSNODE", paths.node);
    SetVar(env, "SBBSCTRL", paths.ctrl);
    SetVar(env, "SBBSDATA", paths.data);
    SetVar(env, "SBBSEXEC", paths.exec);
    SetVar(env, "SBBSNNUM", std::to_string(d.node));
    SetVar(env, "DAY", DateText(" %d"));
    SetVar(env, "WEEKDAY", DateText("%a"));
    SetVar(env, "MONTHNAME", DateText("%b"));
    SetVar(env, "MONTH", DateText("%m"));
    SetVar(env, "YEAR", DateText("%Y"));
    // Set in the child for a door without "Binary I/O" on an ANSI terminal.
    if (!d.binaryIo) SetVar(env, "TERM", "pc3");

    int errPipe[2];
    if (::pipe(errPipe) != 0) return 120;
    int master = -1;
    pid_t pid;
    if (!socketDoor) {
        termios t = SynchronetTermios();
        if (d.binaryIo) {
            t = termios{};
            cfsetispeed(&t, B19200);
            cfsetospeed(&t, B19200);
            cfmakeraw(&t);
        }
        winsize w{};
        w.ws_row = 25;
        w.ws_col = 80;
        pid = ::forkpty(&master, nullptr, &t, &w);
    } else {
        pid = ::fork();
    }
    if (pid < 0) return 120;
    if (pid == 0) {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        if (::chdir(paths.startup.c_str()) != 0) ::_exit(255);
        if (socketDoor) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            if (null > 2) ::close(null);
        }
        ::dup2(errPipe[1], 2);
        // xp_close_inherited_fds: the socket door's socket is all it keeps.
        if (socketDup >= 0) {
            if (socketDup > 3) ::close_range(3, static_cast<unsigned>(socketDup - 1), 0);
            ::close_range(static_cast<unsigned>(socketDup + 1), ~0U, 0);
        } else {
            ::close_range(3, ~0U, 0);
        }
        std::vector<char*> args = Pointers(argv);
        std::vector<char*> envp = Pointers(env);
        ::execvpe(args[0], args.data(), envp.data());
        const std::string why = "!ERROR executing: " + argv[0] + "\n";
        if (::write(2, why.data(), why.size()) < 0) {
        }
        ::_exit(255);
    }
    ::close(errPipe[1]);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    if (master >= 0) ::fcntl(master, F_SETFL, O_NONBLOCK);
    if (passthru >= 0) ::fcntl(passthru, F_SETFL, O_NONBLOCK);

    TelnetReceiver telnet(true, true);
    std::string toCaller;  // the node's output buffer
    bool online = true, exited = false;
    int status = 0;
    auto hungUpAt = SteadyClock::now();
    char buffer[4096];
    auto relayErrors = [&] {
        for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
            SendAll(2, std::string_view(buffer, static_cast<size_t>(n)), false);
    };
    auto flushToCaller = [&](int timeoutMs) {
        const auto until = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (online && !toCaller.empty()) {
            const ssize_t n =
                ::send(caller, toCaller.data(), toCaller.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                toCaller.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) online = false;
            if (SteadyClock::now() >= until) break;
            pollfd p{caller, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    };

    for (;;) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            exited = true;
            status = StatusOf(raw);
            break;
        }
        if (!online && master >= 0) {
            log("hung up in external program");
            break;
        }
        pollfd fds[4];
        nfds_t count = 0;
        if (online)
            fds[count++] = {caller, static_cast<short>(POLLIN | (toCaller.empty() ? 0 : POLLOUT)),
                            0};
        const nfds_t doorAt = count;
        const int doorFd = master >= 0 ? master : passthru;
        if (doorFd >= 0) fds[count++] = {doorFd, POLLIN, 0};
        fds[count++] = {errPipe[0], POLLIN, 0};
        ::poll(fds, count, 20);
        if (online && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
            if (n <= 0) {
                online = false;
                hungUpAt = SteadyClock::now();
                log("caller disconnected");
            } else if (doorFd >= 0) {
                SendAll(doorFd, telnet.Take(std::string_view(buffer, static_cast<size_t>(n))),
                        master < 0);
            }
        }
        relayErrors();
        if (doorFd >= 0 && (fds[doorAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(doorFd, buffer, sizeof buffer);
            if (n > 0 && online) {
                const std::string_view bytes(buffer, static_cast<size_t>(n));
                // A pty's bytes go out as they are, or through
                // telnet_expand (IAC doubled) with "Binary I/O"; the passthru
                // thread's through rputs, which doubles IAC.
                toCaller += master >= 0 && !d.binaryIo ? std::string(bytes) : DoubleIac(bytes);
            } else if (n == 0 && passthru >= 0) {
                log("passthru socket disconnected");
                ::close(passthru);
                passthru = -1;
            }
        }
        flushToCaller(0);
        // The passthru thread sees the caller gone within its one-second
        // wait and closes its end: the door's socket reads end-of-file.
        if (!online && passthru >= 0 && SteadyClock::now() - hungUpAt >= std::chrono::seconds(1)) {
            log("passthru socket closed");
            ::close(passthru);
            passthru = -1;
        }
    }

    if (!exited) {
        // The caller hung up on a standard I/O door: SIGHUP, SIGTERM five
        // seconds later, SIGKILL five seconds after that.
        for (const auto& [sig, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGTERM, "SIGTERM"},
                                        std::pair{SIGKILL, "SIGKILL"}}) {
            ::kill(pid, sig);
            log(std::string("signal ") + name);
            if (sig == SIGKILL) break;
            const auto start = SteadyClock::now();
            while (SteadyClock::now() - start < std::chrono::seconds(5)) {
                int raw = 0;
                if (::waitpid(pid, &raw, WNOHANG) == pid) {
                    exited = true;
                    status = StatusOf(raw);
                    break;
                }
                ::usleep(500 * 1000);
            }
            if (exited) break;
        }
    }
    if (master >= 0) ::close(master);
    while (!exited) {
        int raw = 0;
        if (::waitpid(pid, &raw, 0) == pid) {
            exited = true;
            status = StatusOf(raw);
        }
    }
    relayErrors();
    // The passthru thread goes on relaying for the rest of the call:
    // passthru_socket_activate(false) gives it at least 100 ms to move a
    // socket door's last bytes to the output buffer, which then has five
    // seconds to empty. (Bytes later than that would still go out, amid
    // whatever the BBS shows next.)
    while (passthru >= 0 && online) {
        pollfd p{passthru, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) break;
        const ssize_t n = ::read(passthru, buffer, sizeof buffer);
        if (n <= 0) break;
        toCaller += DoubleIac(std::string_view(buffer, static_cast<size_t>(n)));
    }
    flushToCaller(5000);
    if (socketDup >= 0) {
        int blocking = 0;
        ::ioctl(socketDup, FIONBIO, &blocking);
    }
    log("door ended " + std::to_string(status));
    if (d.modifyUserData && d.drop == HostDrop::DoorSys) SynchronetReadBack(d, log);
    return status;
}

// -------------------------------------------------------------------- WWIV
//
// wwivbbs/wwiv at 56dfa2381a5710dc68b9a32281d0ef0593f74596 (5.9): bbs/chains.cpp
// run_chain, bbs/execexternal.cpp ExecuteExternalProgramNoScript (drop
// files, the BBS's directory as working directory), bbs/dropfile.cpp
// CreateDoorSysDropFile and CreateDoor32SysDropFile, core/textfile.cpp
// TextFile (LF line ends on Unix), bbs/stuffin.cpp CommandLine::stuff_in
// (%R, %E, %N, %H), bbs/exec_unix.cpp UnixSpawn (forkpty, /bin/bash -c),
// pump_stdio and ReadWriteNonBinary (the relay), exec_cmdline and
// wait_for_exit; bbs/application.cpp (the temporary directory emptied when
// the caller is logged off). The caller is on telnet (port 1, 38400).

std::string WwivTemp(const HostDoor& d) {
    return d.bbsDir + "/e/" + std::to_string(d.node) + "/temp";
}

std::string WwivDoorSys(const HostDoor& d) {
    const int minutes = d.caller.minutesLeft;
    // LF line ends; line 13, the "data phone", is the real name again.
    return Lines({"COM1", "38400", "8", std::to_string(d.node), "38400", "Y", "N", "N", "N",
                  d.caller.realName, "Springfield, OR", "541-555-0100", d.caller.realName, "X",
                  std::to_string(d.caller.level), "42", "12/01/26", std::to_string(60 * minutes),
                  std::to_string(minutes), "GR", "25", "N", "1,2,3", "0", "12/31/99", "17", "Y",
                  "5", "9", "0", "0", "01/01/70", d.bbsDir + "/data", d.bbsDir + "/gfiles",
                  "Sam Sysop", d.caller.alias, "00:01", "Y", "N", "N", "7", "0", "12/01/26",
                  "09:58", "00:01", "99", "0", "120", "340", "", "3", "4"},
                 "\n");
}

std::string WwivDoor32(const HostDoor& d, int handle) {
    // On Unix the comm type is 0 whatever the caller's line, and the time
    // left is given in seconds.
    return Lines({"0", std::to_string(handle), "38400", "WWIV 5.9.0", "17", d.caller.realName,
                  d.caller.alias, std::to_string(d.caller.level),
                  std::to_string(60 * d.caller.minutesLeft), "1", std::to_string(d.node)},
                 "\n");
}

std::string WwivStuffIn(const std::string& in, const HostDoor& d, int handle) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(in[++i])));
        if (c == '%')
            out += '%';
        else if (c == 'R')
            out += WwivTemp(d) + "/door.sys";
        else if (c == 'E')
            out += WwivTemp(d) + "/door32.sys";
        else if (c == 'N')
            out += std::to_string(d.node);
        else if (c == 'H')
            out += std::to_string(handle);
        else if (c == 'I')
            out += WwivTemp(d);
    }
    return out;
}

int RunWwiv(const HostDoor& d, int sock, std::vector<std::string> env, const HostLogFile& log) {
    fs::create_directories(WwivTemp(d));
    HostDoor asDoor = d;
    asDoor.drop = HostDrop::DoorSys;
    WriteFile(WwivTemp(d) + "/door.sys", HostDropBytes(asDoor, sock));
    asDoor.drop = HostDrop::Door32Sys;
    WriteFile(WwivTemp(d) + "/door32.sys", HostDropBytes(asDoor, sock));
    const std::string cmd = WwivStuffIn(d.command, d, sock);
    if (::chdir(d.bbsDir.c_str()) != 0) return 121;
    // The caller's socket is not close-on-exec: bash and the door have it.
    ::fcntl(sock, F_SETFD, 0);

    termios t{};
    t.c_iflag = TTYDEF_IFLAG;
    t.c_oflag = TTYDEF_OFLAG;
    t.c_lflag = TTYDEF_LFLAG;
    t.c_cflag = TTYDEF_CFLAG;
    // UnixSpawn copies <sys/ttydefaults.h>'s ttydefchars, which is in BSD
    // order, over Linux's c_cc: ^D lands on VINTR, 18 on VMIN, 21 on VTIME
    // and so on. This is that array.
    const cc_t defaults[] = {
        CEOF,  CEOL,  CEOL,    CERASE,         CWERASE, CKILL, CREPRINT, _POSIX_VDISABLE,
        CINTR, CQUIT, CSUSP,   CDSUSP,         CSTART,  CSTOP, CLNEXT,   CDISCARD,
        CMIN,  CTIME, CSTATUS, _POSIX_VDISABLE};
    for (size_t i = 0; i < sizeof t.c_cc && i < sizeof defaults; ++i) t.c_cc[i] = defaults[i];
    cfsetspeed(&t, TTYDEF_SPEED);
    winsize w{};
    w.ws_col = 80;
    w.ws_row = 25;
    int pty = -1;
    const pid_t pid = ::forkpty(&pty, nullptr, &t, &w);
    if (pid < 0) return 121;
    if (pid == 0) {
        std::vector<std::string> argv = {"/bin/bash", "-c", cmd};
        std::vector<char*> args = Pointers(argv);
        std::vector<char*> envp = Pointers(env);
        ::execve("/bin/bash", args.data(), envp.data());
        ::_exit(127);
    }
    bool hungUp = false;
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{pty, POLLIN, 0}, {sock, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        int raw = 0;
        const pid_t wp = ::waitpid(pid, &raw, WNOHANG);
        if (wp == pid) {
            // What the door sent last and WWIV had not read yet stays unsent.
            status = StatusOf(raw);
            log("door ended " + std::to_string(status));
            break;
        }
        if (fds[1].revents) {
            char input = 0;
            if (::read(sock, &input, 1) == 0) {
                log("caller disconnected");
                ::close(pty);
                pty = -1;
                hungUp = true;
                break;
            }
            if (static_cast<unsigned char>(input) == IAC) {
                // The byte after IAC and the one after that go with it.
                if (::read(sock, &input, 1) == 0 || ::read(sock, &input, 1) == 0) {
                    log("caller disconnected");
                    ::close(pty);
                    pty = -1;
                    hungUp = true;
                    break;
                }
            } else if (input != 3) {  // Ctrl-C is dropped
                SendAll(pty, std::string_view(&input, 1), false);
            }
        }
        if (fds[0].revents) {
            char input = 0;  // a failed read still sends it
            if (::read(pty, &input, 1) < 0) {
            }
            SendAll(sock, input == '\n' ? std::string_view("\r\n") : std::string_view(&input, 1),
                    true);
        }
    }
    if (hungUp) {
        for (;;) {
            int raw = 0;
            if (::waitpid(pid, &raw, 0) == pid) {
                status = StatusOf(raw);
                break;
            }
        }
        log("door ended " + std::to_string(status));
        // The caller is logged off: the temporary directory is emptied.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(WwivTemp(d), ec)) fs::remove_all(e.path(), ec);
        log("temporary directory emptied");
    }
    if (pty >= 0) ::close(pty);
    return status;
}

// ------------------------------------------------------------------ ENiGMA
//
// NuSkooler/enigma-bbs at 2d489bd100f01b1e6c198387751f83e022bce0c5:
// core/abracadabra.js runDoor (cwd, args, env, the reset before and the
// drop file's removal after), core/door.js Door.run (node-pty, the relay,
// SIGHUP on the caller's disconnect), doorDataHandler (decoded from the
// door's `encoding`, default cp437), core/client_term.js write and encode
// (LF made CR LF, encoded for the caller: cp437 for a BBS terminal),
// core/dropfile.js getDoorSysBuffer and getDoor32Buffer (CR LF lines),
// core/config_default.js paths.dropFiles; its telnet server's TelnetSocket
// (NuSkooler/telnet-socket 40119b84c27f238ccd682a6d3b33da7678f42426,
// lib/telnet_socket.js _data and _write: commands taken out, IAC doubled
// on output); node-pty 1.1.0 (microsoft/node-pty
// 1def5774632305246fe21f0f69e23a664d6c5910) src/unix/pty.cc PtyFork
// (termios, signals, chdir, execvp) and src/unixTerminal.ts (environment,
// TERM, exit after the pty closes, kill() sends SIGHUP).

std::string EnigmaDropDir(const HostDoor& d) {
    return d.bbsDir + "/drop/node" + std::to_string(d.node);
}

std::string EnigmaDoorSys(const HostDoor& d) {
    return Lines({"COM1:", "57600", "8", std::to_string(d.node), "57600", "Y", "Y", "Y", "Y",
                  d.caller.realName, "Anywhere", "123-456-7890", "123-456-7890", "NOPE",
                  std::to_string(d.caller.level), "42", DateText("%m/%d/%y"), "15360", "256", "GR",
                  "25", "N", "1,2,3,4,5,6,7", "1", "01/01/99", "17", "Z", "0", "0", "0", "999999",
                  "01/01/70", "X:\\MAIN\\", "X:\\GEN\\", "sam", d.caller.alias, "00:05", "Y", "Y",
                  "Y", "7", "256", "07/07/90", "09:58", "09:58", "9999", "0", "0", "0", "None", "0",
                  "0"},
                 "\r\n");
}

std::string EnigmaDoor32(const HostDoor& d) {
    return Lines({"2", "-1", "115200", "Night Owl BBS", "17", d.caller.realName, d.caller.alias,
                  std::to_string(d.caller.level), "546", "1", std::to_string(d.node)},
                 "\r\n");
}

int RunEnigma(const HostDoor& d, int caller, std::vector<std::string> hostEnv,
              const HostLogFile& log) {
    const std::string dropDir = EnigmaDropDir(d);
    fs::create_directories(dropDir);
    const std::string drop = HostDropPath(d);
    WriteFile(drop, HostDropBytes(d));
    SendAll(caller, "\x1b[0m\x1b[2J\x1b[H", true);  // ansi.resetScreen()

    const std::string cwd = d.cwd.empty() ? fs::path(d.command).parent_path().string() : d.cwd;
    std::vector<std::string> argv = {d.command};
    for (std::string a : d.args) {
        a = Replace(a, "{dropFilePath}", drop);
        a = Replace(a, "{dropFile}", fs::path(drop).filename().string());
        a = Replace(a, "{dropFileDir}", dropDir);
        a = Replace(a, "{node}", std::to_string(d.node));
        a = Replace(a, "{srvPort}", "-1");
        a = Replace(a, "{termWidth}", "80");
        a = Replace(a, "{termHeight}", "25");
        a = Replace(a, "{cwd}", cwd);
        argv.push_back(a);
    }
    // A given `env` is the whole environment; otherwise ENiGMA's own, less
    // the terminal multiplexers' variables. Then PWD and TERM.
    std::vector<std::string> env;
    if (!d.env.empty()) {
        for (const auto& [name, value] : d.env) env.push_back(name + "=" + value);
    } else {
        for (const std::string& e : hostEnv) {
            const std::string name = e.substr(0, e.find('='));
            if (name != "TMUX" && name != "TMUX_PANE" && name != "STY" && name != "WINDOW" &&
                name != "WINDOWID" && name != "TERMCAP" && name != "COLUMNS" && name != "LINES")
                env.push_back(e);
        }
    }
    SetVar(env, "PWD", cwd);
    const std::string term = GetVar(env, "TERM");
    SetVar(env, "TERM", term.empty() ? "xterm" : term);

    termios t{};
    t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT;  // no IUTF8: encoding is null
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CREAD | CS8 | HUPCL;
    t.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOKE | ECHOCTL;
    t.c_cc[VEOF] = 4;
    t.c_cc[VEOL] = static_cast<cc_t>(-1);
    t.c_cc[VEOL2] = static_cast<cc_t>(-1);
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VWERASE] = 23;
    t.c_cc[VKILL] = 21;
    t.c_cc[VREPRINT] = 18;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 0x1c;
    t.c_cc[VSUSP] = 26;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    t.c_cc[VLNEXT] = 22;
    t.c_cc[VDISCARD] = 15;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    winsize w{};
    w.ws_col = 80;
    w.ws_row = 25;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &t, &w);
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int i = 1; i < NSIG; ++i) ::sigaction(i, &dfl, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return 122;
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) == -1) {
            std::perror("chdir(2) failed.");
            ::_exit(1);
        }
        std::vector<char*> args = Pointers(argv);
        std::vector<char*> envp = Pointers(env);
        ::execvpe(args[0], args.data(), envp.data());
        std::perror("execvp(3) failed.");
        ::_exit(1);
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    TelnetReceiver telnet(false, false);
    bool connected = true, exited = false, ptyClosed = false;
    int status = 0;
    auto exitedAt = SteadyClock::now();
    char buffer[4096];
    // node-pty reports the exit once the pty has closed, or 200 ms after.
    while (!(exited &&
             (ptyClosed || SteadyClock::now() - exitedAt > std::chrono::milliseconds(200)))) {
        pollfd fds[2] = {{master, static_cast<short>(ptyClosed ? 0 : POLLIN), 0},
                         {connected ? caller : -1, POLLIN, 0}};
        ::poll(fds, 2, 20);
        if (connected && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
            if (n <= 0) {
                connected = false;
                log("caller disconnected");
                if (!exited && !d.hangUpUnseen) {
                    ::kill(pid, SIGHUP);
                    log("signal SIGHUP");
                }
            } else {
                SendAll(master, telnet.Take(std::string_view(buffer, static_cast<size_t>(n))),
                        false);
            }
        }
        if (!ptyClosed && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                if (connected) {
                    // cp437 decoded and encoded again is the same bytes; LF
                    // becomes CR LF on the way.
                    std::string out;
                    for (ssize_t i = 0; i < n; ++i) {
                        if (buffer[i] == '\n') out += '\r';
                        out += buffer[i];
                    }
                    if (!SendAll(caller, DoubleIac(out), true)) connected = false;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ptyClosed = true;
            }
        }
        int raw = 0;
        if (!exited && ::waitpid(pid, &raw, WNOHANG) == pid) {
            exited = true;
            exitedAt = SteadyClock::now();
            status = StatusOf(raw);
        }
    }
    ::close(master);
    log("door ended " + std::to_string(status));
    ::unlink(drop.c_str());
    if (connected) SendAll(caller, "\x1b[22;0m\x1b[25;80H\x1b[r\x1b[25;0H\r\n\r\n", true);
    return status;
}

int RunHost(const HostDoor& d, int callerSocket, const std::vector<std::string>& environment) {
    const HostLogFile log(d.logPath);
    switch (d.kind) {
        case HostKind::SynchronetStdio:
        case HostKind::SynchronetSocket: return RunSynchronet(d, callerSocket, environment, log);
        case HostKind::Wwiv: return RunWwiv(d, callerSocket, environment, log);
        case HostKind::Enigma: return RunEnigma(d, callerSocket, environment, log);
    }
    return 123;
}

}  // namespace

std::string HostDropPath(const HostDoor& d) {
    const bool doorSys = d.drop == HostDrop::DoorSys;
    switch (d.kind) {
        case HostKind::SynchronetStdio:
        case HostKind::SynchronetSocket:
            return SynchronetPaths(d).node + (doorSys ? "DOOR.SYS" : "DOOR32.SYS");
        case HostKind::Wwiv: return WwivTemp(d) + (doorSys ? "/door.sys" : "/door32.sys");
        case HostKind::Enigma: return EnigmaDropDir(d) + (doorSys ? "/DOOR.SYS" : "/door32.sys");
    }
    return "";
}

std::string HostDropBytes(const HostDoor& d, int handle) {
    const bool doorSys = d.drop == HostDrop::DoorSys;
    switch (d.kind) {
        case HostKind::SynchronetStdio:
        case HostKind::SynchronetSocket:
            return doorSys ? SynchronetDoorSys(d) : SynchronetDoor32(d, handle);
        case HostKind::Wwiv: return doorSys ? WwivDoorSys(d) : WwivDoor32(d, handle);
        case HostKind::Enigma: return doorSys ? EnigmaDoorSys(d) : EnigmaDoor32(d);
    }
    return "";
}

DoorRun HostRun(const HostDoor& door) {
    DoorRun run;
    run.line = CallerLine::Host;
    run.workDir = door.bbsDir;
    run.callerTerminal = VtScreen::PcDriver();
    run.host = [door](int callerSocket, const std::vector<std::string>& environment) {
        return RunHost(door, callerSocket, environment);
    };
    return run;
}

std::vector<std::string> HostLog(const HostDoor& door) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(door.logPath));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool HostLogged(const HostDoor& door, const std::string& event) {
    for (const std::string& line : HostLog(door))
        if (line.compare(0, event.size(), event) == 0) return true;
    return false;
}

}  // namespace e2e
