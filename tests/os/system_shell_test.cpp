// The sysop's shell runs on the terminal it is given, with that terminal as
// its standard input and output, and the door waits for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "os/posixsystem.h"

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        char tmpl[] = "/tmp/brimshellXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (const char* s = std::getenv("SHELL")) oldShell = s;
    }
    void TearDown() override {
        if (oldShell.empty())
            ::unsetenv("SHELL");
        else
            ::setenv("SHELL", oldShell.c_str(), 1);
        ::close(master);
        ::close(slave);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Script(const std::string& body) {
        std::string path = dir + "/shell.sh";
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Screen() {
        std::string out;
        char buf[1024];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int master, slave;
    std::string dir, oldShell;
};

TEST_F(ShellTest, RunsTheSysopShellOnTheTerminal) {
    ::setenv("SHELL", Script("read line\necho \"shell got $line\"\nexit 3\n").c_str(), 1);
    ASSERT_EQ(::write(master, "hello\n", 6), 6);
    PosixSystem system(slave, slave);
    system.RunShell();
    EXPECT_EQ(system.LastShellStatus(), 3);
    EXPECT_NE(Screen().find("shell got hello"), std::string::npos);
}

TEST_F(ShellTest, FallsBackToBinSh) {
    ::unsetenv("SHELL");
    ASSERT_EQ(::write(master, "echo via-$((40+2)); exit 4\n", 27), 27);
    PosixSystem system(slave, slave);
    system.RunShell();
    EXPECT_EQ(system.LastShellStatus(), 4);
    EXPECT_NE(Screen().find("via-42"), std::string::npos);
}

// The door ignores SIGPIPE for its line; a shell must not inherit that.
TEST_F(ShellTest, ShellStartsWithDefaultSignals) {
    auto old = ::signal(SIGPIPE, SIG_IGN);
    ::setenv("SHELL", Script("kill -PIPE $$\nexit 0\n").c_str(), 1);
    PosixSystem system(slave, slave);
    system.RunShell();
    ::signal(SIGPIPE, old);
    EXPECT_EQ(system.LastShellStatus(), 128 + SIGPIPE);
}

TEST(PosixSystemBasics, HeadlessVersionAndEnvironment) {
    PosixSystem system;
    system.RunShell();  // no terminal: nothing runs
    EXPECT_EQ(system.LastShellStatus(), -1);
    int major = 0, minor = -1;
    system.Version(major, minor);
    EXPECT_GE(major, 3);
    ::setenv("BRIM_TEST_VAR", "C:\\PCB", 1);
    EXPECT_EQ(system.Getenv("BRIM_TEST_VAR"), "C:\\PCB");
    ::unsetenv("BRIM_TEST_VAR");
    EXPECT_EQ(system.Getenv("BRIM_TEST_VAR"), "");
}

}  // namespace
