// The sysop's shell as brimwatch and a local door run it: on the descriptors it is given,
// with nothing blocked or ignored, its status waited for; a Ctrl-C meant for
// the shell does not end the watcher, a stop signal still does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/interactiveshell.h"
#include "os/stopsignal.h"
#include "watch_scratch.h"

namespace {

std::string Script(const watchtest::Scratch& scratch, const std::string& body) {
    const std::string path = scratch.dir + "/shell";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
}

std::string ReadAll(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    return all;
}

// A shell run on pipes: what it wrote, its status.
struct ShellRun {
    int status;
    std::string out;
};

ShellRun RunOnPipes(const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ShellRun run;
    run.status = RunInteractiveShell(in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    run.out = ReadAll(out[0]);
    ::close(out[0]);
    return run;
}

TEST(BrimwatchShell, RunsTheSysopsShellOnTheTerminalCleanOfTheWatchersSignals) {
    watchtest::Scratch scratch;
    // Read with built-ins only: a shell waiting for a command it ran holds
    // its signals meanwhile.
    ::setenv("SHELL", Script(scratch, "read line\necho \"got $line\"\n"
                                      "while read -r l; do case \"$l\" in SigBlk:*|SigIgn:*) echo \"$l\";; esac; "
                                      "done </proc/$$/status\nexit 7\n").c_str(), 1);
    // What a watcher holds back or ignores while it runs.
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGWINCH);
    ::sigprocmask(SIG_BLOCK, &block, &saved);
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    const auto oldHup = ::signal(SIGHUP, SIG_IGN);
    const ShellRun run = RunOnPipes("typed\n");
    ::signal(SIGPIPE, oldPipe);
    ::signal(SIGHUP, oldHup);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);

    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "got typed\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    ::unsetenv("SHELL");
}

TEST(BrimwatchShell, WithoutShellItIsBinSh) {
    ::unsetenv("SHELL");
    const ShellRun run = RunOnPipes("echo \"$0\"; exit 5\n");
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, "/bin/sh\n");
}

TEST(BrimwatchShell, AShellThatCannotStartIs127) {
    watchtest::Scratch scratch;
    ::setenv("SHELL", (scratch.dir + "/no-such-shell").c_str(), 1);
    EXPECT_EQ(RunOnPipes("").status, 127);
    ::unsetenv("SHELL");
}

TEST(BrimwatchShell, TheKeyboardsInterruptIsTheShellsAndAStopIsTheWatchers) {
    watchtest::Scratch scratch;
    stopsignal::Catch();
    stopsignal::Reset();
    ::setenv("SHELL", Script(scratch, "kill -INT $PPID; kill -QUIT $PPID; exit 0\n").c_str(), 1);
    EXPECT_EQ(RunOnPipes("").status, 0);
    EXPECT_FALSE(stopsignal::Requested()) << "a Ctrl-C typed to the shell reached the watcher";

    ::setenv("SHELL", Script(scratch, "kill -TERM $PPID; exit 0\n").c_str(), 1);
    EXPECT_EQ(RunOnPipes("").status, 0);
    EXPECT_TRUE(stopsignal::Requested()) << "a SIGTERM while the shell runs ends the watcher after it";
    stopsignal::Release();
    stopsignal::Reset();
    ::unsetenv("SHELL");
}

}  // namespace
