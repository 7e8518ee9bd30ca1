// CheckTime with the fake clock: keyboard time-out, time limit, and the line
// reset while the caller sits idle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/timecheck.h"
#include "support/FakePlatform.h"

namespace {

// Records whether the carrier-loss signal was on when the line was closed
// and reopened.
class WatchedSerial : public FakeSerial {
public:
    using FakeSerial::FakeSerial;
    std::vector<bool> signalAtClose, signalAtOpen;
    void ComClose() override {
        signalAtClose.push_back(CarrierSignalEnabled());
        FakeSerial::ComClose();
    }
    void ComOpen(int16_t port, int16_t& irqOrStatus, int16_t charBits, int16_t parity, int32_t speed,
                 int16_t handshake, int16_t useFossil) override {
        signalAtOpen.push_back(CarrierSignalEnabled());
        FakeSerial::ComOpen(port, irqOrStatus, charBits, parity, speed, handshake, useFossil);
    }
};

class CheckTimeTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        console.SetWindow(1, 23);
        Caller.DropFileKind = 9;  // a format that is not written back
        Door.ComIrq = 4;
        clock.Set(12, 0, 0);
    }

    // Runs CheckTime with the caller idle for `idle` seconds.
    int CheckIdle(int32_t idle) {
        if (!serial.open) {  // closed by the end of an earlier run
            int16_t status = 0;
            serial.ComOpen(1, status, 0, 0, 0, 3, 0);
            serial.EnableCarrierSignal(true);
        }
        Door.LastKeyTime = clock.Seconds() - idle;
        return RunUntilExit([] { CheckTime(Door.LastKeyTime); });
    }

    bool Sent(const std::string& text) const { return serial.sent.find(text) != std::string::npos; }
};

TEST_F(CheckTimeTest, SecondsOfDay) {
    clock.Set(13, 45, 30);
    EXPECT_EQ(SecondsOfDay(), 13 * 3600 + 45 * 60 + 30);
    clock.Set(0, 0, 0);
    EXPECT_EQ(SecondsOfDay(), 0);
    clock.Set(23, 59, 59);
    EXPECT_EQ(SecondsOfDay(), 86399);
}

TEST_F(CheckTimeTest, KeyboardTimeoutAfterTheLimit) {
    EXPECT_EQ(CheckIdle(240), -1);
    EXPECT_EQ(serial.sent, "");

    const int64_t before = clock.slept;
    EXPECT_GE(CheckIdle(241), 0);
    EXPECT_TRUE(Sent("\x1b[1;31;40mKeyboard timeout after 4.0 minutes . . .\x1b[0m\x07")) << serial.sent;
    const int64_t timeoutSleep = clock.slept - before;

    // The time limit ends at once; the time-out waits 3 seconds more (54
    // ticks of the PC clock) before leaving.
    serial.sent.clear();
    Door.TimeLeft = 1;
    const int64_t before2 = clock.slept;
    EXPECT_GE(CheckIdle(10), 0);
    EXPECT_TRUE(Sent("Sorry, but your time has expired!")) << serial.sent;
    EXPECT_FALSE(Sent("Keyboard timeout"));
    EXPECT_EQ(timeoutSleep - (clock.slept - before2), 54 * 10000 / 182);
}

TEST_F(CheckTimeTest, TimeoutMessageFigures) {
    struct Case {
        int timeout;
        int stored;
        const char* message;
    };
    for (Case c : std::vector<Case>{{240, 240, "Keyboard timeout after 4.0 minutes . . ."},
                                    {90, 90, "Keyboard timeout after 1.50 minutes . . ."},
                                    {65, 65, "Keyboard timeout after 1.8 minutes . . ."},
                                    {30, 300, "Keyboard timeout after 5.0 minutes . . ."},
                                    {59, 300, "Keyboard timeout after 5.0 minutes . . ."},
                                    {60, 60, "Keyboard timeout after 1.0 minutes . . ."}}) {
        serial.sent.clear();
        Door.KeyboardTimeout = static_cast<int16_t>(c.timeout);
        EXPECT_EQ(CheckIdle(c.stored), -1) << c.timeout;
        EXPECT_EQ(Door.KeyboardTimeout, c.stored);
        EXPECT_GE(CheckIdle(c.stored + 1), 0) << c.timeout;
        EXPECT_TRUE(Sent(c.message)) << serial.sent;
    }
}

TEST_F(CheckTimeTest, TimeLimit) {
    Door.TimeLeft = 2;
    EXPECT_EQ(CheckIdle(10), -1);
    EXPECT_EQ(serial.sent, "");
    Door.TimeLeft = 1;
    EXPECT_GE(CheckIdle(10), 0);
    EXPECT_TRUE(Sent("\x1b[1;31;40mSorry, but your time has expired!\x1b[0m\x07"));
}

