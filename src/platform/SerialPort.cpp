#include "platform/SerialPort.h"

void SerialPort::Forward() {
    if (active_ && active_->TakeCarrierSignal() && CarrierSignalEnabled()) RaiseCarrierSignal();
}

void SerialPort::ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                         int32_t speed, int16_t handshake, int16_t useFossil) {
    StreamLine* chosen = useFossil ? static_cast<StreamLine*>(&fossil_) : &direct_;
    if (active_ && active_ != chosen) active_->ComClose();
    active_ = chosen;
    active_->EnableCarrierSignal(true);
    active_->ComOpen(port, irqOrStatus, charBits, parity, speed, handshake, useFossil);
}

void SerialPort::ComClose() {
    if (active_) active_->ComClose();
}

bool SerialPort::ComCarrierLost() { return active_ && active_->ComCarrierLost(); }

int SerialPort::ComReadChar() { return active_ ? active_->ComReadChar() : 0; }

void SerialPort::ComPurgeInput() {
    if (active_) active_->ComPurgeInput();
}

bool SerialPort::ComCharWaiting() {
    if (!active_) return false;
    bool waiting = active_->ComCharWaiting();
    Forward();
    return waiting;
}

void SerialPort::ComSendText(std::string_view text) {
    if (!active_) return;
    active_->ComSendText(text);
    Forward();
}
