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
