#include "line/serialcommon.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <utility>

#include "os/stopsignal.h"

namespace {

// Poll slice while a send waits for the line to take more.
constexpr int SendSliceMs = 100;
// Pause when the line claims to be writable yet takes nothing.
constexpr int NoProgressPauseMs = 10;
// Sleep between two looks at what the far side has not taken yet.
constexpr int DrainSliceMs = 10;

bool WouldWait(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ENOBUFS; }

speed_t SpeedCode(int32_t speed) {
    switch (speed) {
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return 0;
    }
}

}  // namespace

StreamLine::~StreamLine() { ReleaseHangupSignal(); }

StreamLine::Kind StreamLine::KindOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Kind::Other;
    if (S_ISSOCK(st.st_mode)) return Kind::Socket;
    // Only a character device can be a terminal.
    if (S_ISCHR(st.st_mode) && ::isatty(fd)) return Kind::Terminal;
    return Kind::Other;
}

void StreamLine::Attach(int in, int out, std::optional<Kind> inKind, std::optional<Kind> outKind) {
    // A reader that went away must show up as EPIPE, not end the door.
    static const bool ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;

    lookedEmpty_ = false;
    known_ = {};
    if (in != in_ || out != out_) {
        hungUp_ = false;
        gaveUpForStop_ = false;
        buffer_.clear();
        head_ = 0;
        gathered_.clear();
        encoder_.Reset();
        utf8_.Reset();
        // What the descriptors are does not change while they are held,
        // however often the line is reset.
        inKind_ = inKind ? *inKind : KindOf(in);
        outKind_ = outKind ? *outKind : in == out ? inKind_ : KindOf(out);
        controlling_ = -1;
    }
    in_ = in;
    out_ = out;
    int flags = ::fcntl(out, F_GETFL);
    outNonblocking_ = flags >= 0 && (flags & O_NONBLOCK);
    open_ = true;
}

void StreamLine::Detach() {
    HandBack();
    SendGathered();
    if (CloseWaitMs() > 0) AwaitTaken(CloseWaitMs());
    open_ = false;
}

void StreamLine::HandBack() {
    if (!open_) return;
    std::string pc;
    encoder_.Finish(pc);
    Gather(pc);
}

int StreamLine::Unsent() const {
    int queued = 0;
    switch (outKind_) {
        case Kind::Socket:
            if (::ioctl(out_, SIOCOUTQ, &queued) != 0) return 0;
            break;
        case Kind::Terminal:
            if (::ioctl(out_, TIOCOUTQ, &queued) != 0) return 0;
            break;
        case Kind::Other: {
            // Linux counts a pipe's unread bytes on its write end too.
            struct stat st;
            if (::fstat(out_, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
            if (::ioctl(out_, FIONREAD, &queued) != 0) return 0;
            break;
        }
    }
    return std::max(queued, 0);
}

bool StreamLine::AwaitTaken(int maxMs) {
    if (!open_) return true;
    ComFlush();
    for (int waited = 0;; waited += DrainSliceMs) {
        if (Unsent() == 0) return true;
        if (hungUp_ || stopsignal::Requested() || waited >= maxMs) return false;
        // Nothing is asked but what ends the wait early: a hang-up (which
        // poll reports unasked) or, for a socket, the peer's close.
        pollfd p{out_, static_cast<short>(outKind_ == Kind::Socket ? POLLRDHUP : 0), 0};
        const int r = stopsignal::Poll(&p, 1, std::min(DrainSliceMs, maxMs - waited));
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) {
            hungUp_ = true;
            return false;
        }
    }
}

void StreamLine::CharsetChanged() {
    utf8_.Reset();
    encoder_.SendBrightColours(Charset() == LineCharset::Utf8);
}

termios StreamLine::DoorTermios(const termios& saved, int16_t charBits, int16_t parity,
                                int32_t speed, int16_t handshake) {
    termios t = saved;
    // Raw bytes both ways, as cfmakeraw() gives, but the character format
    // and speed are the BBS's unless asked for.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD;
    switch (charBits) {
        case 5: t.c_cflag = (t.c_cflag & ~CSIZE) | CS5; break;
        case 6: t.c_cflag = (t.c_cflag & ~CSIZE) | CS6; break;
        case 7: t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; break;
        case 8: t.c_cflag = (t.c_cflag & ~CSIZE) | CS8; break;
        default: break;
    }
    switch (parity) {
        case 'N': case 'n': t.c_cflag &= ~(PARENB | PARODD); break;
        case 'E': case 'e': t.c_cflag = (t.c_cflag | PARENB) & ~PARODD; break;
        case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
        default: break;
    }
    if (speed_t code = SpeedCode(speed)) {
        ::cfsetispeed(&t, code);
        ::cfsetospeed(&t, code);
    }
    if (handshake & 1) t.c_iflag |= IXON | IXOFF;
    if (handshake & 2)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void StreamLine::HoldHangupSignal(int fd) {
    // tcgetpgrp succeeds only on our controlling terminal (and, unlike
    // tcgetsid, works under qemu-user too); on anything but a terminal it
    // fails by itself.
    if (holdingHup_) return;
    if (controlling_ < 0) controlling_ = ::tcgetpgrp(fd) >= 0 ? 1 : 0;
    if (controlling_ == 0) return;
    // A handler of the program's own already turns the hang-up into an end.
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGHUP, &ignore, &savedHup_) == 0) holdingHup_ = true;
}

