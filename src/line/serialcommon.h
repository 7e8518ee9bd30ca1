// What both serial backends share: a byte stream read from one descriptor and
// written to another, with a receive buffer, hang-up detection and the
// waiting send. The backends add how the descriptors are found and set up.
// Bytes pass through the stages of the line on their way, in order:
// the encoder (the fewest codes for the same screen, with the PC driver's
// meaning of the sequences), the caller's character set, the wire's own
// protocol where a backend has one (telnet), the descriptor.
#pragma once
#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/serialline.h"
#include "line/utf8codec.h"
#include "line/wireencoder.h"

namespace serialplace {
// Places reported with a failure to open or set up the line.
constexpr int16_t Open = 3401;
constexpr int16_t Configure = 3402;
}  // namespace serialplace

class StreamLine : public SerialLine {
public:
    ~StreamLine() override;

    bool ComCarrierLost() override;
    int ComReadChar() override;
    void ComPurgeInput() override;
    bool ComCharWaiting() override;
    void ComSendText(std::string_view text) override;
    void ComFlush() override;
    void ComSendAsIs(std::string_view text) override;
    void ForgetTerminal() override { encoder_.Forget(); }
    bool IsOpen() const override { return open_; }
    int WaitHandle() const override { return open_ ? in_ : -1; }

    // Read ahead (and decoded): poll() on the descriptor cannot see it.
    bool InputBuffered() const override { return open_ && head_ < buffer_.size(); }
    int WaitEvents() const override;
    int HangupHandle() const override { return open_ && out_ != in_ ? out_ : -1; }
    void WaitEnded(int inEvents, int outEvents) override;

    // A send that makes no progress for this long (flow control held off by
    // the far end, a line that takes nothing) counts as a lost line. Once a
    // stop signal has come, a send that would wait is dropped instead.
    static constexpr int SendStallMs = 60000;

    // Waits until the far side has taken every byte sent (a socket's peer
    // has it, a pipe's reader has read it, a serial port has sent it), for
    // at most maxMs, sleeping between looks. A stop signal or a hang-up ends
    // the wait at once. A pseudo-terminal hands its bytes to the other side
    // at once, so there is nothing to wait for; whether the host has read
    // them cannot be seen from here. True when nothing is left.
    bool AwaitTaken(int maxMs);

    // Sets a terminal up for a door: raw bytes, flow control by `handshake`
    // (bit 0 XON/XOFF, bit 1 RTS/CTS); character size (5-8), parity ('N',
    // 'E', 'O') and speed (bps) are kept where 0.
    static termios DoorTermios(const termios& saved, int16_t charBits, int16_t parity,
                               int32_t speed, int16_t handshake);

protected:
    enum class Kind { Terminal, Socket, Other };
    // Starts using the descriptors (in may equal out); the stream's state is
    // forgotten when they differ from the last ones. What a descriptor is
    // comes from the backend when it has found out already, else from the
    // kernel.
    void Attach(int in, int out, std::optional<Kind> inKind = std::nullopt,
                std::optional<Kind> outKind = std::nullopt);
    // Stops using them, after what was sent has gone out (waiting for it as
    // WaitAtClose says); they stay open.
    void Detach();
    // The terminal goes back as the door left it, its cursor and colour
    // included: the last of the door's bytes, before any of the wire's own.
    void HandBack();

    void CharsetChanged() override;
    void WireChanged() override { encoder_.SetLiteral(LiteralWire()); }
    void OutputReleased() override { SendHeld(); }
    // Sends what is gathered unless a step or the next wait holds it.
    void SendHeld();

    // The wire's protocol, below the character set: received bytes to the
    // door's side, sent bytes to the wire's. Answers the protocol owes the
    // far end go out through SendWire. Plain bytes by default.
    virtual void FromWire(std::string_view wire, std::string& bytes) { bytes.append(wire); }
    virtual void ToWire(std::string_view bytes, std::string& wire) { wire.append(bytes); }
    // Sends bytes exactly as given, past every stage, as ComSendText sends.
    void SendWire(std::string_view wire);

    // The modem's carrier detect, where the device reports one.
    virtual bool CarrierDetectLow() { return false; }

    // While the line is open, a hang-up of a terminal that is the door's
    // controlling terminal must not kill the door: it is a lost carrier.
    // SIGHUP is ignored then, unless the program handles it itself.
    void HoldHangupSignal(int fd);
    void ReleaseHangupSignal();

    int in_ = -1;
    int out_ = -1;
    bool open_ = false;

private:
    // A loss found while the signal is disabled is not kept for later.
    void SignalLoss() {
        if (CarrierSignalEnabled()) RaiseCarrierSignal();
    }

    static Kind KindOf(int fd);

    // Takes what the descriptor has now into the buffer; never waits. With
    // hangupFirst, a hang-up the poll reports ends the line even when input
    // is still there, as ProbeHangup would.
    size_t Fill(bool hangupFirst = false);
    // Checks for a hang-up without taking data.
    void ProbeHangup();
    // A terminal to read from, with nothing read ahead: one poll tells of a
    // hang-up (of either descriptor) and of input at once.
    bool OnePollAsks() const { return head_ == buffer_.size() && inKind_ == Kind::Terminal; }
    // Bytes sent that the far side has not taken yet; 0 where that cannot
    // be known.
    int Unsent() const;
    // Bytes taken by one Fill (at most one read).
    static constexpr size_t ReadChunk = 4096;
    // One attempt to write; answers the bytes taken, 0 when it would wait,
    // -1 when the line is gone.
    long WriteSome(const char* data, size_t size);
    // Writes bytes already through the stages, checking the carrier first.
    void SendEncoded(std::string_view text);
    // The stages after the encoder, into what is gathered.
    void Gather(std::string_view pc);
    // Sends what is gathered.
    void SendGathered();

    Kind inKind_ = Kind::Other;
    Kind outKind_ = Kind::Other;
    bool outNonblocking_ = false;
    bool hungUp_ = false;  // final for these descriptors
    bool gaveUpForStop_ = false;  // a send was dropped because the door is ending
    std::string buffer_;  // received, in CP437
    std::string gathered_;  // encoded, waiting for ComFlush
    size_t head_ = 0;
    // The carrier check just read ahead and found nothing: the read or the
    // look for input that follows it need not ask again.
    bool lookedEmpty_ = false;
    // What the descriptors showed as of the last system call that looked
    // (the waiter's poll, or a read that took all there was), so that the
    // next look for input and for a hang-up need not ask again: used once,
    // by the next read ahead. A hang-up or input arriving since is found by
    // the next wait, which returns at once for it.
    struct Known {
        bool valid = false;
        int in = 0, out = 0;  // poll's revents
    };
    Known known_;
    WireEncoder encoder_;
    Utf8Codec utf8_;
    bool holdingHup_ = false;
    int controlling_ = -1;  // the line is our controlling terminal; -1 not yet known
    struct sigaction savedHup_ {};
};
