#include "installer/doorcheck.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"

namespace installer {

namespace {

// Far more than the check says about a door directory.
constexpr size_t OutputLimit = 256 * 1024;

// The pieces of a line, `width` columns each (an empty line is one row).
std::vector<std::string> Rows(const std::string& line, int width) {
    std::vector<std::string> rows;
    const size_t w = static_cast<size_t>(width > 0 ? width : 80);
    for (size_t at = 0; at < line.size(); at += w) rows.push_back(line.substr(at, w));
    if (rows.empty()) rows.push_back("");
    return rows;
}

}  // namespace

std::string DoorProgramBeside(const std::string& self) {
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/brimval";
}

CheckResult RunDoorCheck() {
    CheckResult result;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string door =
        DoorProgramBeside(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string());
    if (::access(door.c_str(), X_OK) != 0) {
        result.lines.push_back(door + " is not there, so the door directory was not checked: run "
                               "brimval --check brimval.cfg here");
        return result;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.lines.push_back(std::string("brimval --check could not be started: ") +
                               std::strerror(errno));
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        result.lines.push_back(std::string("brimval --check could not be started: ") +
                               std::strerror(errno));
        return result;
    }
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        const char* argv[] = {door.c_str(), "--check", "brimval.cfg", nullptr};
        ::execv(door.c_str(), const_cast<char* const*>(argv));
        const std::string why = door + " could not be started: " + std::strerror(errno) + "\n";
        (void)!::write(STDOUT_FILENO, why.data(), why.size());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() < OutputLimit) text.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.lines = files::SplitLines(text);
    if (result.lines.empty()) result.lines.push_back("brimval --check said nothing");
    return result;
}

std::vector<std::string> FitLines(const std::vector<std::string>& lines, int rows, int width) {
    std::vector<std::string> fitted;
    if (rows <= 0 || lines.empty()) return fitted;
    size_t needed = 0;
    for (const std::string& line : lines) needed += Rows(line, width).size();
    if (needed <= static_cast<size_t>(rows)) {
        for (const std::string& line : lines)
            for (const std::string& row : Rows(line, width)) fitted.push_back(row);
        return fitted;
    }
    // The verdict and the line that says what was left out keep their rows.
    const std::vector<std::string> last = Rows(lines.back(), width);
    const int room = rows - static_cast<int>(last.size()) - 1;
    size_t shown = 0;
    for (; shown + 1 < lines.size(); ++shown) {
        const std::vector<std::string> piece = Rows(lines[shown], width);
        if (static_cast<int>(fitted.size() + piece.size()) > room) break;
        fitted.insert(fitted.end(), piece.begin(), piece.end());
    }
    const size_t left = lines.size() - 1 - shown;
    const std::string more = std::to_string(left) + (left == 1 ? " more line" : " more lines") +
                             ": run brimval --check brimval.cfg to read them all";
    if (rows - static_cast<int>(fitted.size()) > static_cast<int>(last.size()))
        fitted.push_back(Rows(more, width).front());
    for (const std::string& row : last)
        if (static_cast<int>(fitted.size()) < rows) fitted.push_back(row);
    return fitted;
}

}  // namespace installer
