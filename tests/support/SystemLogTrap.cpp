#include "support/SystemLogTrap.h"

#include <dirent.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace e2e {

SystemLogTrap::SystemLogTrap() {
    char name[] = "/tmp/brimval-syslog-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    dir_ = name;
    ::chmod(dir_.c_str(), 0755);  // the door may run as another user
    ::mkdir((dir_ + "/dev").c_str(), 0755);
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_ + "/log";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind the trap's socket");
    ::chmod(path.c_str(), 0666);
}

SystemLogTrap::~SystemLogTrap() {
    if (socket_ >= 0) ::close(socket_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool SystemLogTrap::Permitted() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::function<void()> SystemLogTrap::InChild(const std::string& user) const {
    const std::string realDev = dir_ + "/dev", log = dir_ + "/log";
    uid_t uid = 0;
    gid_t gid = 0;
    if (!user.empty()) {
        const passwd* pw = ::getpwnam(user.c_str());
        if (!pw) throw std::runtime_error("no user " + user);
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    const bool switchUser = !user.empty();
    return [realDev, log, uid, gid, switchUser] {
        // The machine's /dev stays reachable under the trap's directory;
        // a fresh /dev links to each of its entries, and to the trap.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(125);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(125);
        if (::mount("/dev", realDev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) ::_exit(125);
        if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) ::_exit(125);
        if (DIR* d = ::opendir(realDev.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == ".." || name == "log") continue;
                if (::symlink((realDev + "/" + name).c_str(), ("/dev/" + name).c_str()) != 0) ::_exit(125);
            }
            ::closedir(d);
        }
        if (::symlink(log.c_str(), "/dev/log") != 0) ::_exit(125);
        if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(125);
    };
}

std::vector<std::string> SystemLogTrap::Messages(int waitMs) {
    pollfd p{socket_, POLLIN, 0};
    if (received_.empty()) ::poll(&p, 1, waitMs);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received_.emplace_back(buffer, static_cast<size_t>(n));
    }
    return received_;
}

}  // namespace e2e
