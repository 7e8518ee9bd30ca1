// The sysop's status and help lines, cell by cell, and the time bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/statusline.h"
#include "support/FakePlatform.h"

namespace {

// An 80-column row built from pieces placed at 1-based columns.
struct Row {
    std::string text = std::string(80, ' ');
    Row& At(int column, const std::string& piece) {
        text.replace(static_cast<size_t>(column - 1), piece.size(), piece);
        return *this;
    }
};

class StatusLineTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        console.SetWindow(1, 23);
        clock.Set(12, 0, 0);
        Door.ProgramTitle = "Brimvale Trivia";
        Door.ProgramVersion = " v1.0";
        Door.DoorStartMinute = 11 * 60 + 55;
        Door.CursorRow = 7;
        Door.CursorColumn = 12;
        Caller.Node = 3;
        Caller.ConnectRate = "2400";
        Caller.UserName = "John Smith";
        Caller.DropFileKind = 3;
        Caller.LogonTime = "11:40";
        Caller.LogonMinute = 11 * 60 + 40;
        Caller.LastCallDate = "12-01-26";
        Caller.SecurityLevel = 110;
        Caller.TimesOn = 5;
        Caller.Uploads = 3;
        Caller.Downloads = 7;
    }
};

struct StatusCase {
    std::string name;
    int node = 3;
    int errorCorrecting = 0;
    int localMode = 0;
    std::string rate = "2400";
    std::string user = "John Smith";
    int kind = 3;
    int timesOn = 5;
    int ansi = -1;
    int logonMinute = 11 * 60 + 40;
    int minutesLeft = 60;
    std::string row24, row25;  // expected
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

StatusCase Named(const std::string& name) {
    StatusCase c;
    c.name = name;
    return c;
}

std::vector<StatusCase> StatusCases() {
    const std::string title = "Brimvale Trivia v1.0";
    // The minutes left end at column 73, as every count on the bar does.
    auto row25 = [](const std::string& timesOn, const char* graphics = "G", const char* left = " 55") {
        const std::string minutes = left;
        return Row()
            .At(1, graphics)
            .At(3, "(12-01-26)  ")
            .At(15, "Sec(0)=110")
            .At(27, "Times On=" + timesOn + "  Up:Dn=3:7")
            .At(60, "HOME=Help")
            .At(74 - static_cast<int>(minutes.size()), minutes)
            .At(75, "12:00")
            .text;
    };
    auto row24 = [&](const std::string& head, int titleColumn = 29, const char* used = " 20") {
        const std::string minutes = used;
        return Row().At(1, head).At(titleColumn, title).At(74 - static_cast<int>(minutes.size()), minutes)
            .At(75, "11:40")
            .text;
    };
    std::vector<StatusCase> cases;
    StatusCase c;
    c = Named("NodeThree");
    c.row24 = row24("3 (2400) John Smith");
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    c = Named("NodeTwelve");
    c.node = 12;
    c.row24 = row24("12(2400) John Smith");
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    c = Named("RemoteErrorCorrecting");
    c.errorCorrecting = 1;
    c.rate = "14400";
    c.row24 = row24("3 (14400E) John Smith");
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    c = Named("LocalShowsNoE");
    c.errorCorrecting = 1;
    c.localMode = 1;
    c.rate = "LOCAL";
    c.row24 = row24("3 (LOCAL) John Smith");
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    const std::vector<std::pair<int, std::string>> timesOn = {
        {42, "42"}, {512, "512"}, {4096, "4,096"}, {12345, "12,345"}, {0, " 0 "}};
    for (const auto& [n, shown] : timesOn) {
        c = Named("TimesOn" + std::to_string(n));
        c.timesOn = n;
        c.row24 = row24("3 (2400) John Smith");
        c.row25 = row25(shown);
        cases.push_back(c);
    }

    c = Named("LongNamePushesTheTitle");
    c.user = std::string(30, 'N');
    c.row24 = row24("3 (2400) " + std::string(30, 'N'), 42);
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    // Cut where the pushed title still ends before the minutes.
    c = Named("LongerNameIsCutToItsField");
    c.user = std::string(70, 'N');
    c.row24 = row24("3 (2400) " + std::string(37, 'N'), 49);
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    // What the BBS wrote about the caller never acts on the sysop's screen.
    c = Named("ControlsInTheNameAreBlanks");
    c.user = "Eve\x1b[2J\x07\r\nX";
    c.row24 = row24("3 (2400) Eve [2J   X");
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    c = Named("PcboardSysopNext");
    c.kind = 1;
    c.row24 = Row().At(1, "3 (2400) John Smith").At(29, title).At(71, " 20").At(74, "X11:40").text;
    c.row25 = row25(" 5 ");
    cases.push_back(c);

    c = Named("PlainCaller");
    c.ansi = 0;
    c.row24 = row24("3 (2400) John Smith");
    c.row25 = row25(" 5 ", "A");
    cases.push_back(c);

    c = Named("FourPlaceMinutes");
    c.logonMinute = 12 * 60 + 1;  // logged on "tomorrow": the day wraps
    c.minutesLeft = 1500;
    c.row24 = row24("3 (2400) John Smith", 29, "1439");
    c.row25 = row25(" 5 ", "G", "1495");
    cases.push_back(c);

    // Five digits would run on to the clock: the field shows "9999+",
    // ending at column 73 as every other count does.
    c = Named("FiveDigitMinutes");
    c.minutesLeft = 32767;
    c.row24 = row24("3 (2400) John Smith");
    c.row25 = row25(" 5 ", "G", "9999+");
    cases.push_back(c);

    c = Named("TenThousandMinutes");
    c.minutesLeft = 10005;  // 10000 left after five minutes in the door
    c.row24 = row24("3 (2400) John Smith");
    c.row25 = row25(" 5 ", "G", "9999+");
    cases.push_back(c);

    c = Named("LastFourDigitMinutes");
    c.minutesLeft = 10004;
    c.row24 = row24("3 (2400) John Smith");
    c.row25 = row25(" 5 ", "G", "9999");
    cases.push_back(c);
    return cases;
}

class StatusLineCases : public StatusLineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineCases, Cells) {
    const StatusCase& c = GetParam();
    Caller.Node = static_cast<int16_t>(c.node);
    Caller.ErrorCorrecting = static_cast<int16_t>(c.errorCorrecting);
    Caller.LocalMode = static_cast<int16_t>(c.localMode);
    Caller.ConnectRate = c.rate;
    Caller.UserName = c.user;
    Caller.DropFileKind = static_cast<int16_t>(c.kind);
    Caller.SysopNext = "X";
    Caller.TimesOn = static_cast<int16_t>(c.timesOn);
    Caller.AnsiActive = static_cast<int16_t>(c.ansi);
    Caller.LogonMinute = static_cast<int16_t>(c.logonMinute);
    Caller.MinutesLeft = static_cast<int16_t>(c.minutesLeft);
    Door.HelpLineShown = 1;

