// The real door started as a sysop or a BBS would, up to where start-up ends
// it or the sysop plays a local game.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::CallerLine;
using e2e::DoorRun;
using e2e::PtyDoor;

class StartupEnd : public ::testing::Test {
protected:
    StartupEnd() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
    }
    DoorRun Run(std::vector<std::string> args, CallerLine line, bool sysop) {
        DoorRun run;
        run.args = std::move(args);
        run.workDir = dir.Path();
        run.line = line;
        run.sysopTerminal = sysop;
        // The door's pauses of three and four seconds pass ten times faster.
        run.fakeTime = "+0 x10";
        return run;
    }
    e2e::ScratchDir dir;
};

// LOCAL from the sysop's console: the game on the sysop's terminal, no drop
// file, and the play recorded under "SysOp".
TEST_F(StartupEnd, LocalGameOnTheSysopTerminal) {
    e2e::MakeConfig(dir.Path(), "DOOR.SYS");  // never read in a local session
    PtyDoor door(Run({"LOCAL"}, CallerLine::None, true));
    ASSERT_TRUE(door.WaitForSysopText("Brimvale Trivia v1.0")) << door.Dump();
    ASSERT_TRUE(door.WaitForSysopText("OPENING")) << door.Dump();
    ASSERT_TRUE(door.WaitForSysopText("Running on: Local")) << door.Dump();
    door.SysopType("\r");
    ASSERT_TRUE(door.WaitForSysopText("INSTRUCTIONS")) << door.Dump();
    door.SysopType("\r");
    ASSERT_TRUE(door.WaitForSysopText("Enter Choice")) << door.Dump();
    door.SysopType("q");
    ASSERT_TRUE(door.WaitForSysopText("Top Ten List")) << door.Dump();
    door.SysopType("n");
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_NE(e2e::ReadFile(dir / "player.dat").find("\"SysOp\"\r\n"), std::string::npos);
    EXPECT_FALSE(e2e::FileThere(dir / "DOOR.SYS"));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR"));
    EXPECT_TRUE(door.SysopTerminalRestored());
}

// LOCAL where no locale is named (LC_ALL=C, as a service starts it) and the
// screen holds the PC's blocks and arrows: a UTF-8 terminal, asked, shows
// them; one that answers as an 8-bit terminal gets stand-ins, and the sysop
// one notice saying why and what to do.
TEST_F(StartupEnd, LocalScreenShowsThePcsCharactersOrSaysWhyNot) {
    e2e::MakeConfig(dir.Path(), "DOOR.SYS");
    const std::string glyphs = "\xDB\xDC\xDF\x18\x19\x10\x11";
    e2e::WriteFile(dir / "open.ans", "\x1b[3;30H" + glyphs + "\x1b[5;20HOPENING\r\n");
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "8-bit terminal");
        std::filesystem::remove(dir / "ZUDEZU.ERR");
        std::filesystem::remove(dir / "player.dat");
        DoorRun run = Run({"LOCAL"}, CallerLine::None, true);
        run.sysopScreen.utf8 = utf8;
        PtyDoor door(run);
        ASSERT_TRUE(door.WaitForSysopText("OPENING")) << door.Dump();
        std::string shown;
        for (int i = 0; i < static_cast<int>(glyphs.size()); ++i)
            shown += static_cast<char>(door.SysopScreen().Char(3, 30 + i));
        EXPECT_EQ(shown, utf8 ? glyphs : "###^v><") << door.Dump();
        door.SysopType("\r");
        ASSERT_TRUE(door.WaitForSysopText("INSTRUCTIONS")) << door.Dump();
        door.SysopType("\r");
        ASSERT_TRUE(door.WaitForSysopText("Enter Choice")) << door.Dump();
        door.SysopType("q");
        ASSERT_TRUE(door.WaitForSysopText("Top Ten List")) << door.Dump();
        door.SysopType("n");
        ASSERT_TRUE(door.WaitForExit()) << door.Dump();
        const std::string log = e2e::FileThere(dir / "ZUDEZU.ERR") ? e2e::ReadFile(dir / "ZUDEZU.ERR") : "";
        if (utf8) {
            EXPECT_EQ(log, "");
            continue;
        }
        const std::string notice = "the door's terminal shows the PC's block and arrow characters as stand-ins";
        EXPECT_NE(log.find(notice), std::string::npos) << log;
        EXPECT_EQ(log.find(notice), log.rfind(notice)) << "said once: " << log;
        EXPECT_NE(log.find("LANG=C.UTF-8"), std::string::npos) << log;
    }
}

// A BBS that runs the door without a configuration path: the banner and the
// notice for the sysop, exit 0 after three (fast) seconds, nothing written.
TEST_F(StartupEnd, NoConfigurationPath) {
    PtyDoor door(Run({}, CallerLine::Direct, true));
    ASSERT_TRUE(door.WaitForSysopText("No Configuration file has been specified!")) << door.Dump();
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR"));
    EXPECT_EQ(door.CallerBytes(), "");
    EXPECT_TRUE(door.SysopTerminalRestored());
}

// A configuration file that is not there: error 53 in ZUDEZU.ERR, exit 0,
// in both modes and without a sysop terminal.
TEST_F(StartupEnd, MissingConfigurationFile) {
    for (CallerLine line : {CallerLine::Direct, CallerLine::Stdio}) {
        std::filesystem::remove(dir / "ZUDEZU.ERR");
        std::vector<std::string> args{"nowhere.cfg"};
        if (line == CallerLine::Stdio) args.push_back("/FD");
        PtyDoor door(Run(args, line, false));
        ASSERT_TRUE(door.WaitForExit()) << door.Dump();
        EXPECT_EQ(door.ExitCode(), 0);
        std::string log = e2e::ReadFile(dir / "ZUDEZU.ERR");
        EXPECT_EQ(log.rfind("ReruDirar: ERROR #  53  in Line 0  ON ", 0), 0u) << log;
        EXPECT_EQ(log.size(), 62u) << log;
        EXPECT_EQ(door.CallerBytes(), "");
    }
}

// A drop file of no known format: the three lines for the sysop, exit 0.
TEST_F(StartupEnd, UnknownDropFile) {
    e2e::MakeConfig(dir.Path(), "C:\\BBS\\CHAIN.TXT");
    PtyDoor door(Run({"brimval.cfg"}, CallerLine::Direct, true));
    ASSERT_TRUE(door.WaitForSysopText("Configuration error!  You must specify the path")) << door.Dump();
    ASSERT_TRUE(door.WaitForSysopText("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"));
    ASSERT_TRUE(door.WaitForExit()) << door.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_EQ(door.CallerBytes(), "");
}

}  // namespace
