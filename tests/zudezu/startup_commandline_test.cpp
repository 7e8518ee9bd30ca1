// InitDoor's reading of the command line and the configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dropfile/callerrecord.h"
#include "files/filescommon.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/startup_support.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

class StartupTest : public DoorTest {
protected:
    StartupTest() {
        Door.ProgramTitle = "Brimvale Trivia";
        Door.ProgramVersion = " v1.0";
        Door.KeyboardTimeout = 240;
    }

    // A configuration file (lower case on disk; the door upper-cases the
    // command line) naming a DOOR.SYS of a remote caller in this directory.
    void RemoteInstallation(const e2e::DoorSysCaller& caller = {}) {
        e2e::WriteFile("node1.cfg", e2e::CrLfLines({"  " + dir.Path() + "/door.sys  ",
                                                     "  Night Owl BBS ", " Sam", "Sysop  "}));
        e2e::WriteFile("door.sys", e2e::CrLfLines(e2e::DoorSysLines(caller)));
    }

    int Start(const std::string& commandLine) {
        return RunUntilExit([&] { InitDoor(commandLine); });
    }

    std::string ErrorLog() { return e2e::ReadFile("ZUDEZU.ERR"); }

    e2e::ScratchDir dir{true};
};

// The word "LOCAL", in any letter case, starts the sysop's own session
// without any file.
TEST_F(StartupTest, LocalWordStartsWithoutFiles) {
    for (const char* line : {"LOCAL", "local", "  LoCaL", "missing.cfg local", "x.cfg /FD LOCAL"}) {
        SCOPED_TRACE(line);
        Door = DoorState{};
        Caller = CallerRecord{};
        serial.opens = 0;
        ASSERT_EQ(Start(line), -1);
        EXPECT_EQ(Caller.UserName, "SysOp");
        EXPECT_EQ(Caller.FirstName, "SysOp");
        EXPECT_EQ(Caller.MinutesLeft, 999);
        EXPECT_EQ(Caller.TimesOn, 1);
        EXPECT_EQ(Door.BbsName, "Local");
        EXPECT_EQ(Caller.LocalMode, 1);
        EXPECT_EQ(Caller.LocalDisplay, -1);
        EXPECT_EQ(Caller.AnsiActive, -1);
        EXPECT_EQ(Caller.ConnectRate, "LOCAL");
        EXPECT_EQ(Caller.LockedRate, "LOCAL");
        EXPECT_EQ(Caller.LogonTime, "12:00");
        EXPECT_EQ(Caller.LogonMinute, 720);
        EXPECT_EQ(Caller.LastCallDate, "122226");  // 12-22-2026 as MMDDYY
        EXPECT_EQ(Door.DoorStartMinute, 720);
        EXPECT_EQ(Door.LastKeyTime, 12 * 3600);
        EXPECT_EQ(serial.opens, 0);
        EXPECT_FALSE(Sys().serial->CarrierSignalEnabled());
    }
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
}

// Switches are whole words: a path that holds "local", "/fd" or a "/" (every
// absolute Linux path) is only a path, and the session is the drop file's.
TEST_F(StartupTest, SwitchLettersInsideAPathAreOnlyAPath) {
    for (const char* sub : {"local", "LOCAL", "fdoors", "bbs/local/fd"}) {
        SCOPED_TRACE(sub);
        Door = DoorState{};
        Caller = CallerRecord{};
        serial.opens = 0;
        const std::string where = dir.Path() + "/" + sub;
        std::filesystem::create_directories(where);
        e2e::WriteFile(where + "/node1.cfg",
                       e2e::CrLfLines({dir.Path() + "/door.sys", "Night Owl BBS", "Sam", "Sysop"}));
        e2e::WriteFile("door.sys", e2e::CrLfLines(e2e::DoorSysLines()));
        ASSERT_EQ(Start(where + "/node1.cfg"), -1) << ErrorLog();
        EXPECT_EQ(Caller.LocalMode, 0);
        EXPECT_EQ(Caller.UserName, "John Smith");
        EXPECT_EQ(Door.UseFossil, 0);
        EXPECT_EQ(Door.ComIrq, 0);
        EXPECT_EQ(serial.lastUseFossil, 0);
        EXPECT_TRUE(serial.open);
        serial.ComClose();
        serial.EnableCarrierSignal(false);
    }
}