    StatusLine();

    EXPECT_EQ(console.RowText(24), c.row24);
    EXPECT_EQ(console.RowText(25), c.row25);
    const int nodeCells = 2;
    for (int col = 1; col <= 80; ++col) {
        uint8_t expected = col <= nodeCells ? 0x4E : 0x70;
        if (c.kind == 1 && col == 74) expected = 0xF0;  // SysopNext blinks
        EXPECT_EQ(console.At(24, col).attr, expected) << "row 24 column " << col;
        EXPECT_EQ(console.At(25, col).attr, 0x70) << "row 25 column " << col;
    }
    EXPECT_EQ(Door.HelpLineShown, 0);
    EXPECT_EQ(serial.sent, "");  // the sysop's lines never reach the caller
    // Text area, colour and cursor given back.
    EXPECT_EQ(console.WindowTop(), 1);
    EXPECT_EQ(console.WindowBottom(), 23);
    EXPECT_EQ(console.Attribute(), 0x0F);
    EXPECT_EQ(console.CursorRow(), 7);
    EXPECT_EQ(console.CursorColumn(), 12);
    EXPECT_TRUE(console.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Callers, StatusLineCases, ::testing::ValuesIn(StatusCases()),
                         [](const auto& info) { return info.param.name; });

struct TimeCase {
    const char* name;
    int startMinute, hour, minute, minutesLeft, timeAdjust;
    int inDoor, timeLeft;
};

TEST_F(StatusLineTest, TimeBookkeeping) {
    for (TimeCase c : std::vector<TimeCase>{
             {"AcrossMidnight", 1430, 0, 10, 30, 0, 20, 10},
             {"TimeGiven", 1430, 0, 10, 30, -5, 20, 15},
             {"TimeTaken", 700, 12, 0, 30, 5, 20, 5},
             {"UsedUpShowsZero", 700, 12, 0, 20, 0, 20, 0},
             {"OverdrawnShowsZero", 700, 12, 0, 10, 3, 20, 0},
             // Time given past the field's top stops there instead of wrapping
             // to a negative count that would end the session.
             {"GivenPastTheTopStaysThere", 700, 11, 40, 32767, -5, 0, 32767},
             {"MostGivenStaysAtTheTop", 700, 11, 40, 32767, -32768, 0, 32767},
             {"MostTakenStaysAtZero", 700, 11, 40, -32768, 32767, 0, 0},
         }) {
        Door.DoorStartMinute = static_cast<int16_t>(c.startMinute);
        Caller.MinutesLeft = static_cast<int16_t>(c.minutesLeft);
        Door.TimeAdjust = static_cast<int16_t>(c.timeAdjust);
        clock.Set(c.hour, c.minute, 30);
        StatusLine();
        EXPECT_EQ(Door.MinutesInDoor, c.inDoor) << c.name;
        EXPECT_EQ(Door.TimeLeft, c.timeLeft) << c.name;
    }
}

// The sysop's time keys and the chat's minutes add up in TimeAdjust; at its
// 16-bit ends the sum stays put.
TEST_F(StatusLineTest, TimeAdjustSaturates) {
    struct Case {
        int start, minutes, after;
    } cases[] = {
        {0, -5, -5}, {-32765, -5, -32768}, {-32768, -5, -32768}, {32765, 5, 32767},
        {32767, 5, 32767}, {-32768, 32767, -1}, {100, -100000, -32768},
    };
    for (const Case& c : cases) {
        Door.TimeAdjust = static_cast<int16_t>(c.start);
        AddTimeAdjust(c.minutes);
        EXPECT_EQ(Door.TimeAdjust, c.after) << c.start << " + " << c.minutes;
    }
}

TEST_F(StatusLineTest, WithoutLocalDisplayOnlyTheBookkeeping) {
    Caller.LocalDisplay = 0;
    Caller.LogonMinute = 23 * 60;  // 13 hours ago across midnight
    clock.Set(12, 0, 0);
    StatusLine();
    EXPECT_EQ(Caller.MinutesUsed, 13 * 60);
    EXPECT_EQ(Door.TimeLeft, 55);
    EXPECT_EQ(LocalRow(24), "");
    EXPECT_EQ(LocalRow(25), "");

    HelpLine();
    EXPECT_EQ(Door.HelpLineShown, 1);
    EXPECT_EQ(LocalRow(24), "");
    HelpLine();
    EXPECT_EQ(Door.HelpLineShown, 0);
}

TEST_F(StatusLineTest, HelpLineLegendsAndToggles) {
    const std::string f = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
    Caller.PrinterOn = -1;
    Caller.PageBell = 0;
    Caller.CallerAlarm = -1;

    HelpLine();
    EXPECT_EQ(Door.HelpLineShown, 1);
    EXPECT_EQ(console.RowText(24),
              "3  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level  ");
    EXPECT_EQ(console.RowText(25), Row().At(1, f).At(12, "Y").At(24, "N").At(47, "Y").text);
    EXPECT_EQ(console.At(24, 1).attr, 0x4E);
    EXPECT_EQ(console.At(24, 3).attr, 0x70);
    EXPECT_EQ(console.At(25, 80).attr, 0x70);
    EXPECT_EQ(console.CursorRow(), 7);
    EXPECT_EQ(console.WindowBottom(), 23);

    // Off again: the status line comes back.
    HelpLine();
    EXPECT_EQ(Door.HelpLineShown, 0);
    EXPECT_EQ(console.RowText(24).substr(0, 19), "3 (2400) John Smith");

    Caller.DropFileKind = 2;
    Caller.Node = 12;
    Caller.PrinterOn = 0;
    Caller.PageBell = -1;
    Caller.CallerAlarm = 0;
    HelpLine();
    EXPECT_EQ(console.RowText(24),
              "12ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level- ");
    EXPECT_EQ(console.RowText(25), Row().At(1, f).At(12, "N").At(24, "Y").At(47, "N").text);
    EXPECT_EQ(serial.sent, "");
}

}  // namespace
