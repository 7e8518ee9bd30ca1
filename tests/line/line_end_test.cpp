// The caller's line at the door's end and what a host cannot carry: the
// wait for the far side to take the last bytes (some hosts stop relaying
// the moment the door's process ends), and the PC's character 255 sent as
// a blank for a host that does not double it on a telnet connection.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "line/fossilserial.h"
#include "line/inheritedlines.h"
#include "os/stopsignal.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Everything readable on fd now.
std::string Drain(int fd) {
    std::string all;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

// The far side of a line: a socketpair or a pipe. The door's line reads
// `doorIn` and writes `doorOut`; the caller's side reads `farIn`.
struct Wire {
    enum Kind { Socket, Pipe };
    explicit Wire(Kind kind) {
        if (kind == Socket) {
            int sv[2];
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            doorIn = doorOut = sv[0];
            farIn = farOut = sv[1];
        } else {
            int toDoor[2], fromDoor[2];
            EXPECT_EQ(::pipe(toDoor), 0);
            EXPECT_EQ(::pipe(fromDoor), 0);
            doorIn = toDoor[0];
            farOut = toDoor[1];
            farIn = fromDoor[0];
            doorOut = fromDoor[1];
        }
    }
    ~Wire() {
        CloseFar();
        ::close(doorIn);
        if (doorOut != doorIn) ::close(doorOut);
    }
    void CloseFar() {
        if (farIn < 0) return;
        ::close(farIn);
        if (farOut != farIn) ::close(farOut);
        farIn = farOut = -1;
    }
    int doorIn = -1, doorOut = -1, farIn = -1, farOut = -1;
};

// Far more than fits at once on a pipe or a socket, so a part of it is
// still on its way when the send returns.
const std::string Farewell = std::string(3000, 'x') + "Thank you for using Brimvale Trivia";

class LineEnd : public ::testing::TestWithParam<Wire::Kind> {};

// The wait ends once the caller's side has read the last byte, not before
// and not after the time limit.
TEST_P(LineEnd, CloseWaitsUntilTheFarSideHasReadTheLastByte) {
    Wire wire(GetParam());
    {
        FossilSerial line(wire.doorIn, wire.doorOut);
        int16_t status = 0;
        line.ComOpen(1, status, 0, 0, 0, 0, 1);
        ASSERT_TRUE(line.IsOpen());
        line.ComSendText(Farewell);
        std::atomic<size_t> read{0};
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string got;
            while (got.size() < Farewell.size()) {
                pollfd p{wire.farIn, POLLIN, 0};
                if (::poll(&p, 1, 5000) != 1) break;
                got += Drain(wire.farIn);
                read = got.size();
            }
        });
        const auto start = Clock::now();
        line.WaitAtClose(5000);
        line.ComClose();
        // What the far side has not taken yet, asked of its own end (the
        // reader's count may lag its read by a moment).
        int unread = -1;
        ::ioctl(wire.farIn, FIONREAD, &unread);
        const long waited = MsSince(start);
        reader.join();
        EXPECT_EQ(unread, 0);
        EXPECT_EQ(read, Farewell.size());
        EXPECT_GE(waited, 250);
        EXPECT_LT(waited, 4000);
    }
}

// Nobody reads: the wait gives up at its limit. A line reset's close (no
// wait asked for) never waits at all.
TEST_P(LineEnd, WaitGivesUpAtItsLimitAndALineResetNeverWaits) {
    Wire wire(GetParam());
    FossilSerial line(wire.doorIn, wire.doorOut);
    int16_t status = 0;
    line.ComOpen(1, status, 0, 0, 0, 0, 1);
    ASSERT_TRUE(line.IsOpen());
    line.ComSendText("Thank you");
    auto start = Clock::now();
    EXPECT_FALSE(line.AwaitTaken(300));
    long waited = MsSince(start);
    EXPECT_GE(waited, 280);
    EXPECT_LT(waited, 2000);

    start = Clock::now();
    line.ComClose();
    EXPECT_LT(MsSince(start), 250);
    EXPECT_EQ(Drain(wire.farIn), "Thank you");
}