// A drop file that says local (COM0:) with "/FD": the caller is on the
// standard streams, so the session is remote and the line is opened.
TEST_F(StartupTest, FossilWithALocalDropFileIsRemote) {
    e2e::DoorSysCaller local;
    local.port = "COM0:";
    RemoteInstallation(local);
    ASSERT_EQ(Start("node1.cfg /FD"), -1) << ErrorLog();
    EXPECT_EQ(Caller.LocalMode, 0);
    EXPECT_TRUE(serial.open);
    EXPECT_EQ(serial.lastUseFossil, 1);
    EXPECT_GE(serial.lastPort, 1);
    EXPECT_TRUE(serial.CarrierSignalEnabled());
}

// A session that is local by its drop file, with nobody at a sysop's
// terminal, cannot be played: it ends with a clear error instead of taking
// the caller's connection as the console.
TEST_F(StartupTest, LocalDropFileWithoutATerminalEndsWithAReason) {
    e2e::DoorSysCaller local;
    local.port = "COM0:";
    RemoteInstallation(local);
    Sys().headless = true;
    keys.Press(' ');
    EXPECT_EQ(Start("node1.cfg"), 0);
    Sys().headless = false;
    EXPECT_NE(ErrorLog().find("ReruDirar: ERROR #  68  in Line 0  ON"), std::string::npos) << ErrorLog();
    const std::string told = notices.All();
    EXPECT_NE(told.find("error 68 (Device unavailable)"), std::string::npos) << told;
    EXPECT_NE(told.find("start the door with LOCAL at a terminal, or with /FD"), std::string::npos)
        << told;
    EXPECT_FALSE(serial.open);
}

// The interrupt line and the FOSSIL switch, and the configuration path cut
// at the first blank.
TEST_F(StartupTest, SwitchesChooseTheLine) {
    struct Case {
        const char* line;
        const char* irqEnv;
        int16_t irq;
        int16_t fossil;
    };
    const Case cases[] = {
        {"node1.cfg /5 /FD", nullptr, 5, 1},
        {"node1.cfg /FD", nullptr, 0, 1},  // the characters after "/" are "FD"
        {"node1.cfg /fd", nullptr, 0, 1},
        {"node1.cfg /3", nullptr, 3, 0},
        {"node1.cfg /%IRQ%", "7", 7, 0},
        {"node1.cfg *%IRQ% /FD", "10", 10, 1},
        {"node1.cfg %IRQ%", "7", 0, 0},  // without "/" or "*" no line is given
        {"node1.cfg *4", nullptr, 4, 0},
        {"node1.cfg /FD /12", nullptr, 12, 1},
        {"node1.cfg /FDX", nullptr, 0, 0},  // a word of its own, not a prefix
        {"node1.cfg", "7", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Door = DoorState{};
        Caller = CallerRecord{};
        system.env.clear();
        if (c.irqEnv) system.env["IRQ"] = c.irqEnv;
        RemoteInstallation();
        ASSERT_EQ(Start(c.line), -1);
        EXPECT_EQ(Door.ComIrq, c.irq);
        EXPECT_EQ(Door.UseFossil, c.fossil);
        EXPECT_EQ(Door.CommandTail.substr(0, 9), "NODE1.CFG");
        EXPECT_TRUE(serial.open);
        EXPECT_EQ(serial.lastPort, 1);
        EXPECT_EQ(serial.lastHandshake, 3);
        EXPECT_EQ(serial.lastUseFossil, c.fossil);
        EXPECT_TRUE(serial.CarrierSignalEnabled());
        if (c.fossil) {
            EXPECT_EQ(Door.FossilStatus, 0x1954);
        }
        serial.ComClose();
        serial.EnableCarrierSignal(false);
    }
}

// The literal stream, by a word of its own or by the setting; the line is
// told before its first byte.
TEST_F(StartupTest, LiteralWireByWordOrSetting) {
    struct Case {
        const char* line;
        const char* wire;  // RERUDIRAR_WIRE, or none
        bool literal;
    };
    const Case cases[] = {
        {"node1.cfg", nullptr, false},
        {"node1.cfg /LITERAL", nullptr, true},
        {"node1.cfg /literal /FD", nullptr, true},
        {"node1.cfg /LITERALLY", nullptr, false},  // a word of its own, not a prefix
        {"node1.cfg", "literal", true},
        {"node1.cfg", "Literal", true},
        {"node1.cfg", "encoded", false},
        {"node1.cfg", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + (c.wire ? c.wire : "-"));
        Door = DoorState{};
        Caller = CallerRecord{};
        system.env.clear();
        if (c.wire) system.env["RERUDIRAR_WIRE"] = c.wire;
        serial.SetLiteralWire(!c.literal);
        RemoteInstallation();
        ASSERT_EQ(Start(c.line), -1);
        EXPECT_TRUE(serial.open);
        EXPECT_EQ(serial.LiteralWire(), c.literal);
        serial.ComClose();
        serial.EnableCarrierSignal(false);
    }
}

// Line 1's variables are replaced by the environment, in the upper-cased
// path; the other three lines are trimmed.
TEST_F(StartupTest, ConfigurationLinesAndVariables) {
    e2e::WriteFile("node7.cfg",
                   e2e::CrLfLines({"%pcbdrive%%PCBDIR%\\%PCBNODE%%WCNODEID%\\door.sys",
                                   "  Night Owl BBS ", " Sam", "Sysop  "}));
    std::filesystem::create_directories("pcb/node7");
    e2e::WriteFile("pcb/node7/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    system.env["PCBDRIVE"] = dir.Path();
    system.env["PCBDIR"] = "/pcb";
    system.env["PCBNODE"] = "node";
    system.env["WCNODEID"] = "7";
    ASSERT_EQ(Start("NODE7.CFG"), -1);
    // The values go in as the environment spells them; the line's own text
    // is upper-cased.
    EXPECT_EQ(Door.DropFilePath, dir.Path() + "/pcb\\node7\\DOOR.SYS");
    EXPECT_EQ(Caller.UserName, "John Smith");
    EXPECT_EQ(Door.BbsName, "Night Owl BBS");
    EXPECT_EQ(Caller.SysopFirstName, "Sam");
    EXPECT_EQ(Caller.SysopLastName, "Sysop");
    EXPECT_EQ(Caller.SysopName, "Sam Sysop");
}

// The command line and the configuration's first line are upper-cased; their
// files are still found under the sysop's own spelling, without reading any
// directory, and a variable's value keeps its case.
TEST_F(StartupTest, UpperCasedPathsAreFoundAsTheSysopWroteThem) {
    std::filesystem::create_directories("Bbs/Node7");
    e2e::WriteFile("Node7.cfg", e2e::CrLfLines({dir.Path() + "/Bbs/%pcbnode%/door.sys",
                                                "Night Owl BBS", "Sam", "Sysop"}));
    e2e::WriteFile("Bbs/Node7/door.sys", e2e::CrLfLines(e2e::DoorSysLines()));
    system.env["PCBNODE"] = "Node7";
    std::string upper = dir.Path();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int searches = files::detail::DirectorySearches();
    ASSERT_EQ(Start("Node7.cfg"), -1);
    EXPECT_EQ(Door.DropFilePath, upper + "/BBS/Node7/DOOR.SYS");
    EXPECT_EQ(Caller.UserName, "John Smith");
    EXPECT_EQ(Door.BbsName, "Night Owl BBS");
    EXPECT_EQ(files::detail::DirectorySearches(), searches);
}

// An unset variable counts as empty.
TEST_F(StartupTest, UnsetVariableIsEmpty) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({"%PCBDRIVE%door.sys", "BBS", "A", "B"}));
    e2e::WriteFile("door.sys", e2e::CrLfLines(e2e::DoorSysLines()));
    ASSERT_EQ(Start("node1.cfg"), -1);
    EXPECT_EQ(Door.DropFilePath, "DOOR.SYS");
    EXPECT_EQ(Caller.DropFileKind, 3);
}

