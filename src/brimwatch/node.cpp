/*
 * Turns a node number into a connected socket that has already been greeted. OpenNode builds the
 * socket's path, connects and passes the Hello to SendAll, which later senders can use on the same
 * descriptor. From then on the caller owns that descriptor and has to close it.
 */
#include "brimwatch/node.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "watch/rundir.h"

namespace brimwatch {

bool RunDirectoryUsable(const std::string& dir, std::string& why) {
    return watch::CheckRunDirectory(dir, false, why, ::geteuid() == 0);
}

int OpenNode(const std::string& dir, int node, watch::Mode mode, std::string& why, bool* gone) {
    if (gone) *gone = false;
    const std::string path = watch::SocketPath(dir, node, why);
    if (path.empty()) return -1;
    const int fd = watch::ConnectTo(path);
    if (fd < 0) {
        // Saved at once, because building the messages below may change errno.
        const int error = errno;
        if (gone) *gone = error == ECONNREFUSED || error == ENOENT;
        if (error == ENOENT)
            why = "node " + std::to_string(node) + " is not running (no " + path + ")";
        else if (error == ECONNREFUSED)
            why = "node " + std::to_string(node) + " is not running (nothing answers on " + path + ")";
        else
            why = path + ": " + std::strerror(error);
        return -1;
    }
    if (!SendAll(fd, watch::EncodeHello({watch::Version, mode}))) {
        why = "node " + std::to_string(node) + " closed the connection";
        // A greeting that cannot be sent counts as the door ending, whatever the error was.
        if (gone) *gone = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket's buffer is full, so this sleeps until there is room instead of
                // spinning.
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace brimwatch
