// The caller's line as the door sees it: ComOpen's FOSSIL flag picks the
// backend, direct (the serial device) or FOSSIL (standard input and output).
// main() wires one of these before the command line is known.
#pragma once
#include "platform/DirectSerial.h"
#include "platform/FossilSerial.h"

class SerialPort : public SerialLine, public BufferedInput {
public:
    explicit SerialPort(int fossilIn = 0, int fossilOut = 1) : fossil_(fossilIn, fossilOut) {}

    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                 int32_t speed, int16_t handshake, int16_t useFossil) override;
    void ComClose() override;
    bool ComCarrierLost() override;
    int ComReadChar() override;
    void ComPurgeInput() override;
    bool ComCharWaiting() override;
    void ComSendText(std::string_view text) override;
    bool IsOpen() const override { return active_ && active_->IsOpen(); }
    int WaitHandle() const override { return active_ ? active_->WaitHandle() : -1; }
    bool InputBuffered() const override { return active_ && active_->InputBuffered(); }

private:
    // The backend's signal becomes ours, where the door core takes it.
    void Forward();

    DirectSerial direct_;
    FossilSerial fossil_;
    StreamLine* active_ = nullptr;
};