// GTUSER.BBS names neither port nor node: lines 5 and 6 of the configuration
// file give them, each only when present, below 1 taken as 1.
TEST_F(StartupTest, GtUserPortAndNodeFromConfiguration) {
    struct Case {
        std::vector<std::string> extra;
        int16_t port, node;
    };
    const Case cases[] = {
        {{"2", "3"}, 2, 3},
        {{" 4 ", "0"}, 4, 1},
        {{"-2"}, 1, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Door = DoorState{};
        Caller = CallerRecord{};
        std::vector<std::string> lines{"GTUSER.BBS", "BBS", "Sam", "Sysop"};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        e2e::WriteFile("node1.cfg", e2e::CrLfLines(lines));
        e2e::WriteFile("gtuser.bbs", "5 JOHN DOE 12 9600,2400 ANSI 01-31-94 60 45 11:55\r\n");
        ASSERT_EQ(Start("node1.cfg"), -1);
        EXPECT_EQ(Caller.DropFileKind, 9);
        EXPECT_EQ(Caller.ComPort, c.port);
        EXPECT_EQ(Caller.Node, c.node);
        EXPECT_EQ(Caller.UserName, "JOHN DOE");
        serial.ComClose();
    }
}

// A remote start without a configuration path: the banner and the notice on
// the sysop's screen, three seconds, exit 0; nothing is written.
TEST_F(StartupTest, NoConfigurationPathInRemoteMode) {
    for (const char* line : {"", "   "}) {
        SCOPED_TRACE(line);
        console.Write("\x1b[2J");
        int64_t before = clock.nowMs;
        ASSERT_EQ(Start(line), 0);
        EXPECT_EQ(LocalRow(20).substr(19), "No Configuration file has been specified!");
        EXPECT_TRUE(ErrorBannerShown(console));
        EXPECT_GE(clock.nowMs - before, 2900);
        EXPECT_EQ(serial.opens, 0);
    }
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
}

// A configuration file that is not there is a run-time error 53, logged.
TEST_F(StartupTest, MissingConfigurationFileIsError53) {
    keys.Press(' ');  // ends DoorError's pause at once
    ASSERT_EQ(Start("nowhere.cfg"), 0);
    EXPECT_EQ(ErrorLog(), "ReruDirar: ERROR #  53  in Line 0  ON 12-22-2026 AT 12:00:00\r\n");
    EXPECT_EQ(LocalRow(20).substr(19, 14), "File not found");
    EXPECT_EQ(serial.opens, 0);
}

// A drop-file name of no known format stops with the three lines.
TEST_F(StartupTest, UnknownDropFileName) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({"C:\\BBS\\CHAIN.TXT", "BBS", "A", "B"}));
    int64_t before = clock.nowMs;
    ASSERT_EQ(Start("NODE1.CFG"), 0);
    EXPECT_EQ(LocalRow(1), "");
    EXPECT_EQ(LocalRow(2),
              "Configuration error!  You must specify the path to one of the following:");
    EXPECT_EQ(LocalRow(3), "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    EXPECT_EQ(LocalRow(4), "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS");
    EXPECT_GE(clock.nowMs - before, 2900);
    EXPECT_EQ(serial.opens, 0);
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
}

