// The PCBoard files through the door core: start-up picks the reader by the
// drop file's name, shutdown the writer by the kind read, and a failure on
// either side ends in ZUDEZU.ERR without a half-written file.
#include "dropfile/pcboard_fixture.h"
#include "support/E2eFiles.h"
#include "zudezu/zudezu.h"

namespace {

class PcboardDoorTest : public DoorTest {
protected:
    PcboardDoorTest() {
        Door.ProgramTitle = "Brimvale Trivia";
        sys.Chars(0, 2, "-1").Chars(2, 6, " 0 0 0").Chars(8, 1, " ").Chars(11, 1, "Y");
        sys.Chars(12, 1, " ").Chars(13, 5, "38400").Chars(18, 5, "28800").I16(23, 2);
        sys.Chars(25, 15, "MARY").I16(52, 600).I16(54, 0).Chars(56, 5, "10:00");
        sys.Chars(80, 4, "    ").I16(63, 50).I16(109, 40).Byte(111, 3).Chars(125, 1, "2");
        user.Chars(25, 24, "OGDEN").Chars(61, 26, "").Chars(87, 6, "940315").Chars(98, 2, "YZ");
        user.Chars(101, 6, "940301").Byte(107, 120).I16(108, 42).Byte(110, 25);
        user.I16(111, 7).I16(113, 9).Chars(123, 30, "").Chars(185, 6, "930611");
        users.I16(0, 1500).Byte(39, 1).Chars(40, 26, "MARY SMITH").Chars(66, 25, "OGDEN");
        users.Chars(104, 28, "").Byte(140, 1).Chars(141, 1, "Z").I16(145, 120).I16(147, 42);
        users.Byte(149, 25).I16(150, 7).I16(152, 9).Chars(158, 31, "").I16(220, 33);
        users.Chars(258, 1, "0").Chars(259, 26, "");
        e2e::WriteFile(dir / "PCBOARD.SYS", sys.b);
        e2e::WriteFile(dir / "USERS", Rec(400, 40).b + user.b);
        std::string dat;
        for (int i = 1; i <= 119; ++i) dat += (i == 29 ? dir / "USERS" : "x") + "\r\n";
        e2e::WriteFile(dir / "PCBOARD.DAT", dat);
        e2e::WriteFile(dir / "USERS.SYS", users.b);
        system.env["PCBDIR"] = dir.Path();
    }

    // Starts the door on a configuration whose drop file is `dropName` in the
    // PCBoard directory; gives the exit code, -1 when start-up returned.
    int Start(const std::string& dropName) {
        e2e::WriteFile("node1.cfg", e2e::CrLfLines({"%PCBDIR%\\" + dropName, "Night Owl", "A", "B"}));
        return RunUntilExit([] { InitDoor("node1.cfg"); });
    }

    e2e::ScratchDir dir{true};
    Rec sys{128, 7}, user{400, 8}, users{285, 9};
};

TEST_F(PcboardDoorTest, UsersSysSessionWritesTheThreeFilesBack) {
    ASSERT_EQ(Start("USERS.SYS"), -1);
    EXPECT_EQ(Caller.DropFileKind, 2);
    EXPECT_EQ(Caller.LocalMode, 0);
    EXPECT_TRUE(serial.open);
    EXPECT_EQ(serial.lastPort, 2);
    EXPECT_EQ(Caller.UserName, "MARY SMITH");
    EXPECT_EQ(Caller.FirstName, "MARY");
    Door.TimeLeft = 12;
    Door.TimeAdjust = 5;
    Caller.MinutesUsed = 3;
    clock.Set(15, 1, 0);
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);

    EXPECT_EQ(e2e::ReadFile(dir / "USERS"), Rec(400, 40).b + user.b);  // nothing changed
    EXPECT_EQ(e2e::ReadFile(dir / "PCBOARD.SYS"),
              With(With(sys.b, 54, Le16(3)), 109, Le16(12)));
    std::string want = With(users.b, 134, "15:01 ");
    want = With(want, 220, Le16(38) + Le16(34130));
    EXPECT_EQ(e2e::ReadFile(dir / "USERS.SYS"), want);
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
}

TEST_F(PcboardDoorTest, PcboardSysSessionWritesMinutesLeft) {
    ASSERT_EQ(Start("PCBOARD.SYS"), -1);
    EXPECT_EQ(Caller.DropFileKind, 1);
    EXPECT_EQ(Caller.Node, 3);
    EXPECT_EQ(Caller.ConnectRate, "28800");
    Door.TimeLeft = 12;
    Caller.MinutesUsed = 0;
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "PCBOARD.SYS"), With(sys.b, 109, Le16(12)));
    EXPECT_EQ(e2e::ReadFile(dir / "USERS"), Rec(400, 40).b + user.b);
}

TEST_F(PcboardDoorTest, LevelRaisedPast255EndsInTheErrorLogWithFilesUntouched) {
    ASSERT_EQ(Start("USERS.SYS"), -1);
    Caller.SecurityLevel = 256;  // the sysop's level keys
    Door.TimeLeft = 12;
    ASSERT_EQ(RunUntilExit([] { ExitDoor("N"); }), 0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR").substr(0, 35), "ReruDirar: ERROR #  6  in Line 52  ");
    EXPECT_EQ(e2e::ReadFile(dir / "USERS"), Rec(400, 40).b + user.b);
    EXPECT_EQ(e2e::ReadFile(dir / "PCBOARD.SYS"), sys.b);
    EXPECT_EQ(e2e::ReadFile(dir / "USERS.SYS"), users.b);
}

TEST_F(PcboardDoorTest, RecordNumberPastTheUserFileIsLoggedAtStart) {
    sys.I16(23, 3);  // the file holds two records
    e2e::WriteFile(dir / "PCBOARD.SYS", sys.b);
    ASSERT_EQ(Start("PCBOARD.SYS"), 0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR").substr(0, 35), "ReruDirar: ERROR #  63  in Line 52 ");
    EXPECT_FALSE(serial.open);
    EXPECT_EQ(e2e::ReadFile(dir / "USERS").size(), 800u);
}

TEST_F(PcboardDoorTest, BlankConnectRateEndsBeforeTheLineIsOpened) {
    sys.Chars(18, 5, "");
    e2e::WriteFile(dir / "PCBOARD.SYS", sys.b);
    ASSERT_EQ(Start("USERS.SYS"), 0);
    EXPECT_EQ(serial.opens, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRow(row), "") << "row " << row;
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
    EXPECT_EQ(e2e::ReadFile(dir / "USERS.SYS"), users.b);
}

}  // namespace
