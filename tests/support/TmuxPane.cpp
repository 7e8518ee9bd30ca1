#include "support/TmuxPane.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace e2e {

bool ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

namespace {
std::atomic<int> sessions{0};
}

TmuxPane::TmuxPane(const std::string& command, int columns, int rows)
    : socket_("brimval-test-" + std::to_string(::getpid()) + "-" +
              std::to_string(sessions++)) {
    // No status line, so the pane is the whole window; the pane stays when
    // the command ends.
    Run({"new-session", "-d", "-s", "caller", "-x", std::to_string(columns), "-y",
         std::to_string(rows), command, ";", "set-option", "-g", "status", "off", ";",
         "set-option", "-g", "remain-on-exit", "on"});
    Capture();
}

TmuxPane::~TmuxPane() { Run({"kill-server"}); }

std::string TmuxPane::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"tmux", "-L", socket_, "-f", "/dev/null"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], 1);
        // A test run from inside tmux must not reach the user's own server;
        // the pane shows UTF-8 as a caller's terminal today does.
        ::unsetenv("TMUX");
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("TERM", "xterm", 1);
        ::execvp("tmux", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

void TmuxPane::Capture() {
    const std::string text = Run({"capture-pane", "-p", "-t", "caller", ";", "display-message",
                                  "-p", "-t", "caller", "#{cursor_x} #{cursor_y}"});
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    if (lines.empty()) return;
    std::stringstream cursor(lines.back());
    int x = -1, y = -1;
    cursor >> x >> y;
    cursor_ = {y + 1, x + 1};
    lines.pop_back();
    rows_ = lines;
}

std::vector<std::string> TmuxPane::Rows() const { return rows_; }

std::string TmuxPane::Row(int row) const {
    return row >= 1 && static_cast<size_t>(row) <= rows_.size() ? rows_[static_cast<size_t>(row - 1)]
                                                               : "";
}

std::pair<int, int> TmuxPane::Cursor() const { return cursor_; }

void TmuxPane::Type(const std::string& text) { Run({"send-keys", "-t", "caller", "-l", text}); }

void TmuxPane::Key(const std::string& name) { Run({"send-keys", "-t", "caller", name}); }

bool TmuxPane::WaitFor(const std::function<bool(const TmuxPane&)>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Capture();
        if (done(*this)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // tmux offers nothing to wait on; look again shortly.
        ::poll(nullptr, 0, 20);
    }
}

bool TmuxPane::WaitForText(const std::string& text, int timeoutMs) {
    return WaitFor(
        [&](const TmuxPane& p) {
            for (const std::string& r : p.rows_)
                if (r.find(text) != std::string::npos) return true;
            return false;
        },
        timeoutMs);
}

bool TmuxPane::CommandRunning() const {
    return Run({"display-message", "-p", "-t", "caller", "#{pane_dead}"}).rfind("0", 0) == 0;
}

std::string TmuxPane::Dump() const {
    std::ostringstream out;
    out << "--- tmux pane (cursor row " << cursor_.first << ", column " << cursor_.second
        << ") ---\n";
    for (const std::string& r : rows_) out << r << "\n";
    return out.str();
}

}  // namespace e2e
