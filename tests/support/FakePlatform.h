// Fakes of the platform interfaces for unit tests, and a fixture that gives
// each test a fresh DoorState, CallerRecord and console model.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "dropfile/callerrecord.h"
#include "line/wireencoder.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"

// Time of day in milliseconds since midnight; moves only when told to or when
// the door sleeps or waits.
class FakeClock : public Clock {
public:
    int64_t nowMs = 12 * 3600 * 1000;  // 12:00:00
    std::string date = "12-22-2026";
    int64_t slept = 0;  // total ms slept through SleepMilliseconds

    std::string TimeText() override;
    std::string DateText() override { return date; }
    int MillisecondsIntoSecond() override { return static_cast<int>(nowMs % 1000); }
    void SleepMilliseconds(int ms) override;

    void Set(int h, int m, int s) { nowMs = (h * 3600LL + m * 60LL + s) * 1000; }
    void Advance(int64_t ms);  // wraps at midnight
    int32_t Seconds() const { return static_cast<int32_t>(nowMs / 1000); }
};

// A scripted item arrives when the fake clock reaches its time.
struct Timed {
    int64_t atMs;
    int value;
};

class FakeSerial : public SerialLine {
public:
    explicit FakeSerial(FakeClock& clock) : clock_(clock) {}

    // Caller side.
    void Type(const std::string& bytes, int64_t atMs = -1);  // -1: now
    void DropCarrierAt(int64_t atMs) { dropAtMs = atMs; }
    void DropCarrier() { dropAtMs = 0; }
    std::string sent;       // everything the door sent
    // The caller's terminal, when a test gives one: sees each send as it
    // happens and may answer through Type.
    std::function<void(std::string_view)> terminal;
    bool carrier = true;
    int64_t dropAtMs = -1;  // carrier lost from this time on
    int opens = 0, closes = 0;
    int16_t fossilStatus = 0x1954;
    bool open = false;
    int16_t lastPort = 0, lastHandshake = 0, lastUseFossil = 0;

    // Earliest arrival still pending, or -1.
    int64_t NextArrival() const;

    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity,
                 int32_t speed, int16_t handshake, int16_t useFossil) override;
    void ComClose() override;
    bool ComCarrierLost() override;
    int ComReadChar() override;
    void ComPurgeInput() override;
    bool ComCharWaiting() override;
    // The display's stream as it writes it when the wire is literal (which
    // DoorTest sets: the screen tests check those bytes); otherwise what the
    // line's encoder makes of it, waits and hand-back included.
    void ComSendText(std::string_view text) override;
    void ComSendAsIs(std::string_view text) override;
    void ComFlush() override;
    void ForgetTerminal() override { wire_.Forget(); }
    bool IsOpen() const override { return open; }
    int WaitHandle() const override { return -1; }

protected:
    void CharsetChanged() override { wire_.SendBrightColours(Charset() == LineCharset::Utf8); }

private:
    bool HasCarrier();
    void Deliver(const std::string& bytes);
    WireEncoder wire_;
    FakeClock& clock_;
    std::deque<Timed> incoming_;
};

class FakeKeys : public KeySource {
public:
    explicit FakeKeys(FakeClock& clock) : clock_(clock) {}
    void Press(int code, int64_t atMs = -1);  // -1: now
    void PressText(const std::string& text, int64_t atMs = -1);
    int ReadKey() override;
    int WaitHandle() const override { return -1; }
    int64_t NextArrival() const { return keys_.empty() ? -1 : keys_.front().atMs; }

private:
    FakeClock& clock_;
    std::deque<Timed> keys_;
};

// Moves the fake clock to the next scripted arrival or by maxMs, whichever is
// first; counts the waits so tests can tell a blocking loop from a spinning one.
class FakeWaiter : public Waiter {
public:
    FakeWaiter(FakeClock& c, FakeSerial& s, FakeKeys& k) : clock_(c), serial_(s), keys_(k) {}
    void WaitForInput(int maxMs) override;
    int waits = 0;
    // Safety net: a test whose door never ends fails instead of hanging.
    int64_t limitMs = 48LL * 3600 * 1000;
    int64_t waitedMs = 0;

private:
    FakeClock& clock_;
    FakeSerial& serial_;
    FakeKeys& keys_;
};

class FakeSystem : public System {
public:
    int major = 6, minor = 22;
    std::map<std::string, std::string> env;
    int shells = 0;
    std::function<void()> onShell;
    void Version(int& ma, int& mi) override { ma = major; mi = minor; }
    std::string Getenv(const std::string& name) override;
    void RunShell() override;
    // Lines given to the system log.
    std::vector<std::string> systemLog;
    void SystemLog(const std::string& line) override { systemLog.push_back(line); }
};

// The sysop's notices (standard error), kept for the test to read.
class FakeNotices : public Notices {
public:
    std::vector<std::string> lines;
    void Say(const std::string& line) override { lines.push_back(line); }
    std::string All() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

// Gives each test fresh records and fakes wired into Sys(); restores on exit.
class DoorTest : public ::testing::Test {
protected:
    DoorTest();
    ~DoorTest() override;

    FakeClock clock;
    FakeSerial serial{clock};
    FakeKeys keys{clock};
    FakeWaiter waiter{clock, serial, keys};
    FakeSystem system;
    FakeNotices notices;
    ConsoleModel console;

    // A remote ANSI caller with the line open, local display on.
    void RemoteAnsiCaller();
    // A local session (LOCAL mode), local display on.
    void LocalCaller();

    // Runs f and gives the exit code when the door ended, or -1 when f returned.
    int RunUntilExit(const std::function<void()>& f);

    // Row text of the console model (CP437 bytes), right blanks trimmed.
    std::string LocalRow(int row) const;

private:
    Platform saved_;
};
