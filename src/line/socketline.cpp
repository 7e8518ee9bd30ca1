#include "line/socketline.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "os/doorfault.h"

SocketLine::~SocketLine() { ComClose(); }

void SocketLine::ComOpen(int16_t port, int16_t& irqOrStatus, int16_t /*charBits*/,
                         int16_t /*parity*/, int32_t /*speed*/, int16_t /*handshake*/,
                         int16_t useFossil) {
    if (port <= 0 || IsOpen()) return;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (::getsockopt(fd_, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) {
        RaiseFault(err::DeviceUnavailable, serialplace::Open,
                   "descriptor " + std::to_string(fd_) + " is not a connected stream socket");
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const bool tcp = ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
                     (address.ss_family == AF_INET || address.ss_family == AF_INET6);
    // Not the standard streams: those are also the shell's, which gets its
    // own anyway.
    if (fd_ > 2) {
        int flags = ::fcntl(fd_, F_GETFD);
        if (flags >= 0) ::fcntl(fd_, F_SETFD, flags | FD_CLOEXEC);
    }
    Attach(fd_, fd_);
    telnet_ = tcp && protocol_ == Protocol::Auto;
    if (telnet_) SendWire(codec_.Start());
    // Standing in for the standard streams ("/FD"), it answers as their driver.
    if (useFossil == 1) irqOrStatus = DriverPresent;
}

void SocketLine::ComClose() {
    if (!IsOpen()) return;
    // The host goes on with the call: binary goes off again where it was
    // agreed (an open after a line reset asks for it anew).
    HandBack();
    if (telnet_) SendWire(codec_.Finish());
    Detach();
}

void SocketLine::FromWire(std::string_view wire, std::string& bytes) {
    if (!telnet_) {
        bytes.append(wire);
        return;
    }
    std::string replies;
    codec_.Decode(wire, bytes, replies);
    if (!replies.empty()) SendWire(replies);
}

void SocketLine::ToWire(std::string_view bytes, std::string& wire) {
    if (telnet_)
        codec_.Encode(bytes, wire);
    else
        wire.append(bytes);
}
