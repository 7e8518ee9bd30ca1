#include "support/WatcherPty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/Programs.h"

extern char** environ;

namespace e2e {

WatcherPty::WatcherPty(const WatchRun& run, PtyDoor* door) : door_(door) {
    screen_ = std::make_unique<VtScreen>(run.rows, run.columns, run.screen);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(run.rows);
    size.ws_col = static_cast<unsigned short>(run.columns);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The terminal answers what the program asks of it.
    screen_->OnReply([this](const std::string& reply) { Type(reply); });

    std::map<std::string, std::string> vars;
    for (char** e = run.bareEnvironment ? nullptr : environ; e && *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos || entry.rfind("RERUDIRAR_", 0) == 0 ||
            entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("FAKETIME", 0) == 0)
            continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["TERM"] = "xterm";
    if (!run.bareEnvironment) vars["LC_ALL"] = run.screen.utf8 ? "C.UTF-8" : "C";
    for (const auto& [name, value] : run.env) vars[name] = value;
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = ProgramArgv("brimwatch");
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string program = args.front();
    const std::string workDir = run.workDir;
    const uid_t uid = run.uid;

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
        if (slave > 2) ::close(slave);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        if (uid != static_cast<uid_t>(-1) && (::setgid(65534) != 0 || ::setuid(uid) != 0)) ::_exit(125);
        ::execvpe(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
}

WatcherPty::~WatcherPty() {
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

void WatcherPty::Type(const std::string& bytes) {
    size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

void WatcherPty::Pump(int ms) {
    if (door_) door_->Pump(0);
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            received_.append(buffer, static_cast<size_t>(n));
            screen_->Feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }
    if (door_) door_->Pump(0);
}

bool WatcherPty::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return done();
        Pump(20);
    }
}

bool WatcherPty::WaitForText(const std::string& text, int timeoutMs) {
    return WaitFor(
        [&] {
            for (int row = 1; row <= screen_->Rows(); ++row)
                if (screen_->RowText(row).find(text) != std::string::npos) return true;
            return false;
        },
        timeoutMs);
}

void WatcherPty::Reap() {
    if (pid_ <= 0 || exitCode_ >= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WatcherPty::Running() {
    Reap();
    return exitCode_ < 0;
}

bool WatcherPty::WaitForExit(int timeoutMs) {
    const bool ended = WaitFor([&] { return !Running(); }, timeoutMs);
    Pump(0);
    return ended;
}

void WatcherPty::Signal(int sig) {
    if (Running()) ::kill(pid_, sig);
}

std::string WatcherPty::Dump() const {
    std::string all = "--- watcher's screen ---\n";
    for (int row = 1; row <= screen_->Rows(); ++row) all += screen_->TrimmedRow(row) + "\n";
    return all;
}

namespace {
// A bright foreground as either terminal shows it: a bright colour, or bold
// where the terminal (a curses screen of eight colours) makes bright so.
int PcFore(const VtScreen& s, int row, int column) {
    return s.Fore(row, column) | (s.Bold(row, column) ? 8 : 0);
}
}  // namespace

::testing::AssertionResult SameCells(const VtScreen& a, const VtScreen& b, int first, int last) {
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (a.Char(row, column) != b.Char(row, column) || PcFore(a, row, column) != PcFore(b, row, column) ||
                a.Back(row, column) != b.Back(row, column)) {
                return ::testing::AssertionFailure()
                       << "row " << row << " column " << column << ": '" << a.Char(row, column) << "' "
                       << PcFore(a, row, column) << " on " << a.Back(row, column) << " against '"
                       << b.Char(row, column) << "' " << PcFore(b, row, column) << " on "
                       << b.Back(row, column) << "\n  " << a.TrimmedRow(row) << "\n  " << b.TrimmedRow(row);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
