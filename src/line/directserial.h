// Direct mode: the door opens the serial device itself. ComPort n is
// /dev/ttyS<n-1> unless RERUDIRAR_COM<n> names another device (a USB adapter,
// or the pseudo-terminal of a virtual modem).
#pragma once
#include <termios.h>

#include <string>

#include "line/serialcommon.h"

class DirectSerial : public StreamLine {
public:
    DirectSerial() = default;
    // A serial device the host opened and handed over: used as it is and
    // never closed here.
    explicit DirectSerial(int inheritedFd)
        : fd_(inheritedFd), device_("descriptor " + std::to_string(inheritedFd)), inherited_(true) {}
    // The device a host names by its path, whatever the COM port.
    explicit DirectSerial(std::string device) : named_(std::move(device)) {}
    ~DirectSerial() override;
    DirectSerial(const DirectSerial&) = delete;
    DirectSerial& operator=(const DirectSerial&) = delete;

    // Opens the device once and keeps it across ComClose and ComOpen (a line
    // reset), so the line is never dropped between them. Raises a DoorFault
    // when the device cannot be opened or set up.
    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                 int32_t speed, int16_t handshake, int16_t useFossil) override;
    void ComClose() override;

    static std::string DeviceFor(int port);
    const std::string& Device() const { return device_; }

protected:
    bool CarrierDetectLow() override;

private:
    int fd_ = -1;
    std::string device_;
    bool inherited_ = false;
    std::string named_;  // a device the host names, over the COM port's
    int describedFd_ = -1;  // the descriptor pseudo_ describes
    bool terminal_ = false;
    bool pseudo_ = false;
    bool useDcd_ = false;
    termios saved_{};
};
