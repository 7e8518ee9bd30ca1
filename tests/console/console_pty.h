// A pseudo-terminal with the sysop terminal opened on its slave side, for the
// key and mirror tests. TERM=xterm; the locale is chosen by the test.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/cursesterminal.h"

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

class ScopedLocale {
public:
    explicit ScopedLocale(const char* ctype) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, ctype);
    }
    ~ScopedLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }

private:
    std::string old_;
};

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty failed";
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void Type(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the terminal side has written so far. A marker written
    // straight to the slave after the drawing tells when all of it is in.
    std::string Drain() const {
        static const std::string marker = "\x1b]0;drained\x07";
        EXPECT_EQ(write(slave, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
        std::string out;
        char buf[4096];
        while (out.find(marker) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                ADD_FAILURE() << "terminal output stopped without the marker";
                break;
            }
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        auto at = out.find(marker);
        if (at != std::string::npos) out.erase(at, marker.size());
        return out;
    }
};

// Waits (bounded) until the descriptor has input, as the door's waiter does.
inline bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
}

class SysopTerminalTest : public ::testing::Test {
protected:
    explicit SysopTerminalTest(const char* locale = "C.UTF-8") : locale_(locale) {}
    void SetUp() override {
        term = OpenSysopTerminal(pty.slave, pty.slave, &why);
        ASSERT_TRUE(term) << why;
    }
    void TearDown() override { term.reset(); }

    ScopedEnv termType_{"TERM", "xterm"};
    ScopedEnv lines_{"LINES", nullptr};
    ScopedEnv columns_{"COLUMNS", nullptr};
    ScopedLocale locale_;
    Pty pty;
    std::string why;
    std::unique_ptr<CursesTerminal> term;
};