void StreamLine::ReleaseHangupSignal() {
    if (!holdingHup_) return;
    ::sigaction(SIGHUP, &savedHup_, nullptr);
    holdingHup_ = false;
}

int StreamLine::WaitEvents() const { return inKind_ == Kind::Socket ? POLLIN | POLLRDHUP : POLLIN; }

void StreamLine::WaitEnded(int inEvents, int outEvents) {
    if (!open_) return;
    known_ = {true, inEvents, outEvents};
}

size_t StreamLine::Fill(bool hangupFirst) {
    lookedEmpty_ = false;
    const Known known = std::exchange(known_, Known{});
    if (hungUp_) return 0;
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    constexpr int Gone = POLLHUP | POLLERR | POLLNVAL;
    if (known.valid && (known.out & Gone)) hungUp_ = true;
    char chunk[ReadChunk];
    ssize_t n;
    if (inKind_ == Kind::Socket) {
        if (known.valid && (known.in & (Gone | POLLRDHUP)) && (hangupFirst || !(known.in & POLLIN)))
            hungUp_ = true;
        if (hungUp_ || (known.valid && !(known.in & POLLIN))) return 0;
        n = ::recv(in_, chunk, sizeof chunk, MSG_DONTWAIT);
    } else {
        // Readable first, so a descriptor that blocks (a pipe the BBS gave
        // us) never makes this wait: the wait just asked, or a poll asks.
        int revents = known.in;
        if (!known.valid) {
            // A hang-up check asks of the sending descriptor in the same poll.
            pollfd p[2] = {{in_, POLLIN, 0}, {out_, 0, 0}};
            const int count = hangupFirst && out_ != in_ ? 2 : 1;
            int r = ::poll(p, static_cast<nfds_t>(count), 0);
            if (r <= 0) return 0;
            if (count == 2 && (p[1].revents & Gone)) hungUp_ = true;
            revents = p[0].revents;
        }
        const bool gone = revents & Gone;
        if (gone && (hangupFirst || !(revents & POLLIN))) hungUp_ = true;
        if (hungUp_ || !(revents & POLLIN)) return 0;
        n = ::read(in_, chunk, sizeof chunk);
    }
    if (n > 0) {
        std::string bytes;
        FromWire(std::string_view(chunk, static_cast<size_t>(n)), bytes);
        if (Charset() == LineCharset::Utf8)
            utf8_.Decode(bytes, buffer_);
        else
            buffer_.append(bytes);
        // Less than a chunk: the descriptor had no more, as a poll now
        // would most likely say; the next wait looks again.
        if (static_cast<size_t>(n) < sizeof chunk) known_ = {true, 0, 0};
        return static_cast<size_t>(n);
    }
    // End of file or a dead descriptor (EIO on a hung-up terminal,
    // ECONNRESET on a socket) is the caller gone.
    if (n == 0 || !WouldWait(errno)) hungUp_ = true;
    return 0;
}

