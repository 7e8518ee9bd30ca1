// DoorError: the banner, the error's name, ZUDEZU.ERR, exit 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dropfile/callerrecord.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/errornames.h"
#include "zudezu/startup_support.h"
#include "zudezu/zudezu.h"

namespace {

class ErrorTest : public DoorTest {
protected:
    ErrorTest() {
        clock.date = "12-21-1994";
        clock.Set(10, 43, 28);
    }
    int Fail(int code, int line) {
        return RunUntilExit([&] { DoorError(code, line); });
    }
    e2e::ScratchDir dir{true};
};

// The line of the example: two blanks around each number, two between the
// line number and ON, CR LF at the end.
TEST_F(ErrorTest, LogLineByteForByte) {
    keys.Press(' ');
    ASSERT_EQ(Fail(53, 0), 0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR"),
              "ReruDirar: ERROR #  53  in Line 0  ON 12-21-1994 AT 10:43:28\r\n");
}

// A notice about a file from outside (a name with controls in it, DEL
// included) puts no control byte into the log: each is a blank.
TEST_F(ErrorTest, NoticeLineHoldsNoControlFromItsText) {
    LogDoorNotice(62, 1, "list \x1b[2J\x07\x7f\r\nkept");
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR"),
              "ReruDirar: NOTICE #  62  in Line 1  ON 12-21-1994 AT 10:43:28: list  [2J    kept\r\n");
}

// The banner and the name in blinking bright red, then the abort notice.
TEST_F(ErrorTest, ScreenShowsBannerAndName) {
    RemoteAnsiCaller();
    keys.Press(' ');
    ASSERT_EQ(Fail(61, 12), 0);
    EXPECT_TRUE(ErrorBannerShown(console));
    EXPECT_EQ(LocalRow(20).substr(19), "Disk Full  Aborting.......");
    EXPECT_EQ(console.At(20, 20).attr, 0x8C);
    EXPECT_EQ(console.At(20, 32).attr, 0x0F);
    // Nothing to the caller, the line closed, no drop file handed back.
    EXPECT_EQ(serial.sent, "");
    EXPECT_FALSE(serial.open);
}

// A number the table lacks is named "Undefined error" and logged as itself.
TEST_F(ErrorTest, UndefinedErrorNumber) {
    keys.Press(' ');
    ASSERT_EQ(Fail(71, 5), 0);
    EXPECT_EQ(LocalRow(20).substr(19), "Undefined error  Aborting.......");
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR"),
              "ReruDirar: ERROR #  71  in Line 5  ON 12-21-1994 AT 10:43:28\r\n");
}

// A later error is appended under the earlier ones.
TEST_F(ErrorTest, SecondErrorAppended) {
    keys.Press(' ');
    ASSERT_EQ(Fail(53, 30), 0);
    clock.date = "12-22-1994";
    clock.Set(8, 5, 1);
    keys.Press(' ');
    ASSERT_EQ(Fail(6, 0), 0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR"),
              "ReruDirar: ERROR #  53  in Line 30  ON 12-21-1994 AT 10:43:28\r\n"
              "ReruDirar: ERROR #  6  in Line 0  ON 12-22-1994 AT 08:05:01\r\n");
}

// The log is found in whatever letter case it has on disk.
TEST_F(ErrorTest, ExistingLogInLowerCase) {
    e2e::WriteFile("zudezu.err", "old line\r\n");
    keys.Press(' ');
    ASSERT_EQ(Fail(53, 0), 0);
    EXPECT_EQ(e2e::ReadFile("zudezu.err"),
              "old line\r\nReruDirar: ERROR #  53  in Line 0  ON 12-21-1994 AT 10:43:28\r\n");
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
}

// Two seconds, unless the sysop presses a key.
TEST_F(ErrorTest, PauseEndsOnKey) {
    int64_t start = clock.nowMs;
    ASSERT_EQ(Fail(53, 0), 0);
    EXPECT_GE(clock.nowMs - start, 1900);
    EXPECT_LE(clock.nowMs - start, 2100);

    start = clock.nowMs;
    keys.Press('x', start + 500);
    ASSERT_EQ(Fail(53, 0), 0);
    EXPECT_GE(clock.nowMs - start, 500);
    EXPECT_LT(clock.nowMs - start, 700);
}

// A log that cannot be written still ends the program, with 0.
TEST_F(ErrorTest, UnwritableLogStillEnds) {
    std::filesystem::create_directory("ZUDEZU.ERR");
    keys.Press(' ');
    EXPECT_EQ(Fail(53, 0), 0);
    std::string told = notices.All();
    EXPECT_NE(told.find("ZUDEZU.ERR"), std::string::npos) << told;
}

// A failure raised inside a routine that DoorEntry wraps reaches DoorError.
TEST_F(ErrorTest, DoorEntryRoutesFaults) {
    keys.Press(' ');
    ASSERT_EQ(RunUntilExit([] { DoorEntry([] { RaiseFault(err::PathNotFound, 44, "test"); }); }),
              0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR"),
              "ReruDirar: ERROR #  76  in Line 44  ON 12-21-1994 AT 10:43:28\r\n");
}

TEST(ErrorNames, Table) {
    EXPECT_STREQ(ErrorName(53), "File not found");
    EXPECT_STREQ(ErrorName(75), "Path/File access error");
    EXPECT_STREQ(ErrorName(1), "NEXT without FOR");
    EXPECT_STREQ(ErrorName(76), "Path not found");
    for (int code : {0, 8, 71, 77, -1}) EXPECT_STREQ(ErrorName(code), "Undefined error");
}

}  // namespace
