// The rules every text format shares, on their own.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "dropfile/formats.h"
#include "dropfile/getsys.h"
#include "dropfile/textrules.h"
#include "format_cases.h"
#include "os/doorfault.h"
#include "files/files.h"

using namespace dropfile;

namespace {

struct NumberCase {
    const char* text;
    int64_t value;  // expected, or kOverflow
};
constexpr int64_t kOverflow = INT64_MIN;

int64_t Try16(const char* t) {
    try {
        return Number16(t, 77);
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::Overflow);
        EXPECT_EQ(f.Place(), 77);
        return kOverflow;
    }
}

int64_t Try32(const char* t) {
    try {
        return Number32(t, 77);
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::Overflow);
        return kOverflow;
    }
}

}  // namespace

TEST(NumberRule, LeadingNumberRoundedHalvesToEvenFittedTo16Bits) {
    const NumberCase cases[] = {
        {"", 0},          {"abc", 0},        {"42", 42},         {"  42  ", 42},
        {"+7", 7},        {"-12", -12},      {"12abc", 12},      {"1,024", 1},
        {"1e5", 1},       {"2.5", 2},        {"3.5", 4},         {"-2.5", -2},
        {"2.51", 3},      {"2.49", 2},       {".5", 0},          {"1.5", 2},
        {"- 5", 0},       {"32767", 32767},  {"-32768", -32768}, {"32767.4", 32767},
        {"32768", kOverflow},                {"-32769", kOverflow},
        {"32767.5", kOverflow},              {"99999999999999999999999", kOverflow},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(Try16(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberRule, ThirtyTwoBitFields) {
    const NumberCase cases[] = {
        {"40000", 40000},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", kOverflow},
        {"-2147483649", kOverflow},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(Try32(c.text), c.value) << '"' << c.text << '"';
}

TEST(PortRule, OneToFifteenIsThePortAnythingElseIsLocal) {
    struct {
        const char* text;
        int16_t port;
        const char* rate;
    } cases[] = {
        {"COM1:", 1, "2400"}, {"COM1", 1, "2400"},   {"COM15", 15, "2400"},
        {"COM16", 0, "LOCAL"}, {"COM0:", 0, "LOCAL"}, {"COM", 0, "LOCAL"},
        {"", 0, "LOCAL"},     {"COM-1", 0, "LOCAL"}, {"COM99999", 0, "LOCAL"},
    };
    for (const auto& c : cases) {
        CallerRecord r;
        r.ComPort = 7;
        r.ConnectRate = "2400";
        ApplyPortRule(r, c.text);
        EXPECT_EQ(r.ComPort, c.port) << c.text;
        EXPECT_EQ(r.ConnectRate, c.rate) << c.text;
    }
}

TEST(LogonMinute, FirstTwoAndLastTwoCharacters) {
    EXPECT_EQ(LogonMinuteOf("14:05"), 845);
    EXPECT_EQ(LogonMinuteOf("00:00"), 0);
    EXPECT_EQ(LogonMinuteOf("23:59"), 1439);
    EXPECT_EQ(LogonMinuteOf("9:05"), 545);
    EXPECT_EQ(LogonMinuteOf(""), 0);
}

TEST(YesTest, OnlyCapitalY) {
    EXPECT_TRUE(IsYes("Y"));
    for (const char* no : {"y", "YES", "", "N", " Y"}) EXPECT_FALSE(IsYes(no)) << no;
    EXPECT_EQ(YesNo(-1, -1), "Y");
    EXPECT_EQ(YesNo(1, -1), "N");
    EXPECT_EQ(NumberText(-5), "-5");
    EXPECT_EQ(NumberText(100), "100");
}

using LineTableTest = DropFileTest;

// CR LF and bare LF both end lines; the table is padded with empty lines and
// capped at its capacity; trimming takes blanks only.
TEST_F(LineTableTest, CappedPaddedTrimmedOrNot) {
    PutBytes("X.SYS", "  one  \r\ntwo\n\tthree \r\nfour\r\nfive");
    EXPECT_EQ(ReadLineTable(Path("X.SYS"), 4, true, 1),
              (std::vector<std::string>{"one", "two", "\tthree", "four"}));
    EXPECT_EQ(ReadLineTable(Path("X.SYS"), 7, false, 1),
              (std::vector<std::string>{"  one  ", "two", "\tthree ", "four", "five", "", ""}));
}

// A DOOR.SYS with bare LF line ends reads as the CR LF one does and goes
// back with CR LF.
TEST_F(LineTableTest, DoorSysWithBareLineFeeds) {
    std::string text;
    for (int i = 1; i <= 52; ++i) text += (i == 1 ? "COM1:" : i == 10 ? "JOHN DOE" : i == 19 ? "60" : "0") + std::string("\n");
    PutBytes("DOOR.SYS", text);
    ReadAsStartUp("DOOR.SYS");
    EXPECT_EQ(Caller.ComPort, 1);
    EXPECT_EQ(Caller.UserName, "JOHN DOE");
    EXPECT_EQ(Caller.MinutesLeft, 60);
    Door.TimeLeft = 60;
    WriteAsShutdown();
    std::string back = GetBytes("DOOR.SYS");
    EXPECT_EQ(back.substr(0, 7), "COM1:\r\n");
    EXPECT_EQ(files::SplitLines(back).size(), 52u);
}

// ---- Handing the file back ---------------------------------------------------

// The file cut into lines with their own ends and the tail from Ctrl-Z on;
// putting the pieces together again gives the file byte for byte.
TEST(CutTextFile, LinesWithTheirEndsAndTheTail) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V lines;
        std::string tail;
    } cases[] = {
        {"", {}, ""},
        {"a\r\nb\r\n", {"a\r\n", "b\r\n"}, ""},
        {"a\nb", {"a\n", "b"}, ""},
        {"a\r\n\r\n", {"a\r\n", "\r\n"}, ""},
        {"a\r\nb\r\n\x1a", {"a\r\n", "b\r\n"}, "\x1a"},
        {"a\r\nb\x1a\r\nSAUCE", {"a\r\n", "b"}, "\x1a\r\nSAUCE"},
        {"\x1a", {}, "\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        TextFileAsRead read = CutTextFile(c.bytes);
        EXPECT_EQ(read.lines, c.lines);
        EXPECT_EQ(read.tail, c.tail);
        std::string joined;
        for (const std::string& l : read.lines) joined += l;
        EXPECT_EQ(joined + read.tail, c.bytes);
        // Handed back with no lines of its own the writer changes nothing.
        EXPECT_EQ(HandBack({}, read), c.bytes);
    }
}

// The owned lines by the rules, CR LF; every line past them as read, at its
// own number; the tail last. Fewer lines read than owned: only the owned.
TEST(HandBack, OwnedLinesThenTheRestAsRead) {
    struct Case {
        const char* name;
        std::vector<std::string> owned;
        std::string read;
        std::string want;
    } cases[] = {
        {"more read", {"A", "B"}, "a\r\nb\r\n c \r\nd", "A\r\nB\r\n c \r\nd"},
        {"bare line feeds kept past the owned", {"A"}, "a\nb\nc\n", "A\r\nb\nc\n"},
        {"fewer read", {"A", "B", "C"}, "a\r\n", "A\r\nB\r\nC\r\n"},
        {"tail after the owned", {"A", "B"}, "a\r\n\x1a", "A\r\nB\r\n\x1a"},
        {"tail after the rest", {"A"}, "a\r\nb\r\n\x1a\x1a", "A\r\nb\r\n\x1a\x1a"},
        {"nothing read", {"A"}, "", "A\r\n"},
        {"an empty owned line", {"a", "", "b"}, "", "a\r\n\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HandBack(c.owned, CutTextFile(c.read)), c.want);
    }
}

// A DOOR.SYS a DOS BBS ended with Ctrl-Z: the mark is not line 32 of a
// 31-line file, and it comes back at the end.
TEST_F(LineTableTest, DosEndOfFileMarkEndsTheDropFile) {
    std::vector<std::string> lines(31, "0");
    lines[0] = "COM1:";
    for (int i = 5; i <= 8; ++i) lines[i] = "N";
    lines[9] = "JOHN DOE";
    lines[16] = "01-31-94";
    lines[18] = "60";
    lines[30] = "1024";
    PutBytes("DOOR.SYS", files::JoinCrLf(lines) + "\x1a");
    ReadAsStartUp("DOOR.SYS");
    EXPECT_EQ(Caller.MaxDailyK, 1024);
    EXPECT_EQ(Caller.BirthDate, "");  // line 32: not the mark
    Door.TimeLeft = 59;
    WriteAsShutdown();
    lines[18] = "59";
    lines.push_back("");  // the count rule's 32nd line
    EXPECT_EQ(GetBytes("DOOR.SYS"), files::JoinCrLf(lines) + "\x1a");
}

// ---- Missing drop files ------------------------------------------------------

struct MissingCase {
    const char* name;
    const char* path;     // the drop file start-up is pointed at
    const char* present;  // a file that is there (or "")
    int tag;
};

class MissingFileTest : public DropFileTest, public ::testing::WithParamInterface<MissingCase> {};

// The reader reports the missing file and the door ends through DoorError
// with error 53 at the format's tag.
TEST_P(MissingFileTest, ReportedWithTheFormatsTag) {
    const MissingCase& mc = GetParam();
    // A present DOOR.SYS keeps colour on, so the message goes out in colour.
    if (*mc.present) PutLines(mc.present, With({}, {{1, "COM1:"}, {2, "19200"}, {20, "GR"}}));
    RemoteAnsiCaller();  // the message also reaches an open line, where a test can see it
    serial.sent.clear();
    clock.slept = 0;
    EXPECT_EQ(RunUntilExit([&] { ReadAsStartUp(mc.path); }), 0);

    // Row 19, column 20, light red (12) on black.
    EXPECT_NE(serial.sent.find("[19;20"), std::string::npos) << serial.sent;
    EXPECT_NE(serial.sent.find("[1;31;40mError reading System File!!"), std::string::npos)
        << serial.sent;
    EXPECT_GE(clock.slept, 3900);  // the 4-second wait before the error report
    std::regex line("ReruDirar: ERROR # +53 +in Line +" + std::to_string(mc.tag) + " +ON ");
    EXPECT_TRUE(std::regex_search(GetBytes("ZUDEZU.ERR"), line)) << GetBytes("ZUDEZU.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    AllTextFormats, MissingFileTest,
    ::testing::Values(MissingCase{"DoorSys", "DOOR.SYS", "", 30},
                      MissingCase{"CallInfo", "CALLINFO.BBS", "", 20},
                      MissingCase{"Dorinfo", "DORINFO1.DEF", "", 40},
                      MissingCase{"GtUser", "GTUSER.BBS", "", 45},
                      MissingCase{"Tribbs", "TRIBBS.SYS", "", 73},
                      MissingCase{"SfDoors", "SFDOORS.DAT", "", 120},
                      // DOOR.SYS is looked for first.
                      MissingCase{"UserInfoWithoutDoorSys", "USERINFO.DAT", "USERINFO.DAT", 30},
                      MissingCase{"UserInfoItself", "USERINFO.DAT", "DOOR.SYS", 75}),
    [](const ::testing::TestParamInfo<MissingCase>& i) { return std::string(i.param.name); });

// Something that is there under the drop file's name but is no file (a
// directory, a FIFO the BBS left) is not missing: the one open that reads
// the file refuses it with error 75 at the format's tag, and never waits on
// the FIFO.
TEST_F(DropFileTest, ThereButNoFileIsRefusedNotMissing) {
    struct Case {
        const char* what;
        const char* name;
        int tag;
        bool fifo;
    } cases[] = {
        {"a directory as DOOR.SYS", "DOOR.SYS", 30, false},
        {"a FIFO as DOOR.SYS", "DOOR.SYS", 30, true},
        {"a directory as GTUSER.BBS", "GTUSER.BBS", 45, false},
        {"a FIFO as DOOR32.SYS", "DOOR32.SYS", tag::Door32Sys, true},
    };
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        ASSERT_EQ(c.fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0) << c.what;
        try {
            ReadAsStartUp(c.name);
            ADD_FAILURE() << c.what << ": read";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), 75) << c.what;
            EXPECT_EQ(f.Place(), c.tag) << c.what;
        }
        c.fifo ? ::unlink(path.c_str()) : ::rmdir(path.c_str());
    }
}

// A write that cannot be made is a DoorFault at the format's tag, and the
// file there before is left whole.
TEST_F(LineTableTest, FailedWriteIsAFaultAtTheFormatsTag) {
    Door.DropFilePath = Path("NO-SUCH-DIR/DOOR.SYS");
    Caller.DropFileKind = 3;
    try {
        WriteAsShutdown();
        ADD_FAILURE() << "the writer returned";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Place(), tag::DoorSys);
    }
}
