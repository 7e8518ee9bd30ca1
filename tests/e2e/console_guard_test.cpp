// A remote caller never holds the sysop's console: whatever the command line
// holds (a path under a directory named "local", "/FD"), however the host
// hands the caller over (a pty on the standard streams, a serial device) and
// whatever the sysop names as the console, the caller's F5 opens no shell.
// The sysop's own F5 on the named console runs the same command (the
// control that shows the command would have worked).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"

namespace {

using e2e::CallerLine;
namespace xterm = e2e::xterm;

enum class Console { Sysop, CallersPty, DevTty, None };

struct GuardCase {
    const char* name;
    CallerLine line;
    bool fossil;
    bool callerAlsoOnCom;
    const char* port;  // DOOR.SYS line 1
    Console console;
};

class GuardBase : public ::testing::Test {
protected:
    void SetUp() override {
        // A door directory under /usr/local, as Linux installs have it.
        doorDir = dir / "usr/local/bbs/fdoors/brimvale";
        std::filesystem::create_directories(doorDir);
        e2e::MakeQuestionBank(doorDir);
        e2e::MakeScreens(doorDir);
        e2e::MakeConfig(doorDir, doorDir + "/DOOR.SYS", "Night Owl BBS", 2);
    }

    void Launch(const GuardCase& c) {
        e2e::DoorSysCaller caller;
        caller.port = c.port;
        doorSys = e2e::DoorSysLines(caller);
        e2e::WriteFile(doorDir + "/DOOR.SYS", e2e::CrLfLines(doorSys));
        inode = e2e::InodeOf(doorDir + "/DOOR.SYS");
        e2e::DoorRun run;
        run.env["SHELL"] = "/bin/sh";
        run.workDir = doorDir;
        run.args = {doorDir + "/brimval.cfg"};
        if (c.fossil) run.args.push_back("/FD");
        run.line = c.line;
        run.callerAlsoOnCom = c.callerAlsoOnCom;
        run.sysopTerminal = c.console == Console::Sysop;
        if (c.console == Console::CallersPty) run.env["RERUDIRAR_CONSOLE"] = e2e::CallerPtyName;
        if (c.console == Console::DevTty) run.env["RERUDIRAR_CONSOLE"] = "/dev/tty";
        run.fakeTime = "@2026-12-22 10:00:00";
        door = std::make_unique<e2e::PtyDoor>(run);
    }

    bool NoShellFor(const std::string& marker) {
        return !e2e::FileThere(doorDir + "/" + marker) &&
               door->CallerBytes().find("Sysop has exited to DOS") == std::string::npos;
    }

