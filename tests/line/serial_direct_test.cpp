// Direct mode over a pseudo-terminal pair: the test holds the master (the
// modem's side) and names the slave in RERUDIRAR_COM1, as a virtual modem does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "line/directserial.h"
#include "os/doorfault.h"
#include "machine/platform.h"
#include "machine/pollwaiter.h"

namespace {

class DirectSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        device = name;
        ::setenv("RERUDIRAR_COM1", name, 1);
        saved = Sys();
    }
    void TearDown() override {
        Sys() = saved;
        ::unsetenv("RERUDIRAR_COM1");
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    void Open(int16_t handshake = 3) {
        int16_t irq = 0;
        line.ComOpen(1, irq, 0, 0, 0, handshake, 0);
        ASSERT_TRUE(line.IsOpen());
    }
    // What the door sent, as read on the modem's side.
    std::string ReadMaster(size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buf[512];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    void WaitReadable() {
        pollfd p{line.WaitHandle(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
    }
    void HangUp() {
        ::close(master);
        master = -1;
    }

    int master = -1, slave = -1;
    std::string device;
    DirectSerial line;
    Platform saved;
};

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(DirectSerialDevice, PortNamesItsDevice) {
    ::unsetenv("RERUDIRAR_COM2");
    EXPECT_EQ(DirectSerial::DeviceFor(1), "/dev/ttyS0");
    EXPECT_EQ(DirectSerial::DeviceFor(2), "/dev/ttyS1");
    ::setenv("RERUDIRAR_COM2", "/dev/ttyUSB0", 1);
    EXPECT_EQ(DirectSerial::DeviceFor(2), "/dev/ttyUSB0");
    ::unsetenv("RERUDIRAR_COM2");
}

TEST_F(DirectSerialTest, RawWhileOpenKeepsFormatAndRestoresExactly) {
    // The BBS's settings: cooked, 2400 bps, 7 bits even parity, hang up on
    // close, modem lines watched.
    termios bbs;
    ASSERT_EQ(::tcgetattr(slave, &bbs), 0);
    bbs.c_cflag = (bbs.c_cflag & ~(CSIZE | CLOCAL | CRTSCTS | PARODD)) | CS7 | PARENB | HUPCL;
    bbs.c_lflag |= ICANON | ECHO;
    bbs.c_iflag = (bbs.c_iflag | ICRNL) & ~(IXON | IXOFF);
    cfsetispeed(&bbs, B2400);
    cfsetospeed(&bbs, B2400);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &bbs), 0);
    ASSERT_EQ(::tcgetattr(slave, &bbs), 0);

    Open(3);
    termios now;
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(now.c_oflag & OPOST);
    EXPECT_FALSE(now.c_iflag & ICRNL);
    EXPECT_FALSE(now.c_cflag & HUPCL) << "closing would hang up the caller";
    EXPECT_TRUE(now.c_cflag & CLOCAL);
    EXPECT_TRUE(now.c_cflag & CRTSCTS);
    EXPECT_EQ(now.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // (A pseudo-terminal holds only 8 bits without parity; the table below
    // covers other formats.)
    EXPECT_EQ(now.c_cflag & (CSIZE | PARENB | PARODD), bbs.c_cflag & (CSIZE | PARENB | PARODD));
    EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B2400));

    line.ComClose();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.WaitHandle(), -1);
    termios after;
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(bbs, after));
}

TEST(DoorTermios, KeepsFormatAndSpeedUnlessAsked) {
    termios bbs{};
    bbs.c_cflag = CS7 | PARENB | HUPCL;
    bbs.c_iflag = ICRNL | ISTRIP | IXANY;
    bbs.c_oflag = OPOST | ONLCR;
    bbs.c_lflag = ICANON | ECHO | ISIG;
    cfsetispeed(&bbs, B2400);
    cfsetospeed(&bbs, B2400);
    struct Case {
        int16_t bits, parity;
        int32_t speed;
        tcflag_t size, parityFlags;
        speed_t code;
    } cases[] = {
        {0, 0, 0, CS7, PARENB, B2400},           // all as the BBS left them
        {8, 'N', 0, CS8, 0, B2400},              // 8N1 asked for
        {7, 'O', 9600, CS7, PARENB | PARODD, B9600},
        {0, 0, 12345, CS7, PARENB, B2400},       // a speed without a code: kept
    };
    for (const Case& c : cases) {
        termios t = StreamLine::DoorTermios(bbs, c.bits, c.parity, c.speed, 0);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.bits;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags) << c.parity;
        EXPECT_EQ(cfgetospeed(&t), c.code) << c.speed;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | IXANY), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
    }
}

TEST_F(DirectSerialTest, HandshakeZeroLeavesFlowControlOff) {
    Open(0);
    termios now;
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    EXPECT_FALSE(now.c_cflag & CRTSCTS);
    EXPECT_FALSE(now.c_iflag & (IXON | IXOFF));
}

TEST_F(DirectSerialTest, EveryByteValuePassesBothWays) {
    Open(0);
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    all += '\0';  // a NUL goes out too (file display ends lines with one)

    line.ComSendText(all);
    EXPECT_EQ(ReadMaster(all.size()), all);

    ASSERT_EQ(::write(master, all.data(), all.size() - 1), static_cast<ssize_t>(all.size() - 1));
    std::string got;
    for (int guard = 0; got.size() < 255 && guard < 1000; ++guard) {
        if (!line.ComCharWaiting()) {
            WaitReadable();
            continue;
        }
        got += static_cast<char>(line.ComReadChar());
    }
    EXPECT_EQ(got, all.substr(0, 255));
    EXPECT_FALSE(line.ComCarrierLost());
}

