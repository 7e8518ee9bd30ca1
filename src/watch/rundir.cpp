/*
 * Decides where the nodes' control sockets live, vets that directory, and finds and opens the
 * sockets in it. Callers take the directory name from the setting or the default, pass it through
 * CheckRunDirectory, and then build, list or connect to socket paths inside it. Failures come back
 * as a reason string, an empty result or errno, and nothing here keeps state between calls.
 */
#include "watch/rundir.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace watch {

// A variable that is set but empty counts as unset.
std::string RunDirectoryFromEnvironment() {
    const char* named = std::getenv("RERUDIRAR_RUNDIR");
    return named && *named ? named : DefaultRunDirectory;
}

namespace {

// The directory as messages name it: with the setting, when one gave it.
std::string Named(const std::string& dir) {
    // The setting is mentioned only when its text equals the directory, so a name given some other
    // way is not blamed on the environment.
    const char* named = std::getenv("RERUDIRAR_RUNDIR");
    return "run directory " + dir + (named && dir == named ? " (RERUDIRAR_RUNDIR)" : "");
}

}  // namespace

bool CheckRunDirectory(const std::string& dir, bool create, std::string& why, bool anyOwner) {
    struct stat st;
    // lstat, not stat: a symbolic link must be seen as itself, or the link test below could never
    // match.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) {
            why = Named(dir) + ": " + std::strerror(errno);
            return false;
        }
        // EEXIST is no failure, since another process may have made the directory since the lstat.
        // The second lstat fetches what is there now, and it passes through the same checks as an
        // old directory.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            why = Named(dir) + " cannot be made: " + std::strerror(errno);
            return false;
        }
        if (::lstat(dir.c_str(), &st) != 0) {
            why = Named(dir) + ": " + std::strerror(errno);
            return false;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        why = Named(dir) + " is a symbolic link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = Named(dir) + " is not a directory";
        return false;
    }
    if (!anyOwner && st.st_uid != ::geteuid()) {
        why = Named(dir) + " belongs to uid " + std::to_string(st.st_uid) +
              ", not to the door's uid " + std::to_string(::geteuid());
        return false;
    }
    // Any group or other bit refuses the directory. Mode 0750 leaves 050 after the mask, and the
    // message spells it digit by digit as 750.
    if ((st.st_mode & 077) != 0) {
        why = Named(dir) + " is open to other users (mode " +
              std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
              std::to_string(st.st_mode & 7) + "; it must be 700)";
        return false;
    }
    return true;
}

std::string SocketPath(const std::string& dir, int node, std::string& why) {
    std::string path = dir + "/node" + std::to_string(node) + ".sock";
    // The comparison is >= because the terminating null needs a byte too: of 108 bytes, 107 can
    // hold the path. "run" and node 3 give "run/node3.sock", 14 bytes.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        why = "socket path " + path + " is longer than a Unix socket address holds (" +
              std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes)";
        return "";
    }
    return path;
}

std::vector<int> NodesIn(const std::string& dir) {
    std::vector<int> nodes;
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened looks the same as one without sockets.
    if (!d) return nodes;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Ten characters is "node", one digit and ".sock". In "node12.sock", 11 long, the digits
        // are the 2 characters from position 4.
        if (name.size() < 10 || name.compare(0, 4, "node") != 0 ||
            name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string digits = name.substr(4, name.size() - 9);
        // Refusing a leading zero leaves one spelling per number, so no node is listed twice, and
        // five digits at most keep atoi within an int.
        if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        nodes.push_back(std::atoi(digits.c_str()));
    }
    ::closedir(d);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and WatchServer::Start tells a dead socket from other trouble by
        // it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace watch