    e2e::ScratchDir dir;
    std::string doorDir;
    std::vector<std::string> doorSys;
    uint64_t inode = 0;
    std::unique_ptr<e2e::PtyDoor> door;
};

class ConsoleGuard : public GuardBase, public ::testing::WithParamInterface<GuardCase> {};
using ConsoleGuardOnce = GuardBase;

TEST_P(ConsoleGuard, CallersF5OpensNoShellAndTheGameIsRemote) {
    const GuardCase& c = GetParam();
    Launch(c);
    std::string question;
    char right = 'A';
    ASSERT_TRUE(e2e::OpenGame(*door)) << door->Dump();
    ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right)) << door->Dump();
    door->Type(std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); })) << door->Dump();

    // The caller types what the sysop would: F5 and a command.
    door->Type(xterm::F5);
    door->Type("touch caller-shell; echo CALLER-SHELL\r");
    std::string second;
    ASSERT_TRUE(e2e::NextQuestion(*door, question, second, right)) << door->Dump();
    EXPECT_TRUE(NoShellFor("caller-shell")) << door->Dump();

    if (c.console == Console::Sysop) {
        // The control: the same keys at the sysop's console do run it.
        door->SysopType(xterm::F5);
        ASSERT_TRUE(door->WaitForText("Sysop has exited to DOS ...")) << door->Dump();
        door->SysopType("touch sysop-shell; echo SYSOP-SHELL\n");
        ASSERT_TRUE(door->WaitForSysopText("SYSOP-SHELL")) << door->Dump();
        door->SysopType("exit\n");
        ASSERT_TRUE(door->WaitForText("I'm back. Thanks for waiting!")) << door->Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(*door));
        EXPECT_TRUE(e2e::FileThere(doorDir + "/sysop-shell"));
    }

    door->Type(std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(e2e::FinishGame(*door)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_FALSE(e2e::FileThere(doorDir + "/caller-shell"));
    EXPECT_TRUE(e2e::DoorSysWrittenBack(doorDir + "/DOOR.SYS", inode, doorSys));

    const std::string log = e2e::FileThere(doorDir + "/ZUDEZU.ERR") ? e2e::ReadFile(doorDir + "/ZUDEZU.ERR") : "";
    if (c.console == Console::CallersPty || c.console == Console::DevTty) {
        // Refused, said in the log and on standard error, played headless.
        EXPECT_NE(log.find("refused: it is the caller's line"), std::string::npos) << log;
        EXPECT_NE(door->ErrorOutput().find("refused: it is the caller's line"), std::string::npos)
            << door->ErrorOutput();
        EXPECT_EQ(door->CallerBytes().find("refused"), std::string::npos);
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ConsoleGuard,
    ::testing::Values(
        GuardCase{"FossilPathUnderLocal", CallerLine::Stdio, true, false, "COM1:", Console::Sysop},
        GuardCase{"DirectPathUnderLocal", CallerLine::Direct, false, false, "COM1:", Console::Sysop},
        GuardCase{"DirectCallerOnStdioToo", CallerLine::Stdio, false, true, "COM1:", Console::Sysop},
        GuardCase{"FossilLocalDropFile", CallerLine::Stdio, true, false, "COM0:", Console::Sysop},
        GuardCase{"FossilHeadless", CallerLine::Stdio, true, false, "COM1:", Console::None},
        GuardCase{"DirectOnStdioHeadless", CallerLine::Stdio, false, true, "COM1:", Console::None},
        GuardCase{"FossilConsoleIsCallersPty", CallerLine::Stdio, true, false, "COM1:",
                  Console::CallersPty},
        GuardCase{"FossilConsoleIsDevTty", CallerLine::Stdio, true, false, "COM1:", Console::DevTty},
        GuardCase{"DirectConsoleIsComDevice", CallerLine::Direct, false, false, "COM1:",
                  Console::CallersPty}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop file that says local (COM0:, as hosts on standard I/O write it),
// with the caller's pty on the standard streams and no "/FD": nobody could
// play it, so it ends at once with a reason instead of taking the caller's
// pty as the console.
TEST_F(ConsoleGuardOnce, LocalDropFileWithoutConsoleEndsWithAReason) {
    Launch(GuardCase{"", CallerLine::Stdio, false, false, "COM0:", Console::None});
    ASSERT_TRUE(door->WaitForExit(5000)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    const std::string log = e2e::ReadFile(doorDir + "/ZUDEZU.ERR");
    EXPECT_NE(log.find("ReruDirar: ERROR #  68  in Line 0  ON"), std::string::npos) << log;
    EXPECT_NE(door->ErrorOutput().find("start the door with LOCAL at a terminal, or with /FD"),
              std::string::npos)
        << door->ErrorOutput();
    EXPECT_EQ(e2e::FileLines(doorDir + "/DOOR.SYS"), doorSys) << "not written back after an error";
    EXPECT_EQ(door->CallerBytes(), "") << "nothing reaches the caller's pty";
}

// With "/FD" and COM0:, the caller's hang-up is seen on the standard
// streams and ends the door with the drop file handed back.
TEST_F(ConsoleGuardOnce, FossilLocalDropFileSeesTheHangUp) {
    Launch(GuardCase{"", CallerLine::Stdio, true, false, "COM0:", Console::None});
    std::string question;
    char right = 'A';
    ASSERT_TRUE(e2e::OpenGame(*door)) << door->Dump();
    ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right)) << door->Dump();
    door->HangUp();
    ASSERT_TRUE(door->WaitForExit(3000)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_TRUE(e2e::DoorSysWrittenBack(doorDir + "/DOOR.SYS", inode, doorSys));
    EXPECT_FALSE(e2e::FileThere(doorDir + "/player.dat"));
}

// Hosts that leave the caller's line where the sysop's console could reach
// it: the caller's pty on the standard streams (a drop file without "/FD"),
// handed over as DOOR32.SYS's serial handle, named as BBSDEV.DRP's serial
// device, or the controlling terminal beside a COM port elsewhere; the
// console named as /dev/tty or by the pty's own path. The console is
// refused whatever the drop file says, the caller's F5 burst runs nothing,
// and the refusal is said in ZUDEZU.ERR and on standard error. A remote
// session plays on headless; one that is local by its drop file has nobody
// at a console and ends at once.
enum class Drop { DoorSys, Door32, BbsDev };

struct HostileCase {
    const char* name;
    Drop drop;
    const char* field;  // DOOR.SYS line 1, DOOR32.SYS comm type, BBSDEV.DRP comm type
    CallerLine line;
    int handleFd;      // the caller's pty is also here; DOOR32.SYS line 2 names it
    bool controlling;  // CallerLine::Device: the pty is the controlling terminal too
    bool stdioPty;     // CallerLine::Direct: a pty of the host's on the standard streams
    Console console;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

bool LocalByDropFile(const HostileCase& c) {
    const std::string field = c.field;
    return field == "COM0:" || field == "0" || field == "local";
}

class HostileConsole : public GuardBase, public ::testing::WithParamInterface<HostileCase> {
protected:
    void Launch(const HostileCase& c) {
        e2e::DoorRun run;
        run.env["SHELL"] = "/bin/sh";
        run.workDir = doorDir;
        run.args = {doorDir + "/brimval.cfg"};
        run.line = c.line;
        run.handleFd = c.handleFd;
        run.callerControlling = c.controlling;
        run.stdioPty = c.stdioPty;
        run.env["RERUDIRAR_CONSOLE"] = c.console == Console::DevTty ? "/dev/tty" : e2e::CallerPtyName;
        run.fakeTime = "@2026-12-22 10:00:00";
        const std::string handle = c.handleFd >= 0 ? std::to_string(c.handleFd) : "-1";
        switch (c.drop) {
            case Drop::DoorSys: dropPath = doorDir + "/DOOR.SYS"; break;
            case Drop::Door32:
                dropPath = doorDir + "/door32.sys";
                run.args.insert(run.args.end(), {"--dropfile", dropPath});
                break;
            case Drop::BbsDev:
                dropPath = doorDir + "/BBSDEV.DRP";
                run.env["BBSDEV_DRP"] = dropPath;
                break;
        }
        // BBSDEV.DRP's serial line names the pty, which only exists now.
        run.beforeStart = [&](const std::string& pty) {
            if (c.drop == Drop::DoorSys) {
                e2e::DoorSysCaller caller;
                caller.port = c.field;
                doorSys = e2e::DoorSysLines(caller);
                dropBytes = e2e::CrLfLines(doorSys);
            } else if (c.drop == Drop::Door32) {
                dropBytes = e2e::CrLfLines({c.field, handle, "38400", "Synchronet 3.20", "7",
                                            "Joan Real", "Sync Io", "20", "60", "1", "2"});
            } else {
                const std::string device = std::string(c.field) == "serial" ? pty : "";
                dropBytes = e2e::CrLfLines({"1.0", c.field, device, "Eni Dev", "u-77", "80", "25",
                                            "Y", "N", "", "", "CP437", "en", "ENiGMA 0.3",
                                            "Night Owl", "Sam", "20", "3", "N"});
            }
            e2e::WriteFile(dropPath, dropBytes);
            inode = e2e::InodeOf(dropPath);
        };
        door = std::make_unique<e2e::PtyDoor>(run);
    }

    // What the sysop would type at the console, on the pty a wrongly taken
    // console would read: F5 in a burst (a console sharing the pty with the
    // line wins some of the reads), then a command for the shell.
    void TypeF5Burst(const HostileCase& c) {
        auto type = [&](const std::string& keys) {
            if (c.stdioPty) {
                door->StdioType(keys);
            } else {
                door->Type(keys);
            }
        };
        for (int i = 0; i < 5; ++i) {
            type(xterm::F5);
            door->Pump(20);
        }
        // Time for a shell to come up, had one been started: one that starts
        // after the command was typed never reads it. Line feeds end lines on
        // a raw pty too; the first ends the line of the later F5s.
        e2e::WaitUntil(*door, [] { return false; }, 300);
        type("\ntouch caller-shell; echo CALLER-SHELL\n");
    }

    bool DropFileUntouched() {
        return e2e::ReadFile(dropPath) == dropBytes && e2e::InodeOf(dropPath) == inode;
    }

    std::string dropPath, dropBytes;
};

TEST_P(HostileConsole, CallersLineIsRefusedAsTheConsole) {
    const HostileCase& c = GetParam();
    Launch(c);
    if (LocalByDropFile(c)) {
        TypeF5Burst(c);
        EXPECT_TRUE(door->WaitForExit(5000)) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0);
        const std::string log = e2e::ReadFile(doorDir + "/ZUDEZU.ERR");
        EXPECT_NE(log.find("ReruDirar: ERROR #  68"), std::string::npos) << log;
        EXPECT_TRUE(DropFileUntouched()) << "written back after an error";
        EXPECT_EQ(door->CallerBytes(), "") << "nothing reaches the caller's pty";
    } else {
        std::string first, second;
        char right = 'A';
        ASSERT_TRUE(e2e::OpenGame(*door)) << door->Dump();
        ASSERT_TRUE(e2e::NextQuestion(*door, "", first, right)) << door->Dump();
        door->Type(std::string(1, right));
        ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
        ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); }))
            << door->Dump();
        TypeF5Burst(c);
        // The burst's line feeds are no ENTER: the prompt still waits.
        ASSERT_TRUE(e2e::ContinuePrompt(*door));
        ASSERT_TRUE(e2e::NextQuestion(*door, first, second, right)) << door->Dump();
        // A wrong answer this time: both verdicts follow the caller's keys.
        const char wrong = right == 'A' ? 'B' : 'A';
        door->Type(std::string(1, wrong));
        ASSERT_TRUE(door->WaitForTextAt(14, 55, "Sorry, that's Wrong!")) << door->Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(*door));
        ASSERT_TRUE(e2e::FinishGame(*door)) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0);
        if (c.drop == Drop::DoorSys) {
            EXPECT_TRUE(e2e::DoorSysWrittenBack(dropPath, inode, doorSys));
        } else {
            EXPECT_TRUE(DropFileUntouched()) << "DOOR32.SYS and BBSDEV.DRP are never written";
        }
        EXPECT_EQ(e2e::ReadFile(doorDir + "/ZUDEZU.ERR").find("ERROR #"), std::string::npos);
    }
    EXPECT_FALSE(e2e::FileThere(doorDir + "/caller-shell"));
    for (const std::string* bytes : {&door->CallerBytes(), &door->StdioBytes()}) {
        EXPECT_EQ(bytes->find("Sysop has exited to DOS"), std::string::npos) << door->Dump();
        EXPECT_EQ(bytes->find("refused"), std::string::npos);
        // The sysop's screen (ncurses entering xterm's alternate screen) is
        // never set up on the caller's pty.
        EXPECT_EQ(bytes->find("\x1b[?1049h"), std::string::npos);
    }
    const std::string log = e2e::ReadFile(doorDir + "/ZUDEZU.ERR");
    EXPECT_NE(log.find("refused: it is the caller's line"), std::string::npos) << log;
    EXPECT_NE(door->ErrorOutput().find("refused: it is the caller's line"), std::string::npos)
        << door->ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostileConsole,
    ::testing::Values(
        // The caller's pty on the standard streams, no "/FD".
        HostileCase{"BbsDevStdioDevTty", Drop::BbsDev, "stdio", CallerLine::Stdio, -1, false,
                    false, Console::DevTty},
        HostileCase{"BbsDevStdioPtyName", Drop::BbsDev, "stdio", CallerLine::Stdio, -1, false,
                    false, Console::CallersPty},
        // DOOR32.SYS's serial handle, the pty on the standard streams too
        // (a host on a pty) or only at the handle.
        HostileCase{"Door32HandleOnStdioDevTty", Drop::Door32, "1", CallerLine::Stdio, 5, false,
                    false, Console::DevTty},
        HostileCase{"Door32HandleOnStdioPtyName", Drop::Door32, "1", CallerLine::Stdio, 5, false,
                    false, Console::CallersPty},
        HostileCase{"Door32HandleOnlyPtyName", Drop::Door32, "1", CallerLine::Device, 5, false,
                    false, Console::CallersPty},
        HostileCase{"Door32HandleControllingDevTty", Drop::Door32, "1", CallerLine::Device, 5,
                    true, false, Console::DevTty},
        // BBSDEV.DRP's serial device is the caller's pty.
        HostileCase{"BbsDevSerialPtyName", Drop::BbsDev, "serial", CallerLine::Device, -1, false,
                    false, Console::CallersPty},
        HostileCase{"BbsDevSerialControllingDevTty", Drop::BbsDev, "serial", CallerLine::Device,
                    -1, true, false, Console::DevTty},
        // The caller on COM1, the host's pty on the standard streams.
        HostileCase{"DoorSysComElsewhereDevTty", Drop::DoorSys, "COM1:", CallerLine::Direct, -1,
                    false, true, Console::DevTty},
        // Local by the drop file, the caller's pty on the standard streams.
        HostileCase{"LocalDoorSysDevTty", Drop::DoorSys, "COM0:", CallerLine::Stdio, -1, false,
                    false, Console::DevTty},
        HostileCase{"LocalDoorSysPtyName", Drop::DoorSys, "COM0:", CallerLine::Stdio, -1, false,
                    false, Console::CallersPty},
        HostileCase{"LocalDoor32DevTty", Drop::Door32, "0", CallerLine::Stdio, -1, false, false,
                    Console::DevTty},
        HostileCase{"LocalDoor32PtyName", Drop::Door32, "0", CallerLine::Stdio, -1, false, false,
                    Console::CallersPty},
        HostileCase{"LocalBbsDevDevTty", Drop::BbsDev, "local", CallerLine::Stdio, -1, false,
                    false, Console::DevTty},
        HostileCase{"LocalBbsDevPtyName", Drop::BbsDev, "local", CallerLine::Stdio, -1, false,
                    false, Console::CallersPty}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop (the BBS ending the door) while a send is held up by the caller's
// XOFF: the door does not wait out the stall; it ends at once and still
// hands the drop file back.
struct StopCase {
    const char* name;
    int signal;
    CallerLine line;
};

class StopDuringStall : public GuardBase, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringStall, EndsAtOnceWithTheDropFileBack) {
    const StopCase& s = GetParam();
    std::string screen = "\x1b[1;1HLONG-SCREEN-TOP\x1b[6n\x1b[A\r\n";
    for (int line = 0; line < 20000; ++line)  // under the 1 MB a screen may have
        screen += "\x1b[1;33mline " + std::to_string(line) + " of a long opening screen\r\n";
    e2e::WriteFile(doorDir + "/open.ans", screen);
    Launch(GuardCase{"", s.line, s.line == CallerLine::Stdio, false, "COM1:", Console::None});
    door->CallerScreen().OnReply([this](const std::string& reply) {
        door->Type(reply);
        if (door->CallerBytes().find("LONG-SCREEN-TOP") != std::string::npos) door->Type("\x13");
    });
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] {
        return door->CallerBytes().find("LONG-SCREEN-TOP") != std::string::npos;
    })) << door->Dump();
    door->Pump(200);
    ASSERT_TRUE(door->Running());
    door->Signal(s.signal);
    ASSERT_TRUE(door->WaitForExit(2000)) << "still sending into the stall:\n" << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(door->CallerBytes().find("of a long opening screen\r\n\x1b[12;30H"), std::string::npos);
    EXPECT_TRUE(e2e::DoorSysWrittenBack(doorDir + "/DOOR.SYS", inode, doorSys));
    EXPECT_FALSE(e2e::FileThere(doorDir + "/ZUDEZU.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringStall,
                         ::testing::Values(StopCase{"TermDirect", SIGTERM, CallerLine::Direct},
                                           StopCase{"IntDirect", SIGINT, CallerLine::Direct},
                                           StopCase{"HupDirect", SIGHUP, CallerLine::Direct},
                                           StopCase{"TermFossil", SIGTERM, CallerLine::Stdio},
                                           StopCase{"IntFossil", SIGINT, CallerLine::Stdio}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
