// FOSSIL mode: the BBS's connection on descriptors the test chooses, a socket
// pair, pipes, or a pseudo-terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "line/fossilserial.h"

namespace {

int16_t OpenLine(SerialLine& line, int16_t port = 1) {
    int16_t status = 0;
    line.ComOpen(port, status, 0, 0, 0, 3, 1);
    return status;
}

void WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
}

class FossilSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0); }
    void TearDown() override {
        for (int fd : sv)
            if (fd >= 0) ::close(fd);
    }
    int sv[2] = {-1, -1};  // [0] the door's connection, [1] the BBS's side
};

TEST_F(FossilSocketTest, BytesBothWaysAndPresentStatus) {
    FossilSerial line(sv[0], sv[0]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    ASSERT_TRUE(line.IsOpen());
    EXPECT_EQ(line.WaitHandle(), sv[0]);
    EXPECT_FALSE(line.ComCarrierLost());
    EXPECT_EQ(line.ComReadChar(), 0);

    line.ComSendText("Hello\r\n");
    char buf[16] = {};
    ASSERT_EQ(::read(sv[1], buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), "Hello\r\n");

    ASSERT_EQ(::write(sv[1], "B\r", 2), 2);
    WaitReadable(sv[0]);
    EXPECT_TRUE(line.ComCharWaiting());
    EXPECT_EQ(line.ComReadChar(), 'B');
    EXPECT_EQ(line.ComReadChar(), '\r');
    EXPECT_EQ(line.ComReadChar(), 0);
}

// A send far larger than the socket's buffer waits for the reader and
// delivers everything in order.
TEST_F(FossilSocketTest, LongSendWaitsForTheReader) {
    FossilSerial line(sv[0], sv[0]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    std::string text;
    for (int i = 0; text.size() < 2'000'000; ++i) text += std::to_string(i) + ",";
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        while (got.size() < text.size()) {
            ssize_t n = ::read(sv[1], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    });
    line.EnableCarrierSignal(true);
    line.ComSendText(text);
    reader.join();
    EXPECT_FALSE(line.TakeCarrierSignal());
    EXPECT_TRUE(got == text) << "received " << got.size() << " of " << text.size();
}

TEST_F(FossilSocketTest, EndOfFileIsLostCarrier) {
    FossilSerial line(sv[0], sv[0]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    line.EnableCarrierSignal(true);
    ::close(sv[1]);
    sv[1] = -1;
    EXPECT_TRUE(line.ComCarrierLost());
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_TRUE(line.TakeCarrierSignal());
    line.ComSendText("anyone?");
    EXPECT_TRUE(line.TakeCarrierSignal());
}

TEST_F(FossilSocketTest, ReadingToEndOfFileIsLostCarrier) {
    FossilSerial line(sv[0], sv[0]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    ASSERT_EQ(::write(sv[1], "x", 1), 1);
    ::shutdown(sv[1], SHUT_WR);
    WaitReadable(sv[0]);
    EXPECT_EQ(line.ComReadChar(), 'x');
    EXPECT_EQ(line.ComReadChar(), 0);
    EXPECT_TRUE(line.ComCarrierLost());
}

TEST_F(FossilSocketTest, PurgeDrainsWhatIsReadable) {
    FossilSerial line(sv[0], sv[0]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    ASSERT_EQ(::write(sv[1], "\x1b[1;1R", 6), 6);
    WaitReadable(sv[0]);
    line.ComPurgeInput();
    EXPECT_EQ(line.ComReadChar(), 0);
    ASSERT_EQ(::write(sv[1], "n", 1), 1);
    WaitReadable(sv[0]);
    EXPECT_EQ(line.ComReadChar(), 'n');
}

// A caller's side that stops reading: the write end fails with EPIPE, which
// must neither kill the door (SIGPIPE) nor go unnoticed.
TEST(FossilPipes, BrokenPipeIsLostCarrier) {
    int toDoor[2], fromDoor[2];
    ASSERT_EQ(::pipe(toDoor), 0);
    ASSERT_EQ(::pipe(fromDoor), 0);
    {
        FossilSerial line(toDoor[0], fromDoor[1]);
        ASSERT_EQ(OpenLine(line), 0x1954);
        line.EnableCarrierSignal(true);
        line.ComSendText("one");
        EXPECT_FALSE(line.TakeCarrierSignal());
        char buf[8];
        ASSERT_EQ(::read(fromDoor[0], buf, sizeof buf), 3);
        ::close(fromDoor[0]);
        line.ComSendText(std::string(100000, 'z'));
        EXPECT_TRUE(line.TakeCarrierSignal());
        EXPECT_TRUE(line.ComCarrierLost());
    }
    ::close(toDoor[0]);
    ::close(toDoor[1]);
    ::close(fromDoor[1]);
}

TEST(FossilPipes, WriterGoneIsLostCarrier) {
    int toDoor[2], fromDoor[2];
    ASSERT_EQ(::pipe(toDoor), 0);
    ASSERT_EQ(::pipe(fromDoor), 0);
    FossilSerial line(toDoor[0], fromDoor[1]);
    ASSERT_EQ(OpenLine(line), 0x1954);
    EXPECT_FALSE(line.ComCarrierLost());
    ::close(toDoor[1]);
    EXPECT_TRUE(line.ComCarrierLost());
    line.ComClose();
    ::close(toDoor[0]);
    ::close(fromDoor[0]);
    ::close(fromDoor[1]);
}

TEST(FossilStatus, NotPresentWithoutUsableDescriptors) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    int closedFd = ::dup(p[0]);
    ::close(closedFd);
    struct Case {
        const char* what;
        int in, out;
    } cases[] = {
        {"input closed", closedFd, p[1]},
        {"output closed", p[0], closedFd},
        {"input write-only", p[1], p[1]},
        {"output read-only", p[0], p[0]},
    };
    for (const Case& c : cases) {
        FossilSerial line(c.in, c.out);
        int16_t status = 0x1954;
        line.ComOpen(1, status, 0, 0, 0, 3, 1);
        EXPECT_NE(status, 0x1954) << c.what;
        EXPECT_FALSE(line.IsOpen()) << c.what;
    }
    ::close(p[0]);
    ::close(p[1]);
}

// The host's terminal to read from and another descriptor to send on (the
// caller's pty on one stream, a pipe to a logger on the other): the one poll
// that looks for input also looks at the sending side, so its end is a lost
// carrier while input is waiting too, and input is still read as it comes.
TEST(FossilTerminal, TerminalInAndGoneOutputIsLostCarrier) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int fromDoor[2];
    ASSERT_EQ(::pipe(fromDoor), 0);
    {
        FossilSerial line(slave, fromDoor[1]);
        ASSERT_EQ(OpenLine(line), 0x1954);
        ASSERT_EQ(::write(master, "a", 1), 1);
        WaitReadable(slave);
        EXPECT_TRUE(line.ComCharWaiting());
        EXPECT_EQ(line.ComReadChar(), 'a');
        EXPECT_FALSE(line.ComCarrierLost());
        ASSERT_EQ(::write(master, "b", 1), 1);
        WaitReadable(slave);
        ::close(fromDoor[0]);
        EXPECT_TRUE(line.ComCarrierLost());
        EXPECT_FALSE(line.ComCharWaiting());
        line.ComClose();
    }
    ::close(fromDoor[1]);
    ::close(master);
    ::close(slave);
}

// A terminal on standard input is made raw for the session and given back as
// the BBS left it, flags included.
TEST(FossilTerminal, RawWhileOpenRestoredOnClose) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before;
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    int flagsBefore = ::fcntl(slave, F_GETFL);
    {
        FossilSerial line(slave, slave);
        ASSERT_EQ(OpenLine(line), 0x1954);
        termios now;
        ASSERT_EQ(::tcgetattr(slave, &now), 0);
        EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
        EXPECT_FALSE(now.c_oflag & OPOST);
        ASSERT_EQ(::write(master, "q\r", 2), 2);
        WaitReadable(slave);
        EXPECT_EQ(line.ComReadChar(), 'q');
        EXPECT_EQ(line.ComReadChar(), '\r');  // no CR-to-LF translation
        line.ComSendText("\n");
        char c = 0;
        ASSERT_EQ(::read(master, &c, 1), 1);
        EXPECT_EQ(c, '\n');  // no LF-to-CR-LF translation
        line.ComClose();
        termios after;
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
    }
    ::close(master);
    ::close(slave);
}

// A BBS that runs the door on its own terminal: that terminal is the door's
// controlling terminal, and its hang-up sends SIGHUP, which must end up as a
// lost carrier rather than killing the door before it writes the drop file.
TEST(FossilTerminal, HangUpOfTheControllingTerminalIsLostCarrier) {
    int master, slave;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(master);
        ::close(ready[0]);
        ::signal(SIGHUP, SIG_DFL);
        ::setsid();
        int tty = ::open(name, O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(2);
        FossilSerial line(tty, tty);
        int16_t status = 0;
        line.ComOpen(1, status, 0, 0, 0, 3, 1);
        if (status != 0x1954) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        pollfd p{tty, POLLIN, 0};
        ::poll(&p, 1, 10000);
        ::_exit(line.ComCarrierLost() ? 0 : 4);
    }
    ::close(ready[1]);
    ::close(slave);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(ready[0]);
}

}  // namespace
