// A system log of the test's own: a datagram socket that a door started in
// a mount namespace of its own finds at /dev/log, so what it gives syslog(3)
// is read by the test and never reaches the machine's log.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace e2e {

class SystemLogTrap {
public:
    SystemLogTrap();
    ~SystemLogTrap();
    SystemLogTrap(const SystemLogTrap&) = delete;
    SystemLogTrap& operator=(const SystemLogTrap&) = delete;

    // Whether this machine lets a process make a mount namespace (root, or
    // a kernel that allows it); tests that need the trap skip otherwise.
    static bool Permitted();

    // For DoorRun::inChild: a mount namespace whose /dev shows the machine's
    // devices and the trap as "log"; then, when `user` is named, that user's
    // identity.
    std::function<void()> InChild(const std::string& user = "") const;

    // The messages received so far (waiting up to `waitMs` for the first).
    std::vector<std::string> Messages(int waitMs = 2000);

private:
    std::string dir_;
    int socket_ = -1;
    std::vector<std::string> received_;
};

}  // namespace e2e
