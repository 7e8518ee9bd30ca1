#include "line/directserial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/doorfault.h"
#include "os/stopsignal.h"

namespace {

// Pseudo-terminal slaves (Unix98 and the old BSD ones) have no modem lines;
// their carrier is the other end staying open.
bool IsPseudoTerminal(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    unsigned m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

}  // namespace

DirectSerial::~DirectSerial() {
    ComClose();
    if (fd_ >= 0 && !inherited_) ::close(fd_);
}

std::string DirectSerial::DeviceFor(int port) {
    std::string name = "RERUDIRAR_COM" + std::to_string(port);
    if (const char* v = std::getenv(name.c_str()); v && *v) return v;
    return "/dev/ttyS" + std::to_string(port - 1);
}

void DirectSerial::ComOpen(int16_t port, int16_t& /*irqOrStatus*/, int16_t charBits,
                           int16_t parity, int32_t speed, int16_t handshake,
                           int16_t /*useFossil*/) {
    ComClose();
    if (port <= 0) return;

    const std::string device = inherited_ ? device_ : !named_.empty() ? named_ : DeviceFor(port);
    if (fd_ >= 0 && device != device_) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        // Non-blocking: neither the open nor any read or write may wait for
        // the modem.
        int fd;
        do {
            fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) RaiseErrno(errno, serialplace::Open, "open COM" + std::to_string(port) + " " + device);
        fd_ = fd;
        device_ = device;
    }

    // A hung-up terminal answers no terminal request: asked at every open.
    terminal_ = ::isatty(fd_);
    if (describedFd_ != fd_) {
        pseudo_ = IsPseudoTerminal(fd_);
        describedFd_ = fd_;
    }
    useDcd_ = false;
    if (terminal_) {
        if (::tcgetattr(fd_, &saved_) != 0) RaiseErrno(errno, serialplace::Configure, "settings of " + device_);
        termios t = DoorTermios(saved_, charBits, parity, speed, handshake);
        // Closing must never drop DTR and hang up the caller, and a dropped
        // carrier is read from the modem lines rather than arriving as SIGHUP.
        t.c_cflag &= ~HUPCL;
        t.c_cflag |= CLOCAL;
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) RaiseErrno(errno, serialplace::Configure, "set up " + device_);
        // The carrier detect line counts where the device has one and the
        // BBS did not tell the port to ignore the modem lines.
        int lines = 0;
        useDcd_ = !pseudo_ && !(saved_.c_cflag & CLOCAL) &&
                  ::ioctl(fd_, TIOCMGET, &lines) == 0;
    }
    Attach(fd_, fd_);
    HoldHangupSignal(fd_);
}

void DirectSerial::ComClose() {
    if (!IsOpen()) return;
    Detach();
    // Exactly as the BBS left it; TCSANOW because a drain could wait forever
    // on a line held off by flow control. When the door is being stopped,
    // output still queued is dropped, so the driver's drain on close cannot
    // keep it either.
    if (terminal_) {
        if (stopsignal::Requested()) ::tcflush(fd_, TCOFLUSH);
        ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    ReleaseHangupSignal();
}

bool DirectSerial::CarrierDetectLow() {
    if (!useDcd_) return false;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return false;
    return !(lines & TIOCM_CAR);
}