void StreamLine::ProbeHangup() {
    if (hungUp_) return;
    if (known_.valid) {
        // The wait's poll asked the same; the read ahead that follows uses
        // it too.
        if ((known_.in | known_.out) & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) hungUp_ = true;
        return;
    }
    pollfd p[2] = {{in_, static_cast<short>(inKind_ == Kind::Socket ? POLLRDHUP : 0), 0},
                   {out_, 0, 0}};
    int count = out_ == in_ ? 1 : 2;
    if (::poll(p, count, 0) <= 0) return;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) hungUp_ = true;
}

bool StreamLine::ComCarrierLost() {
    if (!open_) return false;
    if (OnePollAsks()) {
        // The input loop reads right after this check: what the poll found
        // is read ahead now, and an empty answer is kept for that read.
        Fill(true);
        lookedEmpty_ = head_ == buffer_.size() && !hungUp_;
    } else {
        ProbeHangup();
    }
    return hungUp_ || CarrierDetectLow();
}

int StreamLine::ComReadChar() {
    if (!open_) return 0;
    const bool asked = std::exchange(lookedEmpty_, false);
    if (head_ == buffer_.size() && !asked) Fill();
    if (head_ == buffer_.size()) return 0;
    return static_cast<unsigned char>(buffer_[head_++]);
}

void StreamLine::ComPurgeInput() {
    buffer_.clear();
    head_ = 0;
    lookedEmpty_ = false;
    known_ = {};
    if (!open_) return;
    if (inKind_ == Kind::Terminal) {
        ::tcflush(in_, TCIFLUSH);
        return;
    }
    // A pipe or socket has no flush: drop what has arrived by now, with a
    // bound so a flooding sender cannot keep us here.
    for (int i = 0; i < 256 && Fill() > 0; ++i) {
        buffer_.clear();
        head_ = 0;
    }
    buffer_.clear();
    head_ = 0;
}

bool StreamLine::ComCharWaiting() {
    if (!open_) return false;
    if (ComCarrierLost()) {
        SignalLoss();
        return false;
    }
    if (head_ < buffer_.size()) return true;
    // A terminal that is the whole line was read ahead by that check's poll.
    if (!std::exchange(lookedEmpty_, false)) Fill();
    if (head_ < buffer_.size()) return true;
    if (hungUp_) SignalLoss();
    return false;
}

