#include "os/stderrnotices.h"

#include <unistd.h>

#include <cerrno>

void StderrNotices::Say(const std::string& line) {
    switch (mode_) {
        case Mode::Immediate: Write(line); break;
        case Mode::HoldUntilRelease:
        case Mode::HoldUntilKnown: held_.push_back(line); break;
        case Mode::Off: break;
    }
}

void StderrNotices::Settle(bool callersLine) {
    if (callersLine) {
        mode_ = Mode::Off;
        held_.clear();
    } else if (mode_ == Mode::HoldUntilKnown) {
        mode_ = Mode::Immediate;
        Release();
    }
}

void StderrNotices::Release() {
    // Never known whether it was the caller's: nothing said there.
    if (mode_ == Mode::HoldUntilKnown) {
        held_.clear();
        mode_ = Mode::Off;
    }
    if (mode_ == Mode::HoldUntilRelease) mode_ = Mode::Immediate;
    for (const std::string& line : held_) Write(line);
    held_.clear();
}

void StderrNotices::Write(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to say it; the error log still has it
        done += static_cast<size_t>(n);
    }
}
