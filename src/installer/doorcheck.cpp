#include "installer/doorcheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace installer {

std::string DoorProgramBeside(const std::string& self) {
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/brimval";
}

void ShowCheck() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string door =
        DoorProgramBeside(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string());
    if (::access(door.c_str(), X_OK) != 0) {
        std::printf("%s is not there, so the door directory was not checked: run "
                    "brimval --check brimval.cfg here\n",
                    door.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf("Checking the door directory: brimval --check brimval.cfg\n");
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        std::printf("brimval --check could not be started: %s\n", std::strerror(errno));
        std::fflush(stdout);
        return;
    }
    if (child == 0) {
        const char* argv[] = {door.c_str(), "--check", "brimval.cfg", nullptr};
        ::execv(door.c_str(), const_cast<char* const*>(argv));
        std::printf("%s could not be started: %s\n", door.c_str(), std::strerror(errno));
        std::fflush(stdout);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace installer
