// The input loop on the real platform: a door waiting for its caller sleeps.
// A child process waits three seconds in InputLine on a pseudo-terminal line
// with the real waiter and clock, and measures its own processor time.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "display/timecheck.h"
#include "dropfile/callerrecord.h"
#include "line/directserial.h"
#include "console/nullkeys.h"
#include "machine/platform.h"
#include "machine/pollwaiter.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

int64_t CpuMicroseconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto us = [](const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; };
    return us(use.ru_utime) + us(use.ru_stime);
}

// Runs in the child: a remote caller who types nothing, InputLine with a
// 3-second time-out. Gives "result cpu-us wall-us".
std::string WaitInTheChild(const std::string& lineDevice) {
    ::setenv("RERUDIRAR_COM1", lineDevice.c_str(), 1);
    DirectSerial line;
    ConsoleModel console;
    NullKeys keys;
    SystemClock clock;
    PollWaiter waiter;
    Platform& p = Sys();
    p = Platform{};
    p.serial = &line;
    p.console = &console;
    p.keys = &keys;
    p.clock = &clock;
    p.waiter = &waiter;

    Door = DoorState{};
    Caller = CallerRecord{};
    Door.CrLf = "\r\n";
    Door.EscChar = "\x1b";
    Door.SpaceChar = " ";
    Door.CursorRow = 1;
    Door.CursorColumn = 1;
    Door.KeyboardTimeout = 240;
    Door.DoorStartMinute = static_cast<int16_t>(SecondsOfDay() / 60);
    Caller.LogonMinute = Door.DoorStartMinute;
    Caller.MinutesLeft = 60;
    Door.TimeLeft = 60;
    Caller.LocalMode = 0;
    Caller.LocalDisplay = -1;
    Caller.AnsiActive = -1;
    Caller.AnsiGraphics = -1;
    Caller.ComPort = 1;
    int16_t irq = 0;
    line.ComOpen(1, irq, 0, 0, 0, 3, 0);
    line.EnableCarrierSignal(true);

    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t cpuStart = CpuMicroseconds();
    InputLine(0, 3, 10, 0, 1, "", 11, 0, 0, 0, 1);
    const int64_t cpu = CpuMicroseconds() - cpuStart;
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - wallStart)
                          .count();
    line.ComClose();
    return Door.InputResult + " " + std::to_string(cpu) + " " + std::to_string(wall);
}

TEST(InputLineOnTheRealPlatform, WaitingUsesUnderTwoPercentOfACore) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::close(master);
        std::string result;
        try {
            result = WaitInTheChild(name);
        } catch (...) {
            result = "ended";
        }
        if (::write(report[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(slave);

    // Keeps the caller's end open (the carrier) and reads what the door says.
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = ::read(report[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    ::close(master);

    char result[16] = {};
    long long cpu = -1, wall = -1;
    ASSERT_EQ(std::sscanf(said.c_str(), "%15s %lld %lld", result, &cpu, &wall), 3) << said;
    EXPECT_STREQ(result, "-1");
    EXPECT_GE(wall, 3000000);
    EXPECT_LT(wall, 4500000);
    EXPECT_LT(cpu * 50, wall) << "processor time " << cpu << " us over " << wall << " us";
    std::printf("InputLine waited %lld us using %lld us of processor time\n", wall, cpu);
}

}  // namespace