// A hang-up while the door waits ends the wait at once.
TEST_P(LineEnd, HangUpEndsTheWaitAtOnce) {
    Wire wire(GetParam());
    FossilSerial line(wire.doorIn, wire.doorOut);
    int16_t status = 0;
    line.ComOpen(1, status, 0, 0, 0, 0, 1);
    ASSERT_TRUE(line.IsOpen());
    line.ComSendText("Thank you");
    std::thread hangUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wire.CloseFar();
    });
    const auto start = Clock::now();
    line.AwaitTaken(10000);
    const long waited = MsSince(start);
    hangUp.join();
    EXPECT_LT(waited, 2000);
    line.ComClose();
}

// A stop signal, whether it came before the wait or during it, ends the
// wait at once: the host wants the door gone.
TEST_P(LineEnd, StopSignalEndsTheWaitAtOnce) {
    Wire wire(GetParam());
    FossilSerial line(wire.doorIn, wire.doorOut);
    int16_t status = 0;
    line.ComOpen(1, status, 0, 0, 0, 0, 1);
    ASSERT_TRUE(line.IsOpen());
    line.ComSendText("Thank you");
    stopsignal::Reset();
    stopsignal::Catch();
    // Held until the wait lets it in.
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    auto start = Clock::now();
    EXPECT_FALSE(line.AwaitTaken(10000));
    EXPECT_TRUE(stopsignal::Requested());
    EXPECT_LT(MsSince(start), 2000);
    // Already asked for: no wait at all.
    start = Clock::now();
    EXPECT_FALSE(line.AwaitTaken(10000));
    EXPECT_LT(MsSince(start), 250);
    stopsignal::Release();
    stopsignal::Reset();
    line.ComClose();
}

INSTANTIATE_TEST_SUITE_P(Wires, LineEnd, ::testing::Values(Wire::Socket, Wire::Pipe),
                         [](const auto& info) {
                             return info.param == Wire::Socket ? std::string("Socket")
                                                               : std::string("Pipe");
                         });

// A pseudo-terminal moves the door's bytes to the host's side at once:
// there is nothing the door could wait for, so it does not wait.
TEST(LineEndPty, PseudoTerminalIsNeverWaitedFor) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        FossilSerial line(slave, slave);
        int16_t status = 0;
        line.ComOpen(1, status, 0, 0, 0, 0, 1);
        ASSERT_TRUE(line.IsOpen());
        line.ComSendText("Thank you");
        const auto start = Clock::now();
        EXPECT_TRUE(line.AwaitTaken(5000));
        EXPECT_LT(MsSince(start), 250);
        line.ComClose();
    }
    EXPECT_EQ(Drain(master), "Thank you");
    ::close(slave);
    ::close(master);
}

// What the caller receives for the PC's character 255: the byte itself,
// its UTF-8 form, or with RERUDIRAR_IAC=raw a blank in a CP437 session.
// The setting is read once, when the program starts.
TEST(LineFf, RawIacSendsThePcsCharacter255AsABlank) {
    struct Case {
        const char* name;
        bool raw;
        LineCharset charset;
        std::string received;
    };
    const Case cases[] = {
        {"cp437", false, LineCharset::Cp437, "A\xFF" "B"},
        {"cp437 raw", true, LineCharset::Cp437, "A B"},
        {"utf8", false, LineCharset::Utf8, "A\xC2\xA0" "B"},
        {"utf8 raw", true, LineCharset::Utf8, "A\xC2\xA0" "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        if (c.raw)
            ::setenv("RERUDIRAR_IAC", "raw", 1);
        else
            ::unsetenv("RERUDIRAR_IAC");
        {
            InheritedLines lines;
            // Changed after the start: no longer looked at.
            if (c.raw)
                ::unsetenv("RERUDIRAR_IAC");
            else
                ::setenv("RERUDIRAR_IAC", "raw", 1);
            SerialLine& line = lines.Use({LineBackend::Socket, sv[0], ""});
            int16_t status = 0;
            line.ComOpen(1, status, 0, 0, 0, 0, 0);
            ASSERT_TRUE(line.IsOpen());
            line.SetCharset(c.charset);
            line.ComSendText("A\xFF" "B");
            EXPECT_EQ(Drain(sv[1]), c.received);
            line.ComClose();
        }
        ::unsetenv("RERUDIRAR_IAC");
        ::close(sv[0]);
        ::close(sv[1]);
    }
}

}  // namespace
