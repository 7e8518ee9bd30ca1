// FOSSIL mode ("/FD"): the connection the BBS hands the door on standard
// input and output, a terminal, a pipe or a socket. This is how Linux BBSes
// run native doors; the descriptors are the door's, never opened or closed
// here.
#pragma once
#include <termios.h>

#include "line/serialcommon.h"
#include "os/deviceidentity.h"

class FossilSerial : public StreamLine {
public:
    static constexpr int16_t DriverPresent = 0x1954;
    static constexpr int16_t NotPresent = 0;

    // `looks`, when given, is what the descriptors were at start (they are
    // never closed or replaced meanwhile), so they are not asked again.
    explicit FossilSerial(int inFd = 0, int outFd = 1, const DescriptorLooks* looks = nullptr)
        : inFd_(inFd), outFd_(outFd), looks_(looks) {}
    ~FossilSerial() override;
    FossilSerial(const FossilSerial&) = delete;
    FossilSerial& operator=(const FossilSerial&) = delete;

    // irqOrStatus receives DriverPresent when both descriptors are open and
    // usable, NotPresent (line left closed) otherwise. Port 0 leaves the line
    // closed and irqOrStatus alone.
    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                 int32_t speed, int16_t handshake, int16_t useFossil) override;
    void ComClose() override;

private:
    // A terminal on one of the descriptors, set up for the door and given
    // back as it was.
    struct TerminalHold {
        int fd = -1;
        termios saved{};
        int savedFlags = 0;
        bool held = false;
    };
    // False when a terminal there cannot be set up.
    bool Hold(TerminalHold& hold, int fd, int16_t charBits, int16_t parity, int32_t speed,
              int16_t handshake);
    static void Release(TerminalHold& hold);

    int inFd_;
    int outFd_;
    const DescriptorLooks* looks_;
    TerminalHold inTerm_, outTerm_;
};