TEST_F(DirectSerialTest, ReadAnswersZeroAtOnceWhenNothingWaits) {
    Open();
    EXPECT_EQ(line.ComReadChar(), 0);
    EXPECT_FALSE(line.ComCharWaiting());
    ASSERT_EQ(::write(master, "A", 1), 1);
    WaitReadable();
    EXPECT_EQ(line.ComReadChar(), 'A');
    EXPECT_EQ(line.ComReadChar(), 0);
}

TEST_F(DirectSerialTest, PurgeDropsWhatArrived) {
    Open();
    ASSERT_EQ(::write(master, "\x1b[24;80R", 8), 8);
    WaitReadable();
    EXPECT_EQ(line.ComReadChar(), 0x1b);  // part taken, the rest buffered
    line.ComPurgeInput();
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_EQ(line.ComReadChar(), 0);
    ASSERT_EQ(::write(master, "y", 1), 1);
    WaitReadable();
    EXPECT_EQ(line.ComReadChar(), 'y');
}

// A line reset (close, open) keeps the device open: the modem's side never
// sees a hang-up and the line works on.
TEST_F(DirectSerialTest, ResetKeepsTheSameDescriptor) {
    Open();
    int fd = line.WaitHandle();
    line.ComClose();
    Open();
    EXPECT_EQ(line.WaitHandle(), fd);
    EXPECT_FALSE(line.ComCarrierLost());
    line.ComSendText("still here");
    EXPECT_EQ(ReadMaster(10), "still here");
}

TEST_F(DirectSerialTest, FarEndClosingIsCarrierLossWithinOneWait) {
    Open();
    line.EnableCarrierSignal(true);
    EXPECT_FALSE(line.ComCarrierLost());
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_FALSE(line.TakeCarrierSignal());

    Sys().serial = &line;
    Sys().keys = nullptr;
    Sys().mirror = nullptr;
    PollWaiter waiter;
    HangUp();
    auto start = std::chrono::steady_clock::now();
    waiter.WaitForInput(120000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
        << "the hang-up did not end the wait";

    EXPECT_TRUE(line.ComCarrierLost());
    EXPECT_FALSE(line.TakeCarrierSignal());  // asking is not signalling
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_TRUE(line.TakeCarrierSignal());
    line.ComSendText("goodbye");
    EXPECT_TRUE(line.TakeCarrierSignal());
    EXPECT_EQ(line.ComReadChar(), 0);

    // A line reset after the loss still finds it lost.
    line.ComClose();
    EXPECT_FALSE(line.ComCarrierLost());  // closed: no claim
    Open();
    EXPECT_TRUE(line.ComCarrierLost());
}

// The input loop asks for the carrier and then reads, every pass, and waits
// when nothing came. On a terminal that is the whole line one poll answers
// both, and the wait's poll, handed to the line as the door's waiter hands
// it, is that look. Every key still comes, in order, and a hang-up is a lost
// carrier with keys unread, at the first look after the wait.
TEST_F(DirectSerialTest, CarrierCheckThenReadTakesEveryKeyInOrder) {
    Open();
    std::string got;
    bool lost = false;
    // One pass of the loop; false when it would wait.
    auto pass = [&] {
        if (line.ComCarrierLost()) {
            lost = true;
            return false;
        }
        int c = line.ComReadChar();
        if (c) got += static_cast<char>(c);
        return c != 0;
    };
    auto wait = [&] {
        pollfd p{line.WaitHandle(), static_cast<short>(line.WaitEvents()), 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        line.WaitEnded(p.revents, 0);
    };
    EXPECT_FALSE(pass());
    EXPECT_EQ(got, "");
    ASSERT_EQ(::write(master, "ab", 2), 2);
    wait();
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    EXPECT_EQ(got, "ab");
    EXPECT_FALSE(pass());  // nothing there
    ASSERT_EQ(::write(master, "c", 1), 1);
    for (int i = 0; i < 100 && got.size() < 3; ++i)
        if (!pass()) wait();
    EXPECT_EQ(got, "abc");
    EXPECT_FALSE(lost);

    ASSERT_EQ(::write(master, "x", 1), 1);
    WaitReadable();
    HangUp();
    for (int i = 0; i < 3 && !lost; ++i)
        if (!pass() && !lost) wait();
    EXPECT_TRUE(lost);
    EXPECT_EQ(got, "abc");
}

TEST_F(DirectSerialTest, SignalOnlyWhileEnabled) {
    Open();
    HangUp();
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_FALSE(line.TakeCarrierSignal());
    // A loss seen while disabled does not fire later by itself.
    line.EnableCarrierSignal(true);
    EXPECT_FALSE(line.TakeCarrierSignal());
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_TRUE(line.TakeCarrierSignal());
}

TEST_F(DirectSerialTest, ClosedLineDoesNothing) {
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(line.ComCarrierLost());
    EXPECT_EQ(line.ComReadChar(), 0);
    line.ComSendText("nowhere");
    int16_t irq = 0;
    line.ComOpen(0, irq, 0, 0, 0, 3, 0);  // port 0: stays closed
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(DirectSerialTest, MissingDeviceIsAFault) {
    ::setenv("RERUDIRAR_COM1", "/dev/no-such-modem", 1);
    int16_t irq = 0;
    try {
        line.ComOpen(1, irq, 0, 0, 0, 3, 0);
        FAIL() << "opened a missing device";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::FileNotFound);
        EXPECT_NE(std::string(f.what()).find("/dev/no-such-modem"), std::string::npos);
    }
    EXPECT_FALSE(line.IsOpen());
}

}  // namespace
