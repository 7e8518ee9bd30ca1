#include "support/ProcessState.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

bool BlockedInSyscall(pid_t pid, long number, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    for (;;) {
        // The first field is the number of the call the process is blocked
        // in ("running" while it runs).
        std::ifstream in(path);
        long current = -1;
        if (in >> current && current == number) return true;
        if (!in.is_open() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testsupport
