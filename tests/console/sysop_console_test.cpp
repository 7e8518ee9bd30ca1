// Which terminal becomes the sysop's console: only LOCAL takes the door's
// own standard streams; a named console that is the caller's connection is
// refused; standard error that is the caller's line gets nothing.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console_pty.h"
#include "console/sysopconsole.h"

namespace {

// The door's standard streams replaced for one test.
class StandardStreams {
public:
    StandardStreams(int in, int out, int err) {
        for (int fd = 0; fd < 3; ++fd) saved_[fd] = dup(fd);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
    }
    ~StandardStreams() {
        for (int fd = 0; fd < 3; ++fd) {
            dup2(saved_[fd], fd);
            close(saved_[fd]);
        }
    }

private:
    int saved_[3];
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

struct ChoiceTest : ::testing::Test {
    ScopedEnv termType{"TERM", "xterm"};
    ScopedEnv lines{"LINES", nullptr};
    ScopedEnv columns{"COLUMNS", nullptr};
    ScopedLocale locale{"C.UTF-8"};
};

// Under a host the caller's pty is the door's standard input and output:
// without LOCAL the door never reads keys from it, whatever the mode.
TEST_F(ChoiceTest, OnlyLocalTakesTheStandardStreams) {
    Pty caller;
    int devnull = open("/dev/null", O_WRONLY);
    StandardStreams streams(caller.slave, caller.slave, devnull);
    close(devnull);
    for (bool fossil : {false, true}) {
        SysopConsoleRequest r;
        r.fossil = fossil;
        SysopConsoleChoice c = ChooseSysopConsole(r);
        EXPECT_EQ(c.terminal, nullptr) << (fossil ? "/FD" : "direct") << " without a named console";
        EXPECT_TRUE(c.problems.empty()) << Joined(c.problems);
    }
    SysopConsoleRequest local;
    local.local = true;
    SysopConsoleChoice c = ChooseSysopConsole(local);
    EXPECT_NE(c.terminal, nullptr) << "LOCAL plays at the door's own terminal";
}

TEST_F(ChoiceTest, NamedConsoleIsTheSysopsAndTheCallersKeysNeverArrive) {
    Pty caller, sysop;
    StandardStreams streams(caller.slave, caller.slave, caller.slave);
    SysopConsoleRequest r;
    r.fossil = true;
    r.consoleDevice = ttyname(sysop.slave);
    SysopConsoleChoice c = ChooseSysopConsole(r);
    ASSERT_NE(c.terminal, nullptr) << Joined(c.problems);
    caller.Type("\x1b[15~\x1b[A");
    sysop.Type("k");
    ASSERT_TRUE(WaitReadable(c.terminal->Keys().WaitHandle()));
    std::string keys;
    for (int i = 0; i < 3; ++i) keys += std::to_string(c.terminal->Keys().ReadKey()) + " ";
    EXPECT_EQ(keys, "107 0 0 ");
    EXPECT_EQ(ChooseErrorStream(r, c.terminal.get()), StderrNotices::Mode::Off)
        << "standard error is the caller's pty";
}

// The caller's own connection named as the console, in every spelling a
// sysop might use: refused with a reason, and the door runs headless.
TEST_F(ChoiceTest, TheCallersLineIsRefusedAsConsole) {
    Pty caller, handed, named;
    StandardStreams streams(caller.slave, caller.slave, caller.slave);
    const std::string pty = ttyname(caller.slave);
    const std::string handedName = ttyname(handed.slave);
    const std::string namedDevice = ttyname(named.slave);
    struct Case {
        const char* name;
        std::string device;
        bool fossil;
    } cases[] = {
        {"fossil, the pty by name", pty, true},
        {"fossil, /dev/stdin", "/dev/stdin", true},
        {"fossil, /proc/self/fd/1", "/proc/self/fd/1", true},
        {"direct, the COM device", pty, false},
        // Without "/FD" the standard streams may still be the caller's (a
        // host that runs the door on the caller's pty and names a port).
        {"direct, the standard streams' pty", pty, false},
        {"direct, /dev/stdout", "/dev/stdout", false},
        {"a descriptor the host handed over", handedName, false},
        {"a device the drop file names", namedDevice, false},
    };
    for (const Case& k : cases) {
        SysopConsoleRequest r;
        r.fossil = k.fossil;
        r.consoleDevice = k.device;
        r.callerDescriptors = {handed.slave};
        r.callerDevices = {namedDevice};
        r.isSerialDevice = [&](int fd) {
            struct stat a, b;
            return fstat(fd, &a) == 0 && stat(pty.c_str(), &b) == 0 && a.st_rdev == b.st_rdev;
        };
        SysopConsoleChoice c = ChooseSysopConsole(r);
        EXPECT_EQ(c.terminal, nullptr) << k.name;
        ASSERT_EQ(c.problems.size(), 1u) << k.name;
        EXPECT_NE(c.problems[0].find("refused: it is the caller's line"), std::string::npos)
            << k.name << ": " << c.problems[0];
    }
}

// A pipe as the line is the same object however it is named.
TEST_F(ChoiceTest, APipeLineIsRefusedAsConsole) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    SysopConsoleChoice c;
    {
        StandardStreams streams(in[0], out[1], out[1]);
        SysopConsoleRequest r;
        r.fossil = true;
        r.consoleDevice = "/proc/self/fd/0";
        c = ChooseSysopConsole(r);
        EXPECT_EQ(ChooseErrorStream(r, nullptr), StderrNotices::Mode::Off);
    }
    EXPECT_EQ(c.terminal, nullptr);
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_NE(c.problems[0].find("refused"), std::string::npos) << c.problems[0];
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST_F(ChoiceTest, UnusableConsolesAreNamedWithTheirReason) {
    Pty sysop;
    int devnull = open("/dev/null", O_RDWR);
    StandardStreams streams(devnull, devnull, devnull);
    close(devnull);
    struct Case {
        const char* name;
        const char* term;
        std::string device;
        const char* reason;
    } cases[] = {
        {"TERM unset", nullptr, ttyname(sysop.slave), "TERM is not set"},
        {"TERM dumb", "dumb", ttyname(sysop.slave), "TERM is dumb"},
        {"TERM unknown", "no-such-terminal", ttyname(sysop.slave), "unknown terminal type"},
        {"not a terminal", "xterm", "/dev/zero", "not a terminal"},
        {"missing device", "xterm", "/nonexistent/pts/9", "cannot be opened"},
    };
    for (const Case& k : cases) {
        ScopedEnv type("TERM", k.term);
        SysopConsoleRequest r;
        r.consoleDevice = k.device;
        SysopConsoleChoice c = ChooseSysopConsole(r);
        EXPECT_EQ(c.terminal, nullptr) << k.name;
        ASSERT_EQ(c.problems.size(), 1u) << k.name;
        EXPECT_NE(c.problems[0].find(k.reason), std::string::npos) << k.name << ": " << c.problems[0];
        EXPECT_NE(c.problems[0].find(k.device), std::string::npos) << k.name << ": " << c.problems[0];
    }
}

TEST_F(ChoiceTest, ASmallTerminalIsUsedWithAWarning) {
    Pty sysop;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ioctl(sysop.slave, TIOCSWINSZ, &ws);
    int devnull = open("/dev/null", O_RDWR);
    StandardStreams streams(devnull, devnull, devnull);
    close(devnull);
    SysopConsoleRequest r;
    r.consoleDevice = ttyname(sysop.slave);
    SysopConsoleChoice c = ChooseSysopConsole(r);
    EXPECT_NE(c.terminal, nullptr);
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_NE(c.problems[0].find("80 x 24"), std::string::npos) << c.problems[0];
    EXPECT_NE(c.problems[0].find("needs 80 x 25"), std::string::npos) << c.problems[0];
}

// Standard error: a log file hears at once; the sysop's own terminal (LOCAL)
// hears once the screen is given back; a terminal in a remote session is
// the caller's and hears nothing, and is never the console either.
TEST_F(ChoiceTest, ErrorStreamByWhatItIs) {
    Pty sysop, other;
    char name[] = "/tmp/brimlogXXXXXX";
    int log = mkstemp(name);
    ASSERT_GE(log, 0);
    unlink(name);
    int devnull = open("/dev/null", O_RDWR);
    struct Case {
        const char* name;
        int in;
        int err;
        bool local;
        StderrNotices::Mode mode;
        bool console;
    } cases[] = {
        {"a log file", devnull, log, false, StderrNotices::Mode::Immediate, true},
        {"the named console, remote", devnull, sysop.slave, false, StderrNotices::Mode::Off, false},
        {"another terminal, remote", devnull, other.slave, false, StderrNotices::Mode::Off, true},
        {"the door's own terminal, LOCAL", sysop.slave, sysop.slave, true,
         StderrNotices::Mode::HoldUntilRelease, true},
    };
    for (const Case& k : cases) {
        StandardStreams streams(k.in, k.in, k.err);
        SysopConsoleRequest r;
        r.local = k.local;
        r.consoleDevice = ttyname(sysop.slave);
        SysopConsoleChoice c = ChooseSysopConsole(r);
        EXPECT_EQ(c.terminal != nullptr, k.console) << k.name;
        EXPECT_EQ(ChooseErrorStream(r, c.terminal.get()), k.mode) << k.name;
    }
    close(log);
    close(devnull);
}

// Only a terminal can be a caller's serial line: standard error is asked
// about the COM devices (a read of /dev and a look at each one there) only
// when it is one, and then a COM device there hears nothing, LOCAL or not.
TEST_F(ChoiceTest, ErrorStreamIsAskedAboutComDevicesOnlyWhenATerminal) {
    Pty com;
    char name[] = "/tmp/brimlogXXXXXX";
    int log = mkstemp(name);
    ASSERT_GE(log, 0);
    unlink(name);
    int devnull = open("/dev/null", O_RDWR);
    struct Case {
        const char* name;
        int err;
        bool local;
        bool isCom;  // what the COM-device question answers
        StderrNotices::Mode mode;
        int asked;
    } cases[] = {
        {"a log file", log, false, true, StderrNotices::Mode::Immediate, 0},
        {"/dev/null", devnull, false, true, StderrNotices::Mode::Immediate, 0},
        {"a COM device, LOCAL", com.slave, true, true, StderrNotices::Mode::Off, 1},
        {"a terminal that is no COM device, LOCAL", com.slave, true, false,
         StderrNotices::Mode::Immediate, 1},
    };
    int streamsPipe[2];
    ASSERT_EQ(pipe(streamsPipe), 0);
    for (const Case& k : cases) {
        StandardStreams streams(streamsPipe[0], streamsPipe[1], k.err);
        SysopConsoleRequest r;
        r.local = k.local;
        int asked = 0;
        r.isSerialDevice = [&](int) {
            ++asked;
            return k.isCom;
        };
        EXPECT_EQ(ChooseErrorStream(r, nullptr), k.mode) << k.name;
        EXPECT_EQ(asked, k.asked) << k.name;
    }
    for (int fd : {streamsPipe[0], streamsPipe[1], log, devnull}) close(fd);
}

}  // namespace

namespace {

// Notices held while nobody knows whether standard error is the caller's:
// said once the line shows it is not, dropped when it is or when it never
// became known.
TEST(StderrNoticesTest, HeldUntilTheCallersLineIsKnown) {
    struct Case {
        const char* name;
        StderrNotices::Mode mode;
        int settle;  // -1 never, 0 not the caller's, 1 the caller's
        const char* said;
    } cases[] = {
        {"known not the caller's", StderrNotices::Mode::HoldUntilKnown, 0, "one\ntwo\n"},
        {"known the caller's", StderrNotices::Mode::HoldUntilKnown, 1, ""},
        {"never known", StderrNotices::Mode::HoldUntilKnown, -1, ""},
        {"at once, then the caller's", StderrNotices::Mode::Immediate, 1, "one\n"},
    };
    for (const Case& k : cases) {
        char name[] = "/tmp/brimerrXXXXXX";
        const int log = mkstemp(name);
        ASSERT_GE(log, 0);
        unlink(name);
        {
            int devnull = open("/dev/null", O_RDWR);
            StandardStreams streams(devnull, devnull, log);
            close(devnull);
            StderrNotices notices(k.mode);
            notices.Say("one");
            if (k.settle >= 0) notices.Settle(k.settle == 1);
            notices.Say("two");
            notices.Release();
        }
        std::string said(256, '\0');
        said.resize(static_cast<size_t>(pread(log, said.data(), said.size(), 0)));
        EXPECT_EQ(said, k.said) << k.name;
        close(log);
    }
}

}  // namespace
