#include "support/NoWrite.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

namespace {

// Whether the test process can still write: a new entry in a directory, or
// an open for writing of a file.
bool StillWritable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        const std::string probe = path + "/.nowrite-probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

bool NoWrite::SetImmutable(bool on) const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

NoWrite::NoWrite(const std::string& path) : path_(path) {
    if (::geteuid() == 0) {
        immutable_ = SetImmutable(true);
    } else {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), st.st_mode & 07555) == 0) {
            mode_ = st.st_mode & 07777;
            chmodded_ = true;
        }
    }
    locked_ = (immutable_ || chmodded_) && !StillWritable(path);
}

NoWrite::~NoWrite() {
    if (immutable_) SetImmutable(false);
    if (chmodded_) ::chmod(path_.c_str(), mode_);
}

}  // namespace e2e
