// The input loop's long waits: a caller sitting idle sees the same door, to
// the second, as with a pass every second of the clock. Each scenario runs
// twice on the fake clock, once with every wait cut at the next second and
// once as the door waits; what the door did at each pass that changed
// anything (bytes sent, line resets, the status line) must match, the time
// figures the door ends with too, and the door must have woken far less
// often. A headless door's figures are seen by nobody until it ends, so they
// are compared where it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/statusline.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/input_fixture.h"
#include "zudezu/zudezu.h"

namespace {

// Notes the door's visible state whenever it is about to wait (a pass has
// just run) and, when `everySecond`, ends each wait at the next second as a
// loop with a pass every second would.
class TracingWaiter : public Waiter {
public:
    TracingWaiter(Waiter& inner, FakeClock& clock, bool everySecond, int64_t stopAtMs,
                  std::function<std::string()> state)
        : inner_(inner), clock_(clock), everySecond_(everySecond), stopAtMs_(stopAtMs),
          state_(std::move(state)) {}

    void WaitForInput(int maxMs) override {
        Note();
        ++waits;
        if (everySecond_) maxMs = std::min(maxMs, 1000 - clock_.MillisecondsIntoSecond() + 20);
        // A stop signal ends the wait when it comes, as the program's
        // waiter does: the door ends from inside the wait.
        if (stopAtMs_ >= 0)
            maxMs = static_cast<int>(std::clamp<int64_t>(stopAtMs_ - clock_.nowMs, 0, maxMs));
        inner_.WaitForInput(maxMs);
        if (stopAtMs_ >= 0 && clock_.nowMs >= stopAtMs_) ExitDoor("N");
    }
    void Note() {
        std::string s = state_();
        if (trace.empty() || trace.back().second != s) trace.emplace_back(clock_.Seconds(), s);
    }

    std::vector<std::pair<int32_t, std::string>> trace;
    int waits = 0;

private:
    Waiter& inner_;
    FakeClock& clock_;
    const bool everySecond_;
    const int64_t stopAtMs_;
    std::function<std::string()> state_;
};

struct Scenario {
    const char* name;
    bool headless;
    int startH, startM, startS;
    int16_t minutesLeft;
    int16_t keyboardTimeout;
    int32_t inputTimeout;                      // InputLine's own limit, seconds
    std::vector<std::pair<int64_t, char>> keys;  // caller's keys, ms from the start
    int fewerWaitsBy;                           // at least this many times fewer waits
    int64_t hangUpMs = -1;                      // the caller hangs up, ms from the start
    int64_t stopMs = -1;                        // a stop signal comes, ms from the start
};

struct Outcome {
    std::vector<std::pair<int32_t, std::string>> trace;
    std::string sent;
    int code = 0;
    std::string result;
    std::string figures;  // minutes in the door, used and left, at the end
    int64_t endMs = 0;
    int waits = 0;
};

class InputWait : public InputLineFixture, public ::testing::WithParamInterface<Scenario> {
protected:
    Outcome Play(bool everySecond) {
        const Scenario& s = GetParam();
        clock.Set(s.startH, s.startM, s.startS);
        InputLineFixture::SetUp();
        RemoteAnsiCaller();
        Caller.DropFileKind = 5;  // nothing to write back when the door ends
        Caller.MinutesLeft = s.minutesLeft;
        Door.KeyboardTimeout = s.keyboardTimeout;
        Sys().headless = s.headless;
        StatusLine();
        const int64_t start = clock.nowMs;
        for (const auto& [at, key] : s.keys) serial.Type(std::string(1, key), start + at);
        if (s.hangUpMs >= 0) serial.DropCarrierAt(start + s.hangUpMs);

        const int64_t stopAt = s.stopMs < 0 ? -1 : start + s.stopMs;
        TracingWaiter tracing(waiter, clock, everySecond, stopAt, [this, &s] {
            const std::string line = std::to_string(serial.opens) + "/" +
                                     std::to_string(serial.closes) + "|" + serial.sent;
            // Headless, the status rows and their figures are drawn for nobody.
            if (s.headless) return line;
            return line + "|" + Figures() + "|" + LocalRow(24) + "|" + LocalRow(25);
        });
        Sys().waiter = &tracing;
        Outcome o;
        o.code = RunUntilExit([&] { InputLine(0, s.inputTimeout, 10, 0, 1, "? ", 11, 0, 0, 0, 1); });
        tracing.Note();
        Sys().waiter = &waiter;
        o.trace = tracing.trace;
        o.sent = serial.sent;
        o.result = Door.InputResult;
        o.figures = Figures();
        o.endMs = clock.nowMs;
        o.waits = tracing.waits;
        return o;
    }

