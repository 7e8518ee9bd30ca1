// The caller's line. Two backends: a serial device (direct mode) and the
// connection the BBS hands the door on stdin/stdout (FOSSIL mode, "/FD").
#pragma once
#include <poll.h>

#include <cstdint>
#include <string_view>

// What the caller's terminal takes: the PC's own bytes, or their UTF-8 form.
enum class LineCharset : int16_t { Cp437, Utf8 };

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // port 0 leaves the line closed. In FOSSIL mode irqOrStatus receives the
    // driver status (0x1954 when usable); in direct mode it is the IRQ (unused
    // on Linux). charBits, parity and speed 0 keep the device's settings.
    virtual void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                         int32_t speed, int16_t handshake, int16_t useFossil) = 0;
    // Restores what ComOpen changed; never hangs up the caller.
    virtual void ComClose() = 0;
    // Nonzero when the line is open and has no carrier.
    virtual bool ComCarrierLost() = 0;
    // Next received byte, or 0 at once when none is waiting. Never waits.
    virtual int ComReadChar() = 0;
    virtual void ComPurgeInput() = 0;
    // Checks the carrier first; without it answers false and raises the signal.
    virtual bool ComCharWaiting() = 0;
    // Sends in order; on carrier loss drops the rest and raises the signal.
    // While output is held, a line that gathers keeps the bytes for
    // ComFlush instead.
    virtual void ComSendText(std::string_view text) = 0;
    // Sends what was gathered, in one write where the line takes it, with
    // the cursor where the door left it: the door is about to wait.
    virtual void ComFlush() {}
    // Bytes the door did not compose (a screen file's): they pass as they
    // are, and the terminal's colours and cursor count as unknown after them.
    virtual void ComSendAsIs(std::string_view text) { ComSendText(text); }
    // The terminal's colours and cursor count as unknown from now on: the
    // terminal probe, the sysop's shell or chat had it.
    virtual void ForgetTerminal() {}

    // One display step's text goes out as one write: held from the first
    // HoldOutput to the last ReleaseOutput, which flushes. Every wait and
    // pause flushes first, so nothing is held while the caller waits.
    void HoldOutput() { ++held_; }
    void ReleaseOutput() {
        if (held_ > 0 && --held_ == 0) OutputReleased();
    }
    // A wait ended: what the door sends now is held for its next wait (the
    // flush before it), so a step from one key to the next prompt goes out
    // as one write; a step that grows past a screen's worth goes out as it
    // comes.
    void HoldUntilWait() { heldToWait_ = true; }

    // The door's last close waits up to this long for the far side to take
    // what was sent, so a host that stops relaying when the door ends still
    // delivers the farewell. 0 (the default, and every line reset) waits not.
    void WaitAtClose(int ms) { closeWaitMs_ = ms; }

    // The PC's character 255 (a no-break space) goes out as a plain blank:
    // for a host that passes the door's bytes to a telnet caller without
    // doubling 255, where it would start a telnet command.
    void SendFfAsBlank(bool on) { ffAsBlank_ = on; }

    virtual bool IsOpen() const = 0;
    // File descriptor to wait on for input, or -1.
    virtual int WaitHandle() const = 0;
    // Input the line already holds (read ahead, decoded) that the descriptor
    // no longer shows: a waiter must not block while there is some.
    virtual bool InputBuffered() const { return false; }
    // The waiter's poll serves as the line's own look for input and for a
    // hang-up, so that a key costs one poll: it asks WaitHandle() for
    // WaitEvents() and HangupHandle() (the sending side, where it is another
    // descriptor; -1 when not) for nothing (a hang-up comes unasked), and
    // tells the line what came back (poll's revents, 0 for a quiet one).
    virtual int WaitEvents() const { return POLLIN; }
    virtual int HangupHandle() const { return -1; }
    virtual void WaitEnded(int inEvents, int outEvents) {
        (void)inEvents;
        (void)outEvents;
    }

    // Everything above the line speaks CP437; the line converts to and from
    // the caller's character set. Cp437 until told otherwise.
    void SetCharset(LineCharset charset) {
        charset_ = charset;
        CharsetChanged();
    }
    LineCharset Charset() const { return charset_; }

    // The wire's form of the door's output: the fewest bytes for the same
    // screens (the default), or the display's codes as it writes them.
    void SetLiteralWire(bool on) {
        literalWire_ = on;
        WireChanged();
    }
    bool LiteralWire() const { return literalWire_; }

    // The carrier-loss signal: raised by the line, taken by the door core at
    // its next step. While disabled, a loss is not signalled.
    void EnableCarrierSignal(bool on) { signalEnabled_ = on; }
    bool CarrierSignalEnabled() const { return signalEnabled_; }
    bool TakeCarrierSignal() {
        bool raised = raised_ && signalEnabled_;
        if (raised) raised_ = false;
        return raised;
    }
    bool CarrierSignalPending() const { return raised_ && signalEnabled_; }

protected:
    bool HeldForStep() const { return held_ > 0; }
    bool HeldForWait() const { return heldToWait_; }
    // The door is about to wait: nothing is held for it any more.
    void WaitBegins() { heldToWait_ = false; }
    int CloseWaitMs() const { return closeWaitMs_; }
    bool FfAsBlank() const { return ffAsBlank_; }
    void RaiseCarrierSignal() { raised_ = true; }
    // A backend that converts bytes picks up Charset() here.
    virtual void CharsetChanged() {}
    // And LiteralWire() here.
    virtual void WireChanged() {}
    // A display step ended: what it gathered goes out. The cursor may wait
    // for the next step, which often moves it anyway.
    virtual void OutputReleased() { ComFlush(); }

private:
    LineCharset charset_ = LineCharset::Cp437;
    bool literalWire_ = false;
    bool signalEnabled_ = false;
    bool raised_ = false;
    int held_ = 0;
    bool heldToWait_ = false;
    int closeWaitMs_ = 0;
    bool ffAsBlank_ = false;
};