long StreamLine::WriteSome(const char* data, size_t size) {
    ssize_t n;
    if (outKind_ == Kind::Socket) {
        n = ::send(out_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        if (!outNonblocking_) {
            // A blocking pipe takes up to PIPE_BUF bytes without waiting once
            // it reports room.
            pollfd p{out_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) return 0;
            if (!(p.revents & POLLOUT)) return p.revents & (POLLERR | POLLHUP | POLLNVAL) ? -1 : 0;
            size = std::min<size_t>(size, PIPE_BUF);
        }
        n = ::write(out_, data, size);
    }
    if (n >= 0) return n;
    return WouldWait(errno) ? 0 : -1;
}

void StreamLine::ComSendText(std::string_view door) {
    if (!open_ || door.empty()) return;
    // The stages keep state between pieces, so a piece is encoded when it
    // comes, gathered or not: the bytes are the same either way.
    std::string pc;
    encoder_.Encode(door, pc);
    Gather(pc);
    SendHeld();
}

void StreamLine::ComSendAsIs(std::string_view text) {
    if (!open_ || text.empty()) return;
    std::string pc;
    encoder_.EncodeAsIs(text, pc);
    Gather(pc);
    SendHeld();
}

void StreamLine::SendHeld() {
    // More than a screen's worth held for the wait goes now: the caller
    // sees a long output as it is made, and nothing grows without bound.
    constexpr size_t HeldForWaitLimit = 8192;
    if (HeldForStep()) return;
    // A line known lost is not held for: the send tells the door at once.
    if (HeldForWait() && gathered_.size() < HeldForWaitLimit && !hungUp_) return;
    SendGathered();
}

void StreamLine::Gather(std::string_view pc) {
    if (pc.empty()) return;
    std::string utf8, blanked, wire;
    std::string_view text = pc;
    if (Charset() == LineCharset::Utf8) {
        // Its form of 255 is C2 A0: UTF-8 never has the byte 255.
        utf8_.Encode(pc, utf8);
        text = utf8;
    } else if (FfAsBlank() && pc.find('\xFF') != std::string_view::npos) {
        blanked.assign(pc);
        std::replace(blanked.begin(), blanked.end(), '\xFF', ' ');
        text = blanked;
    }
    ToWire(text, wire);
    gathered_ += wire;
}

void StreamLine::SendWire(std::string_view wire) {
    // After what the door has gathered, so the far end sees the order sent.
    SendGathered();
    if (open_) SendEncoded(wire);
}

void StreamLine::ComFlush() {
    WaitBegins();
    if (open_) {
        std::string pc;
        encoder_.Settle(pc);
        Gather(pc);
    }
    SendGathered();
}

void StreamLine::SendGathered() {
    if (gathered_.empty()) return;
    std::string text;
    text.swap(gathered_);
    if (open_) SendEncoded(text);
}

void StreamLine::SendEncoded(std::string_view text) {
    if (text.empty()) return;
    // The door is ending and the far end takes nothing: more waiting would
    // only delay the end.
    if (gaveUpForStop_ && stopsignal::Requested()) return;
    // A terminal or pipe whose far end is gone fails the write itself (EIO,
    // EPIPE), so it is not asked first: that poll cost as much as the write.
    // A socket's orderly close does not fail a send, so a socket is asked.
    if (outKind_ == Kind::Socket) ProbeHangup();
    if (hungUp_ || CarrierDetectLow()) {
        SignalLoss();
        return;
    }
    size_t done = 0;
    int stalledMs = 0;
    bool readyButRefused = false;
    while (done < text.size()) {
        long n = WriteSome(text.data() + done, text.size() - done);
        if (n < 0) {
            hungUp_ = true;
            SignalLoss();
            return;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
            stalledMs = 0;
            readyButRefused = false;
            if (CarrierDetectLow()) {
                SignalLoss();
                return;
            }
            continue;
        }
        // The line takes nothing now (flow control, a full buffer): wait for
        // room, watching the carrier, for a bounded time.
        if (ComCarrierLost()) {
            SignalLoss();
            return;
        }
        if (stopsignal::Requested()) {
            gaveUpForStop_ = true;
            return;
        }
        if (stalledMs >= SendStallMs) {
            hungUp_ = true;
            SignalLoss();
            return;
        }
        if (readyButRefused) {
            ::poll(nullptr, 0, NoProgressPauseMs);
            stalledMs += NoProgressPauseMs;
        }
        pollfd p{out_, POLLOUT, 0};
        int r = stopsignal::Poll(&p, 1, SendSliceMs);
        if (r == 0) {
            stalledMs += SendSliceMs;
            readyButRefused = false;
        } else if (r > 0) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                hungUp_ = true;
                SignalLoss();
                return;
            }
            readyButRefused = true;
        }
    }
}
