// ExitDoor: farewell, the drop file handed back, the line closed, exit 0.
#include <gtest/gtest.h>

#include <string>

#include "display/statusline.h"
#include "dropfile/callerrecord.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/startup_support.h"
#include "zudezu/zudezu.h"

namespace {

class ExitTest : public DoorTest {
protected:
    ExitTest() {
        Door.ProgramTitle = "Brimvale Trivia";
        Door.ProgramVersion = " v1.0";
        Door.BbsName = " Night Owl ";
        Door.CommandLine = "BRIMVAL.CFG";
    }

    int Exit(const std::string& code) {
        return RunUntilExit([&] { ExitDoor(code); });
    }

    // The local row that holds text, or 0.
    int RowWith(const std::string& text) const {
        for (int row = 1; row <= 25; ++row) {
            if (LocalRow(row).find(text) != std::string::npos) return row;
        }
        return 0;
    }

    e2e::ScratchDir dir{true};
};

// A local session says "Returning you to DOS" and writes no drop file.
TEST_F(ExitTest, LocalSessionReturnsToDos) {
    LocalCaller();
    Door.CommandLine = "LOCAL";
    Caller.DropFileKind = 3;
    Door.DropFilePath = "DOOR.SYS";
    ASSERT_EQ(Exit("Y"), 0);
    int row = RowWith("Returning you to DOS");
    ASSERT_GT(row, 1);
    EXPECT_EQ(LocalRow(row), "Returning you to DOS");
    EXPECT_EQ(LocalRow(row - 1), "");
    EXPECT_EQ(RowWith("Thank you"), 0);
    EXPECT_FALSE(e2e::FileThere("DOOR.SYS"));
}

// Without ANSI the two texts are centred by blanks of their own:
// (80 - 35) / 2 = 22 before the farewell, (80 - 36) / 2 = 22 before
// "Please wait while Night Owl reloads.".
TEST_F(ExitTest, FarewellCentredByBlanksWithoutAnsi) {
    RemoteAnsiCaller();
    Caller.AnsiActive = 0;
    Caller.DropFileKind = 5;  // nothing to write back
    ASSERT_EQ(Exit("Y"), 0);
    const std::string farewell = std::string(22, ' ') + "Thank you for using Brimvale Trivia";
    const std::string reload = std::string(22, ' ') + "Please wait while Night Owl reloads.";
    EXPECT_NE(serial.sent.find("\r\n" + farewell + "\r\n"), std::string::npos) << serial.sent;
    EXPECT_NE(serial.sent.find("\r\n" + reload), std::string::npos) << serial.sent;
    EXPECT_EQ(serial.sent.find('\x1b'), std::string::npos);
    int row = RowWith("Thank you for using");
    ASSERT_GT(row, 0);
    EXPECT_EQ(LocalRow(row), farewell);
    EXPECT_EQ(LocalRow(row + 2), reload);
    EXPECT_EQ(serial.closes, 1);
    EXPECT_FALSE(serial.open);
}

// With ANSI DisplayText centres them: the 35 visible characters start at
// column 22, the title in the colour of "^" (light red).
TEST_F(ExitTest, FarewellCentredByDisplayTextWithAnsi) {
    RemoteAnsiCaller();
    Caller.DropFileKind = 5;
    ASSERT_EQ(Exit("y"), 0);
    int row = RowWith("Thank you for using Brimvale Trivia");
    ASSERT_GT(row, 0);
    EXPECT_EQ(LocalRow(row).find("Thank"), 21u);
    EXPECT_EQ(console.At(row, 22).attr & 0x0F, 14);  // yellow text
    EXPECT_EQ(console.At(row, 42).attr & 0x0F, 12);  // "Brimvale" in light red
    int reload = RowWith("Please wait while Night Owl reloads.");
    EXPECT_EQ(reload, row + 2);
    EXPECT_EQ(LocalRow(reload).find("Please"), 21u);  // 36 characters from column 22
    EXPECT_NE(serial.sent.find("Thank you for using "), std::string::npos);
}

// "N" (any case) and anything but "Y" end without a word to the caller.
TEST_F(ExitTest, OtherCodesSaySilentlyNothing) {
    for (const char* code : {"N", "n", "", "yes"}) {
        SCOPED_TRACE(code);
        serial.sent.clear();
        RemoteAnsiCaller();
        Caller.DropFileKind = 5;
        ASSERT_EQ(Exit(code), 0);
        EXPECT_EQ(serial.sent, "");
    }
}

// After a DOOR.SYS start, "n" writes DOOR.SYS back silently with the
// minutes left on line 19.
TEST_F(ExitTest, DoorSysWrittenBackSilently) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({dir.Path() + "/DOOR.SYS", "Night Owl", "A", "B"}));
    e2e::WriteFile("DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    ASSERT_EQ(RunUntilExit([] { InitDoor("node1.cfg"); }), -1);
    ASSERT_EQ(Caller.DropFileKind, 3);
    serial.sent.clear();
    Door.TimeLeft = 47;
    ASSERT_EQ(Exit("n"), 0);
    EXPECT_EQ(serial.sent, "");
    std::vector<std::string> lines = e2e::FileLines("DOOR.SYS");
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[18], "47");
    EXPECT_EQ(lines[9], "John Smith");
    EXPECT_EQ(serial.closes, 1);
}