    static std::string Figures() {
        return std::to_string(Door.MinutesInDoor) + "/" + std::to_string(Caller.MinutesUsed) + "/" +
               std::to_string(Door.TimeLeft);
    }
};

TEST_P(InputWait, SameDoorToTheSecondWithFewerWakeUps) {
    const DoorState door = Door;
    const CallerRecord caller = Caller;
    const Outcome each = Play(true);
    // The same fresh door for the second run.
    Door = door;
    Caller = caller;
    serial.sent.clear();
    serial.opens = serial.closes = 0;
    serial.carrier = true;
    serial.dropAtMs = -1;
    serial.EnableCarrierSignal(true);
    serial.TakeCarrierSignal();
    ASSERT_EQ(serial.NextArrival(), -1) << "a key of the first run was left over";
    const Outcome waiting = Play(false);

    EXPECT_EQ(waiting.code, each.code);
    EXPECT_EQ(waiting.result, each.result);
    EXPECT_EQ(waiting.figures, each.figures);
    EXPECT_EQ(waiting.endMs / 1000, each.endMs / 1000);
    EXPECT_EQ(waiting.sent, each.sent);
    ASSERT_EQ(waiting.trace.size(), each.trace.size());
    for (size_t i = 0; i < each.trace.size(); ++i) {
        EXPECT_EQ(waiting.trace[i].first, each.trace[i].first) << "change " << i;
        EXPECT_EQ(waiting.trace[i].second, each.trace[i].second) << "change " << i;
    }
    EXPECT_LE(waiting.waits * GetParam().fewerWaitsBy, each.waits)
        << waiting.waits << " waits against " << each.waits;
}

constexpr int64_t S = 1000;

INSTANTIATE_TEST_SUITE_P(
    Idle, InputWait,
    ::testing::Values(
        // Two line resets, the status refreshes, then the inactivity limit.
        Scenario{"KeyboardTimeoutHeadless", true, 12, 0, 0, 60, 240, 0, {}, 8},
        Scenario{"KeyboardTimeoutWithSysop", false, 12, 0, 17, 60, 240, 0, {}, 8},
        // Keys restart the idle time: resets and the limit move with them.
        Scenario{"KeysNowAndThen", true, 12, 0, 40, 60, 120, 0,
                 {{20 * S + 300, 'a'}, {95 * S + 10, 'b'}, {200 * S + 999, 'c'}}, 5},
        // The caller's minutes run out at a whole minute.
        Scenario{"TimeRunsOut", true, 12, 0, 5, 3, 600, 0, {}, 8},
        Scenario{"TimeRunsOutAwayFromAReset", true, 12, 0, 25, 4, 600, 0, {}, 8},
        // InputLine's own limit, between the other checks.
        Scenario{"InputTimeOut", false, 12, 0, 3, 60, 240, 77, {}, 4},
        // Across midnight the seconds of the day start again.
        Scenario{"AcrossMidnight", true, 23, 58, 30, 60, 240, 0, {}, 4},
        // Input ended, or the door ended, inside a long headless wait after
        // minute turns it slept through: the minutes those turns counted.
        Scenario{"EnterAfterMinuteTurns", true, 12, 0, 25, 60, 600, 0,
                 {{40 * S + 200, 'a'}, {40 * S + 500, '\r'}}, 8},
        Scenario{"HangUpAfterMinuteTurns", true, 12, 0, 25, 60, 600, 0, {}, 8, 230 * S + 400},
        Scenario{"StopAfterMinuteTurns", true, 12, 0, 25, 60, 600, 0, {}, 8, -1, 230 * S + 400},
        Scenario{"StopWithSysop", false, 12, 0, 25, 60, 600, 0, {}, 4, -1, 230 * S + 400}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
