#include "support/ProcessState.h"

#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

bool BlockedInFlock(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string proc = "/proc/" + std::to_string(pid);
    for (;;) {
        // Under an emulator (qemu-user) the call numbers are the host's, so
        // the kernel's wait name is asked first.
        std::ifstream wchan(proc + "/wchan");
        std::string where;
        if (wchan >> where && where.find("lock") != std::string::npos) return true;
        std::ifstream syscall(proc + "/syscall");
        long current = -1;
        if (syscall >> current && current == SYS_flock) return true;
        if (!syscall.is_open() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testsupport