// No drop file was read: the error screen, four seconds, then the normal end.
TEST_F(ExitTest, NoDropFileKindShowsWriteError) {
    RemoteAnsiCaller();
    Caller.DropFileKind = 0;
    int64_t before = clock.nowMs;
    ASSERT_EQ(Exit("N"), 0);
    EXPECT_EQ(LocalRow(20).substr(19), "Error writing System File!!");
    EXPECT_TRUE(ErrorBannerShown(console));
    EXPECT_GE(clock.nowMs - before, 3900);
    EXPECT_EQ(serial.sent, "");
    EXPECT_FALSE(serial.open);
    EXPECT_FALSE(e2e::FileThere("ZUDEZU.ERR"));
    EXPECT_NE(notices.All().find("brimval: Error writing System File!!"), std::string::npos)
        << notices.All();
}

// A writer that fails goes to DoorError: logged with the format's tag, and
// the program still ends with 0.
TEST_F(ExitTest, WriterFailureIsLogged) {
    RemoteAnsiCaller();
    Caller.DropFileKind = 3;
    Door.DropFilePath = dir.Path() + "/no/such/dir/DOOR.SYS";
    keys.Press(' ');
    ASSERT_EQ(Exit("N"), 0);
    std::string log = e2e::ReadFile("ZUDEZU.ERR");
    EXPECT_EQ(log.substr(0, 19), "ReruDirar: ERROR # ");
    EXPECT_NE(log.find(" in Line 30  ON "), std::string::npos) << log;
    EXPECT_FALSE(serial.open);
}

// Carrier lost while the farewell is sent: the handler's ExitDoor("N") takes
// over and still writes the drop file back.
TEST_F(ExitTest, CarrierLostDuringFarewell) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({dir.Path() + "/DOOR.SYS", "Night Owl", "A", "B"}));
    e2e::WriteFile("DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    ASSERT_EQ(RunUntilExit([] { InitDoor("node1.cfg"); }), -1);
    e2e::WriteFile("DOOR.SYS", "");
    clock.Advance(27 * 60 * 1000);
    StatusLine();  // as the input loop keeps it: 60 - 27 minutes left
    serial.sent.clear();
    serial.DropCarrier();
    ASSERT_EQ(Exit("Y"), 0);
    EXPECT_GT(RowWith("Carrier lost ..."), 0);
    EXPECT_EQ(serial.sent.find("Please wait"), std::string::npos);
    std::vector<std::string> lines = e2e::FileLines("DOOR.SYS");
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[18], "33");
}

}  // namespace
