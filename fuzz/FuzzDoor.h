// What every fuzz target shares: the door's records made fresh for each
// input, a minimal fake machine behind Sys() (a clock that moves only when the
// door sleeps or waits, a line that plays back the input, no sysop keys), and
// a private scratch directory that is emptied between inputs. An input ends
// well when the door returns or leaves through DoorExit (ExitDoor, DoorError);
// anything else that escapes is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/platform.h"

namespace fuzz {

class Clock final : public ::Clock {
public:
    int64_t nowMs = 12LL * 3600 * 1000;
    std::string TimeText() override;
    std::string DateText() override { return "12-22-2026"; }
    int MillisecondsIntoSecond() override { return static_cast<int>(nowMs % 1000); }
    void SleepMilliseconds(int ms) override;
    void Advance(int64_t ms);
};

// The caller's line: bytes typed arrive one per read; when the caller has
// typed everything the line drops, as a caller who hangs up, so every input
// comes to an end.
class Line final : public SerialLine {
public:
    std::deque<unsigned char> incoming;
    bool open = false;
    bool carrier = true;
    size_t sent = 0;
    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int32_t, int16_t,
                 int16_t useFossil) override;
    void ComClose() override { open = false; }
    bool ComCarrierLost() override { return open && !carrier; }
    int ComReadChar() override;
    void ComPurgeInput() override { incoming.clear(); }
    bool ComCharWaiting() override;
    void ComSendText(std::string_view text) override;
    bool IsOpen() const override { return open; }
    int WaitHandle() const override { return -1; }
};

class Keys final : public KeySource {
public:
    std::deque<int> codes;
    int ReadKey() override;
    int WaitHandle() const override { return -1; }
};

// Moves the clock on; a door that is still waiting after two simulated days
// never ends, which is a hang.
class Waiter final : public ::Waiter {
public:
    void WaitForInput(int maxMs) override;
    int64_t waitedMs = 0;
};

// The descriptors a host handed over, as the drop-file readers ask about
// them: 3 a terminal, 4 a file, 5 a socket, nothing else open. Every
// choice is the fake line, so the readers' rules all run.
class Lines final : public LineTable {
public:
    HandedOver Inherited(int fd) const override;
    SerialLine& Use(const LineChoice& choice) override;
};

class System final : public ::System {
public:
    std::map<std::string, std::string> env;
    void Version(int& major, int& minor) override { major = 6, minor = 22; }
    std::string Getenv(const std::string& name) override;
    void RunShell() override {}
};

struct Machine {
    Clock clock;
    Line line;
    Lines lines;
    Keys keys;
    Waiter waiter;
    System system;
    ConsoleModel console;
};

// The fakes of the current input, fresh for each.
Machine& M();

// One input's door: fresh records, fakes and an empty scratch directory that
// is the working directory while the session lasts (libFuzzer's own paths
// are relative to the directory it was started in).
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    int previous_;
};

// Writes a file into the scratch directory.
void Put(const std::string& name, std::string_view bytes);

// Runs the body as a door-core entry; returns normally when it ended through
// DoorExit or returned.
void Run(const std::function<void()>& body);

// Splits an input into up to `count` parts at the separator line "\n--\n".
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count);

}  // namespace fuzz
