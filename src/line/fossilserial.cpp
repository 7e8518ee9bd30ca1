#include "line/fossilserial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>



namespace {

bool Usable(int fd, bool forReading) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    int mode = flags & O_ACCMODE;
    return forReading ? mode != O_WRONLY : mode != O_RDONLY;
}

// A terminal device's status: as the start found it where that was one.
bool Status(int fd, const DescriptorLooks* looks, struct stat& st) {
    const DescriptorLooks::Look* look = looks ? looks->Find(fd) : nullptr;
    if (look && S_ISCHR(look->st.st_mode)) {
        st = look->st;
        return true;
    }
    return ::fstat(fd, &st) == 0;
}

bool SameTerminal(int a, int b, const DescriptorLooks* looks) {
    struct stat sa, sb;
    return Status(a, looks, sa) && Status(b, looks, sb) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

FossilSerial::~FossilSerial() { ComClose(); }

bool FossilSerial::Hold(TerminalHold& hold, int fd, int16_t charBits, int16_t parity,
                        int32_t speed, int16_t handshake) {
    hold = TerminalHold{};
    // Its settings are the test of a terminal: anything else is used as it is.
    if (::tcgetattr(fd, &hold.saved) != 0) return true;
    termios t = DoorTermios(hold.saved, charBits, parity, speed, handshake);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    hold.fd = fd;
    hold.held = true;
    // Non-blocking, so a send held off by flow control can never hang the
    // door. The flags are shared with the BBS's descriptor, so they go back
    // on close, like the terminal settings.
    hold.savedFlags = ::fcntl(fd, F_GETFL);
    if (hold.savedFlags >= 0) ::fcntl(fd, F_SETFL, hold.savedFlags | O_NONBLOCK);
    return true;
}

void FossilSerial::Release(TerminalHold& hold) {
    if (!hold.held) return;
    ::tcsetattr(hold.fd, TCSANOW, &hold.saved);
    if (hold.savedFlags >= 0) ::fcntl(hold.fd, F_SETFL, hold.savedFlags);
    hold.held = false;
}

void FossilSerial::ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                           int32_t speed, int16_t handshake, int16_t /*useFossil*/) {
    ComClose();
    if (port <= 0) return;
    if (!Usable(inFd_, true) || !Usable(outFd_, false)) {
        irqOrStatus = NotPresent;
        return;
    }
    bool ready = Hold(inTerm_, inFd_, charBits, parity, speed, handshake);
    const bool oneTerminal = ready && inTerm_.held && SameTerminal(inFd_, outFd_, looks_);
    if (ready && !oneTerminal) ready = Hold(outTerm_, outFd_, charBits, parity, speed, handshake);
    if (!ready) {
        // A terminal that refuses raw mode would garble the session.
        Release(outTerm_);
        Release(inTerm_);
        irqOrStatus = NotPresent;
        return;
    }
    // A descriptor held as a terminal is one; the others are asked.
    std::optional<Kind> inKind, outKind;
    if (inTerm_.held) inKind = Kind::Terminal;
    if (oneTerminal || outTerm_.held) outKind = Kind::Terminal;
    Attach(inFd_, outFd_, inKind, outKind);
    HoldHangupSignal(inFd_);
    irqOrStatus = DriverPresent;
}

void FossilSerial::ComClose() {
    if (!IsOpen()) return;
    Detach();
    Release(outTerm_);
    Release(inTerm_);
    ReleaseHangupSignal();
}