TEST_F(CheckTimeTest, UnsetKeyTimeNeverTimesOut) {
    Door.LastKeyTime = 0;
    EXPECT_EQ(RunUntilExit([] { CheckTime(Door.LastKeyTime); }), -1);
    EXPECT_EQ(Door.LastKeyTime, clock.Seconds());
}

TEST_F(CheckTimeTest, LineResetInsideTheIdleWindowsOnly) {
    WatchedSerial watched(clock);
    int16_t status = 0;
    watched.ComOpen(1, status, 0, 0, 0, 3, 0);
    watched.EnableCarrierSignal(true);
    watched.signalAtOpen.clear();
    Sys().serial = &watched;

    struct Case {
        int idle;
        bool reset;
    };
    for (Case c : std::vector<Case>{{49, false},
                                    {50, true},
                                    {55, true},
                                    {56, false},
                                    {109, false},
                                    {110, true},
                                    {115, true},
                                    {116, false},
                                    {200, false}}) {
        const int closes = watched.closes, opens = watched.opens;
        const int64_t slept = clock.slept;
        Caller.LocalMode = 0;
        EXPECT_EQ(CheckIdle(c.idle), -1) << c.idle;
        EXPECT_EQ(watched.closes - closes, c.reset ? 1 : 0) << c.idle;
        EXPECT_EQ(watched.opens - opens, c.reset ? 1 : 0) << c.idle;
        if (c.reset) {
            // At least the door's two seconds, ended just past a second's turn.
            EXPECT_GE(clock.slept - slept, 36 * 10000 / 182) << c.idle;
            EXPECT_LT(clock.slept - slept, 3000) << c.idle;
            EXPECT_EQ(clock.MillisecondsIntoSecond(), 20) << c.idle;
        } else {
            EXPECT_EQ(clock.slept - slept, 0) << c.idle;
        }
        EXPECT_TRUE(watched.open);
        EXPECT_TRUE(watched.CarrierSignalEnabled());
    }
    // Reopened as the BBS left it: the caller's port, both handshakes, and
    // the signal off from before the close until the carrier was found.
    EXPECT_EQ(watched.lastPort, 1);
    EXPECT_EQ(watched.lastHandshake, 3);
    EXPECT_EQ(watched.lastUseFossil, 0);
    EXPECT_EQ(watched.signalAtClose, std::vector<bool>(4, false));
    EXPECT_EQ(watched.signalAtOpen, std::vector<bool>(4, false));
    EXPECT_EQ(watched.sent, "");
}

TEST_F(CheckTimeTest, NoLineResetForALocalCaller) {
    LocalCaller();
    Caller.DropFileKind = 9;
    EXPECT_EQ(CheckIdle(50), -1);
    EXPECT_EQ(CheckIdle(110), -1);
    EXPECT_EQ(serial.closes, 0);
    EXPECT_EQ(clock.slept, 0);
}

TEST_F(CheckTimeTest, AcrossMidnightNeitherTimeoutNorResetButTheLimitHolds) {
    clock.Set(0, 0, 50);
    Door.LastKeyTime = 23 * 3600 + 59 * 60;  // idle is negative now
    EXPECT_EQ(RunUntilExit([] { CheckTime(Door.LastKeyTime); }), -1);
    clock.Set(0, 10, 0);
    EXPECT_EQ(RunUntilExit([] { CheckTime(Door.LastKeyTime); }), -1);
    EXPECT_EQ(serial.closes, 0);
    EXPECT_EQ(serial.sent, "");

    Door.TimeLeft = 1;
    EXPECT_GE(RunUntilExit([] { CheckTime(Door.LastKeyTime); }), 0);
    EXPECT_TRUE(Sent("Sorry, but your time has expired!"));
}

TEST_F(CheckTimeTest, NoCarrierAfterTheResetEndsTheDoor) {
    serial.DropCarrier();
    EXPECT_GE(CheckIdle(50), 0);
    EXPECT_EQ(serial.opens, 2);  // reopened once, then given up
    EXPECT_FALSE(Sent("Fossil"));
}

TEST_F(CheckTimeTest, ResetThroughTheFossilDriver) {
    Door.UseFossil = 1;
    EXPECT_EQ(CheckIdle(52), -1);
    EXPECT_EQ(serial.lastUseFossil, 1);
    EXPECT_EQ(Door.FossilStatus, 0x1954);

    serial.fossilStatus = 0;
    const int64_t slept = clock.slept;
    EXPECT_GE(CheckIdle(112), 0);
    EXPECT_TRUE(Sent("\x1b[10;25f\x1b[1;31;40m\x1b[5;31;40mFossil driver not initialized!\x1b[0m"))
        << serial.sent;
    EXPECT_GE(clock.slept - slept, (36 + 90) * 10000 / 182);  // 2 s closed, 5 s shown
}

}  // namespace
