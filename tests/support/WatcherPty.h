// Runs brimwatch the way a sysop does: in a terminal of its own (a
// pseudo-terminal whose far end the test holds, read through libvterm),
// from the door directory, optionally as another user. Waits poll the
// terminal against a deadline, pumping the door's terminals too, so a door
// never stalls on a screen nobody reads.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/PtyDoor.h"
#include "support/VtScreen.h"

namespace e2e {

struct WatchRun {
    std::string workDir;            // the door directory
    std::vector<std::string> args;  // brimwatch's arguments ("3", "--follow", ...)
    std::map<std::string, std::string> env;
    int rows = 25, columns = 80;
    uid_t uid = static_cast<uid_t>(-1);  // another user (only as root)
    // xterm as libvterm ships, UTF-8, as a sysop's terminal over SSH.
    VtScreen::Setup screen = VtScreen::Xterm();
    // As a service starts it (env -i TERM=xterm, then `env`): no locale,
    // nothing of the test's own environment.
    bool bareEnvironment = false;
};

class WatcherPty {
public:
    // `door` (may be null) is pumped by every wait.
    WatcherPty(const WatchRun& run, PtyDoor* door);
    ~WatcherPty();  // a watcher still running is killed
    WatcherPty(const WatcherPty&) = delete;
    WatcherPty& operator=(const WatcherPty&) = delete;

    void Type(const std::string& bytes);
    // Reads what the watcher's terminal has within ms (and the door's).
    void Pump(int ms);
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
    bool WaitForText(const std::string& text, int timeoutMs = 10000);

    VtScreen& Screen() { return *screen_; }
    const std::string& Bytes() const { return received_; }
    bool Running();
    bool WaitForExit(int timeoutMs = 10000);
    int ExitCode() const { return exitCode_; }
    void Signal(int sig);
    pid_t Pid() const { return pid_; }
    std::string Dump() const;

private:
    void Reap();
    PtyDoor* door_;
    int master_ = -1;
    std::unique_ptr<VtScreen> screen_;
    std::string received_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// Rows `first` to `last` of two screens hold the same characters and the
// same colours, cell for cell; the first difference otherwise.
::testing::AssertionResult SameCells(const VtScreen& a, const VtScreen& b, int first, int last);

}  // namespace e2e
