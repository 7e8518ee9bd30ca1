#include "support/FakePlatform.h"

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "zudezu/zudezu.h"

namespace {
constexpr int64_t DayMs = 24LL * 3600 * 1000;

// The session log of every unit test, outside the directories the tests
// look into; a test of the log itself names its own.
const std::string& UnitTestLog() {
    static const std::string path = [] {
        std::string p = "/tmp/brimval-unit-" + std::to_string(::getpid()) + ".log";
        static std::string removed = p;
        std::atexit([] { std::remove(removed.c_str()); });
        return p;
    }();
    return path;
}
}

std::string FakeClock::TimeText() {
    int64_t s = nowMs / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

void FakeClock::Advance(int64_t ms) { nowMs = (nowMs + ms) % DayMs; }

void FakeClock::SleepMilliseconds(int ms) {
    if (ms <= 0) return;
    slept += ms;
    Advance(ms);
}

void FakeSerial::Type(const std::string& bytes, int64_t atMs) {
    int64_t at = atMs < 0 ? clock_.nowMs : atMs;
    for (unsigned char c : bytes) incoming_.push_back({at, c});
}

int64_t FakeSerial::NextArrival() const {
    int64_t next = incoming_.empty() ? -1 : incoming_.front().atMs;
    if (dropAtMs > 0 && carrier && (next < 0 || dropAtMs < next)) next = dropAtMs;
    return next;
}

bool FakeSerial::HasCarrier() {
    if (dropAtMs >= 0 && clock_.nowMs >= dropAtMs) carrier = false;
    return carrier;
}

void FakeSerial::ComOpen(int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int32_t,
                         int16_t handshake, int16_t useFossil) {
    lastPort = port;
    lastHandshake = handshake;
    lastUseFossil = useFossil;
    if (port == 0) return;
    ++opens;
    open = true;
    if (useFossil) irqOrStatus = fossilStatus;
}

void FakeSerial::ComClose() {
    if (open) {
        ++closes;
        if (!LiteralWire()) {
            std::string out;
            wire_.Finish(out);
            Deliver(out);
        }
    }
    open = false;
}

bool FakeSerial::ComCarrierLost() { return open && !HasCarrier(); }

int FakeSerial::ComReadChar() {
    if (!open) return 0;
    if (incoming_.empty() || incoming_.front().atMs > clock_.nowMs) return 0;
    int c = incoming_.front().value;
    incoming_.pop_front();
    return c;
}

void FakeSerial::ComPurgeInput() {
    while (!incoming_.empty() && incoming_.front().atMs <= clock_.nowMs) incoming_.pop_front();
}

bool FakeSerial::ComCharWaiting() {
    if (!open) return false;
    if (!HasCarrier()) {
        RaiseCarrierSignal();
        return false;
    }
    return !incoming_.empty() && incoming_.front().atMs <= clock_.nowMs;
}

void FakeSerial::ComSendText(std::string_view text) {
    if (!open) return;
    if (!HasCarrier()) {
        RaiseCarrierSignal();
        return;
    }
    if (LiteralWire()) {
        Deliver(std::string(text));
        return;
    }
    std::string out;
    wire_.Encode(text, out);
    Deliver(out);
}

void FakeSerial::ComSendAsIs(std::string_view text) {
    if (LiteralWire() || !open || !HasCarrier()) {
        ComSendText(text);
        return;
    }
    std::string out;
    wire_.EncodeAsIs(text, out);
    Deliver(out);
}

void FakeSerial::ComFlush() {
    if (LiteralWire() || !open) return;
    std::string out;
    wire_.Settle(out);
    Deliver(out);
}

void FakeSerial::Deliver(const std::string& bytes) {
    if (bytes.empty()) return;
    sent.append(bytes);
    if (terminal) terminal(bytes);
}

void FakeKeys::Press(int code, int64_t atMs) {
    keys_.push_back({atMs < 0 ? clock_.nowMs : atMs, code});
}

void FakeKeys::PressText(const std::string& text, int64_t atMs) {
    for (unsigned char c : text) Press(c, atMs);
}

int FakeKeys::ReadKey() {
    if (keys_.empty() || keys_.front().atMs > clock_.nowMs) return 0;
    int c = keys_.front().value;
    keys_.pop_front();
    return c;
}

void FakeWaiter::WaitForInput(int maxMs) {
    ++waits;
    if (maxMs < 0) maxMs = 0;
    int64_t target = clock_.nowMs + maxMs;
    for (int64_t next : {serial_.NextArrival(), keys_.NextArrival()}) {
        if (next >= 0 && next < target) target = std::max(next, clock_.nowMs);
    }
    int64_t step = target - clock_.nowMs;
    waitedMs += step;
    if (waitedMs > limitMs) throw DoorExit{-99};
    clock_.Advance(step);
}

std::string FakeSystem::Getenv(const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

void FakeSystem::RunShell() {
    ++shells;
    if (onShell) onShell();
}

DoorTest::DoorTest() {
    saved_ = Sys();
    Door = DoorState{};
    Caller = CallerRecord{};
    Platform& p = Sys();
    p.serial = &serial;
    serial.SetLiteralWire(true);
    p.console = &console;
    p.mirror = nullptr;
    p.keys = &keys;
    p.clock = &clock;
    p.waiter = &waiter;
    p.system = &system;
    p.notices = &notices;
    system.env["RERUDIRAR_LOG"] = UnitTestLog();
    Door.CrLf = "\r\n";
    Door.EscChar = "\x1b";
    Door.SpaceChar = " ";
    Door.CursorRow = 1;
    Door.CursorColumn = 1;
}

DoorTest::~DoorTest() { Sys() = saved_; }

void DoorTest::RemoteAnsiCaller() {
    Caller.LocalMode = 0;
    Caller.LocalDisplay = -1;
    Caller.AnsiActive = -1;
    Caller.AnsiGraphics = -1;
    Caller.ComPort = 1;
    Caller.ConnectRate = "38400";
    Caller.MinutesLeft = 60;
    Door.TimeLeft = 60;
    Door.KeyboardTimeout = 240;
    int16_t status = 0;
    serial.ComOpen(1, status, 0, 0, 0, 3, 0);
    serial.EnableCarrierSignal(true);
}

void DoorTest::LocalCaller() {
    Caller.LocalMode = 1;
    Caller.LocalDisplay = -1;
    Caller.AnsiActive = -1;
    Caller.AnsiGraphics = -1;
    Caller.ConnectRate = "LOCAL";
    Caller.MinutesLeft = 60;
    Door.TimeLeft = 60;
    Door.KeyboardTimeout = 240;
}

int DoorTest::RunUntilExit(const std::function<void()>& f) {
    try {
        f();
    } catch (const DoorExit& e) {
        return e.code;
    }
    return -1;
}

std::string DoorTest::LocalRow(int row) const {
    std::string s = console.RowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