// A configuration file shorter than its four lines is a logged error.
TEST_F(StartupTest, ShortConfigurationFile) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({"DOOR.SYS", "BBS"}));
    keys.Press(' ');
    ASSERT_EQ(Start("node1.cfg"), 0);
    EXPECT_EQ(ErrorLog().substr(0, 35), "ReruDirar: ERROR #  62  in Line 0  ");
}

// A drop file that says the session is local makes it local, without a line.
TEST_F(StartupTest, LocalConnectRateFromDropFile) {
    e2e::DoorSysCaller caller;
    caller.port = "COM0:";
    RemoteInstallation(caller);
    ASSERT_EQ(Start("node1.cfg"), -1);
    EXPECT_EQ(Caller.ConnectRate, "LOCAL");
    EXPECT_EQ(Caller.LocalMode, 1);
    EXPECT_EQ(serial.opens, 0);
}

// A remote caller: the record filled by the reader, the first name taken
// from the full name, the status line drawn, the line open on the port.
TEST_F(StartupTest, RemoteCallerReady) {
    e2e::DoorSysCaller caller;
    caller.port = "COM2:";
    caller.name = "Mary Ann Jones";
    RemoteInstallation(caller);
    ASSERT_EQ(Start("node1.cfg"), -1);
    EXPECT_EQ(Caller.LocalMode, 0);
    EXPECT_EQ(Caller.FirstName, "Mary");
    EXPECT_EQ(serial.lastPort, 2);
    EXPECT_EQ(serial.lastUseFossil, 0);
    EXPECT_TRUE(serial.CarrierSignalEnabled());
    EXPECT_NE(LocalRow(24).find("Mary Ann Jones"), std::string::npos);
    EXPECT_EQ(Door.CursorRow, console.CursorRow());
    EXPECT_EQ(Door.CursorColumn, console.CursorColumn());
}

// A FOSSIL open that finds no driver: the notice, five seconds, ExitDoor("Y"),
// which still hands the drop file back.
TEST_F(StartupTest, FossilMissing) {
    RemoteInstallation();
    serial.fossilStatus = 0;
    ASSERT_EQ(Start("node1.cfg /FD"), 0);
    bool shown = false;
    for (int row = 1; row <= 23; ++row) {
        shown = shown || LocalRow(row).find("Fossil driver not initialized!") != std::string::npos;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(LocalRow(10).find("Fossil driver not initialized!"), 24u);  // centred
    EXPECT_EQ(e2e::FileLines("door.sys").size(), 52u);
    // The sysop hears why where a host logs a native door's messages.
    const std::string told = notices.All();
    EXPECT_NE(told.find("brimval: Fossil driver not initialized!: with /FD"), std::string::npos) << told;
}

// An operating system older than version 3 is refused before anything is read.
TEST_F(StartupTest, OldOperatingSystem) {
    system.major = 2;
    keys.Press(' ');
    ASSERT_EQ(Start("nowhere.cfg"), 0);
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));  // the configuration was never opened
    EXPECT_EQ(serial.opens, 0);
}

}  // namespace
