// The poll waiter over a real line (a socket pair in FOSSIL mode) and a key
// source whose descriptor is a pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "line/fossilserial.h"
#include "machine/platform.h"
#include "machine/pollwaiter.h"
#include "os/stopsignal.h"

namespace {

class PipeKeys : public KeySource {
public:
    PipeKeys() { EXPECT_EQ(::pipe(fds), 0); }
    ~PipeKeys() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int ReadKey() override { return 0; }
    int WaitHandle() const override { return fds[0]; }
    int fds[2];
};

class CountingMirror : public ConsoleMirror {
public:
    void Draw(const ConsoleModel&) override { ++draws; }
    void Suspend() override {}
    void Resume() override {}
    int draws = 0;
};

// A wait far longer than any test may take: returning from it at all shows
// that input ended it.
constexpr int LongWaitMs = 120000;

class PollWaiterTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Sys();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        int16_t status = 0;
        line = std::make_unique<FossilSerial>(sv[0], sv[0]);
        line->ComOpen(1, status, 0, 0, 0, 3, 1);
        ASSERT_TRUE(line->IsOpen());
        Sys().serial = line.get();
        Sys().keys = &keys;
        Sys().mirror = &mirror;
        Sys().console = &console;
    }
    void TearDown() override {
        Sys() = saved;
        line.reset();
        ::close(sv[0]);
        ::close(sv[1]);
    }
    // Waits with a backstop far below LongWaitMs, so a wait that only ends at
    // its limit fails instead of passing slowly.
    void WaitLongExpectingInput() {
        auto start = std::chrono::steady_clock::now();
        waiter.WaitForInput(LongWaitMs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }

    Platform saved;
    int sv[2];
    std::unique_ptr<FossilSerial> line;
    PipeKeys keys;
    CountingMirror mirror;
    ConsoleModel console;
    PollWaiter waiter;
};

TEST_F(PollWaiterTest, ReturnsWhenACallerByteArrives) {
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(::write(sv[1], "k", 1), 1);
    });
    WaitLongExpectingInput();
    caller.join();
    EXPECT_EQ(line->ComReadChar(), 'k');
}

TEST_F(PollWaiterTest, ReturnsWhenASysopKeyArrives) {
    ASSERT_EQ(::write(keys.fds[1], "x", 1), 1);
    WaitLongExpectingInput();
    pollfd p{keys.fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1);
}

// Bytes the line has read ahead are invisible to poll(); they must still end
// the wait.
TEST_F(PollWaiterTest, ReturnsAtOnceForBytesAlreadyBuffered) {
    ASSERT_EQ(::write(sv[1], "ab", 2), 2);
    pollfd p{sv[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_EQ(line->ComReadChar(), 'a');
    WaitLongExpectingInput();
    EXPECT_EQ(line->ComReadChar(), 'b');
}

TEST_F(PollWaiterTest, HangUpEndsTheWait) {
    ::shutdown(sv[1], SHUT_RDWR);
    WaitLongExpectingInput();
    EXPECT_TRUE(line->ComCarrierLost());
}

TEST_F(PollWaiterTest, TimesOutWithoutInputAfterShowingTheConsole) {
    waiter.WaitForInput(20);
    EXPECT_EQ(mirror.draws, 1);
    EXPECT_FALSE(line->ComCharWaiting());
    EXPECT_FALSE(line->ComCarrierLost());
}

TEST_F(PollWaiterTest, HeadlessWithClosedLineStillWaits) {
    line->ComClose();
    Sys().keys = nullptr;
    Sys().mirror = nullptr;
    // Nothing to poll: the wait must still sleep, or the input loop would spin.
    auto start = std::chrono::steady_clock::now();
    waiter.WaitForInput(50);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

}  // namespace

// A stop signal that comes while the door is busy waits for the door's next
// wait and ends that wait at once, however long it was meant to be.
class StopSignalWait : public PollWaiterTest,
                       public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalWait, ComesInAtTheNextWaitAndEndsIt) {
    stopsignal::Reset();
    stopsignal::Catch();
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    // Outside the wait the signal is held, so no step is cut short.
    EXPECT_FALSE(stopsignal::Requested());
    WaitLongExpectingInput();
    EXPECT_TRUE(stopsignal::Requested());
    stopsignal::Release();
    stopsignal::Reset();
}

// Around a call that blocks for long (a lock, a pause, the sysop's shell)
// a stop comes in as it arrives; after it, the signals are held again.
TEST_P(StopSignalWait, ComesInAtOnceAroundALongCall) {
    stopsignal::Reset();
    stopsignal::Catch();
    {
        stopsignal::LetIn stops;
        ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
        EXPECT_TRUE(stopsignal::Requested());
    }
    stopsignal::Reset();
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    EXPECT_FALSE(stopsignal::Requested());
    WaitLongExpectingInput();
    EXPECT_TRUE(stopsignal::Requested());
    stopsignal::Release();
    stopsignal::Reset();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalWait, ::testing::Values(SIGTERM, SIGHUP, SIGINT));
