// The caller's line on a socket the host handed over: a TCP connection
// (the host accepted the call and passes its descriptor, as DOOR32.SYS
// hosts do) or a Unix-domain socket from a host that has done the telnet
// work itself. On TCP the line speaks telnet (TelnetCodec) unless the host
// says the socket is clean already; a Unix-domain socket is passed through
// as it is. The descriptor is the host's: it is never closed here, keeps
// its blocking mode (every read and send here asks not to wait), and is
// marked close-on-exec so no program the door starts holds the call.
#pragma once
#include "line/serialcommon.h"
#include "line/telnetcodec.h"

class SocketLine : public StreamLine {
public:
    enum class Protocol { Auto, Clean };
    static constexpr int16_t DriverPresent = 0x1954;
    explicit SocketLine(int fd, Protocol protocol = Protocol::Auto) : fd_(fd), protocol_(protocol) {}
    ~SocketLine() override;
    SocketLine(const SocketLine&) = delete;
    SocketLine& operator=(const SocketLine&) = delete;

    // With useFossil 1 irqOrStatus receives DriverPresent, otherwise it is
    // left alone; port 0 leaves the line closed. Raises a
    // DoorFault when the descriptor is not a stream socket.
    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                 int32_t speed, int16_t handshake, int16_t useFossil) override;
    void ComClose() override;

    bool SpeaksTelnet() const { return telnet_; }
    int Descriptor() const { return fd_; }

protected:
    void FromWire(std::string_view wire, std::string& bytes) override;
    void ToWire(std::string_view bytes, std::string& wire) override;

private:
    int fd_;
    Protocol protocol_;
    bool telnet_ = false;
    TelnetCodec codec_;
};
