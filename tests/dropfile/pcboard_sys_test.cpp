// PCBOARD.SYS (kind 1) with PCBOARD.DAT and the PCBoard user file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "dropfile/pcboard_fixture.h"
#include "dropfile/putsys.h"
#include "zudezu/zudezu.h"

namespace {

Rec PcboardSys() {
    Rec r(128, 1);
    r.Chars(0, 2, "-1").Chars(2, 2, " 0").Chars(4, 2, "-1").Chars(6, 2, " 0");
    r.Chars(8, 1, "X").Chars(9, 2, "-1").Chars(11, 1, "Y").Chars(12, 1, "Q");
    r.Chars(13, 5, "19200").Chars(18, 5, " 2400").I16(23, 3);
    r.Chars(25, 15, "JOHN").Chars(40, 12, "SECRET").I16(52, 600).I16(54, 15);
    r.Chars(56, 5, "10:00").I16(61, 90).I16(63, 30).Chars(65, 1, "5");
    r.Chars(80, 4, "ABC").Chars(84, 25, "  JOHN Q DOE").I16(109, 45).Byte(111, 2);
    r.Chars(125, 1, "1");
    return r;
}

Rec UserRecord(int seed) {
    Rec r(400, seed);
    r.Chars(0, 25, "JOHN Q DOE").Chars(25, 24, "SPRINGFIELD, IL").Chars(61, 13, "555-1234");
    r.Chars(74, 13, "555-9876").Chars(87, 6, "930611").Chars(98, 1, "Y").Chars(99, 1, "Z");
    r.Chars(101, 6, "930601").Byte(107, 110).I16(108, 321).Byte(110, 24).I16(111, 12);
    r.I16(113, 345).Chars(123, 30, "LIKES TRIVIA").I16(183, 77).Chars(185, 6, "951231");
    return r;
}

// Four records; the caller is record 3.
std::string UserFile() {
    std::string f;
    for (int i = 1; i <= 4; ++i) f += i == 3 ? UserRecord(i).b : Rec(400, 10 + i).b;
    return f;
}

class PcboardSysTest : public PcboardTest {
protected:
    void SetUp() override {
        Put("PCBOARD.SYS", PcboardSys().b);
        Put("USERS", UserFile());
        PutPcboardDat("PCBOARD.DAT", Path("USERS"));
        Door.DropFilePath = Path("PCBOARD.SYS");
    }
};

TEST_F(PcboardSysTest, ReadsEveryFieldOfPcboardSysAndTheUserRecord) {
    // The path as a DOS configuration names it: upper case, backslashes.
    std::string dos = dir;
    std::transform(dos.begin(), dos.end(), dos.begin(), [](unsigned char ch) {
        return ch == '/' ? '\\' : static_cast<char>(std::toupper(ch));
    });
    Door.DropFilePath = dos + "\\PCBOARD.SYS";
    ReadPcboardSys();
    const CallerRecord& c = Caller;

    EXPECT_EQ(c.DropFileKind, 1);
    EXPECT_EQ(c.LocalDisplay, -1);
    EXPECT_EQ(c.PrinterOn, 0);
    EXPECT_EQ(c.PageBell, -1);
    EXPECT_EQ(c.CallerAlarm, 0);
    EXPECT_EQ(c.SysopNext, "X");
    EXPECT_EQ(c.ErrorCorrecting, 1);
    EXPECT_EQ(c.GraphicsMode, "Y");
    EXPECT_EQ(c.AnsiGraphics, -1);
    EXPECT_EQ(c.PcbSysByte12, "Q");
    EXPECT_EQ(c.LockedRate, "19200");
    EXPECT_EQ(c.ConnectRate, "2400");
    EXPECT_EQ(c.UserRecordNumber, 3);
    EXPECT_EQ(c.FirstName, "JOHN");
    EXPECT_EQ(c.Password, "SECRET");
    EXPECT_EQ(c.LogonMinute, 600);
    EXPECT_EQ(c.MinutesUsed, 15);
    EXPECT_EQ(c.LogonTime, "10:00");
    EXPECT_EQ(c.TimeAllowed, 90);
    EXPECT_EQ(c.DownloadBytesAllowed, 30720);  // 30 kilobytes
    EXPECT_EQ(c.CurrentConference, "5");
    EXPECT_EQ(c.PcbSysBytes80, "ABC ");
    EXPECT_EQ(c.UserName, "JOHN Q DOE");
    EXPECT_EQ(c.MinutesLeft, 45);
    EXPECT_EQ(c.Node, 2);
    EXPECT_EQ(c.ComPort, 1);

    EXPECT_EQ(c.UsersFilePath, Path("USERS"));  // PCBOARD.DAT line 29, trimmed
    EXPECT_EQ(c.City, "SPRINGFIELD, IL");
    EXPECT_EQ(c.DataPhone, "555-1234");
    EXPECT_EQ(c.HomePhone, "555-9876");
    EXPECT_EQ(c.LastCallDate, "06-11-93");
    EXPECT_EQ(c.ExpertMode, "Y");
    EXPECT_EQ(c.DefaultProtocol, "Z");
    EXPECT_EQ(c.LastScanDate, "930601");
    EXPECT_EQ(c.SecurityLevel, 110);
    EXPECT_EQ(c.TimesOn, 321);
    EXPECT_EQ(c.ScreenLength, 24);
    EXPECT_EQ(c.Uploads, 12);
    EXPECT_EQ(c.Downloads, 345);
    EXPECT_EQ(c.Comment, std::string("LIKES TRIVIA") + std::string(18, ' '));
    EXPECT_EQ(c.ElapsedTimeOn, 77);
    EXPECT_EQ(c.ExpirationDate, "951231");
}

TEST_F(PcboardSysTest, ReadOfPcboardSysFields) {
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
        std::function<void(const CallerRecord&)> check;
    };
    const Case cases[] = {
        {"Local in the connect rate", 18, "Local",
         [](const CallerRecord& c) { EXPECT_EQ(c.ConnectRate, "LOCAL"); }},
        {"port digit 0", 125, "0", [](const CallerRecord& c) { EXPECT_EQ(c.ComPort, 0); }},
        {"node byte", 111, std::string(1, '\x07'), [](const CallerRecord& c) { EXPECT_EQ(c.Node, 7); }},
        {"graphics other than Y", 11, "y",
         [](const CallerRecord& c) {
             EXPECT_EQ(c.GraphicsMode, "N");
             EXPECT_EQ(c.AnsiGraphics, 0);
         }},
        {"blank sysop flag", 8, " ", [](const CallerRecord& c) { EXPECT_EQ(c.SysopNext, ""); }},
        {"switch other than -1", 0, " 1", [](const CallerRecord& c) { EXPECT_EQ(c.LocalDisplay, 0); }},
        {"negative minutes left", 109, Le16(-3),
         [](const CallerRecord& c) { EXPECT_EQ(c.MinutesLeft, -3); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Caller = CallerRecord{};
        Rec r = PcboardSys();
        r.Raw(k.at, k.bytes);
        Put("PCBOARD.SYS", r.b);
        ReadPcboardSys();
        k.check(Caller);
    }
}

TEST_F(PcboardSysTest, BlankConnectRateEndsAtOnceWithoutShowingOrWriting) {
    Rec r = PcboardSys();
    r.Chars(18, 5, "");
    Put("PCBOARD.SYS", r.b);
    std::remove(Path("PCBOARD.DAT").c_str());  // never reached

    EXPECT_EQ(RunUntilExit([] { ReadPcboardSys(); }), 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRow(row), "") << "row " << row;
    EXPECT_EQ(serial.sent, "");
    EXPECT_EQ(clock.slept, 0);
    EXPECT_EQ(Caller.UsersFilePath, "");
    EXPECT_EQ(Get("PCBOARD.SYS"), r.b);
}

TEST_F(PcboardSysTest, UnchangedRecordGoesBackByteForByte) {
    ReadPcboardSys();
    Door.TimeLeft = Caller.MinutesLeft;
    WritePcboardSys();
    EXPECT_EQ(Get("PCBOARD.SYS"), PcboardSys().b);
    EXPECT_EQ(Get("USERS"), UserFile());
}

TEST_F(PcboardSysTest, WriteChangesExactlyTheNamedBytes) {
    Rec sys = PcboardSys();
    sys.Chars(80, 4, " AB");  // written back trimmed
    Put("PCBOARD.SYS", sys.b);
    ReadPcboardSys();
    CallerRecord& c = Caller;

    // Written back.
    c.LocalDisplay = 0;
    c.PrinterOn = -1;
    c.PageBell = 0;
    c.CallerAlarm = -1;
    c.SysopNext = "";
    c.GraphicsMode = "N";
    c.PcbSysByte12 = "R";
    c.MinutesUsed = 22;
    c.DownloadBytesAllowed = 30 * 1024 + 1000;  // whole kilobytes only
    Door.TimeLeft = 12;
    c.City = "A CITY WHOSE NAME IS FAR TOO LONG";
    c.DataPhone = "1";
    c.HomePhone = "2";
    c.LastCallDate = "12-25-94";
    c.ExpertMode = "N";
    c.DefaultProtocol = "X";
    c.LastScanDate = "941224";
    c.SecurityLevel = 255;
    c.TimesOn = -2;
    c.ScreenLength = 0;
    c.Uploads = 32767;
    c.Downloads = -32768;
    c.Comment = "NEW";
    c.ExpirationDate = "991231";
    // Kept: the writer must not store these.
    c.ErrorCorrecting = 0;
    c.LockedRate = "300";
    c.ConnectRate = "300";
    c.FirstName = c.Password = c.UserName = c.LogonTime = c.CurrentConference = "-";
    c.LogonMinute = c.TimeAllowed = c.MinutesLeft = c.ElapsedTimeOn = 1;
    c.Node = 9;
    c.ComPort = 4;
    WritePcboardSys();

    std::string sysWant = sys.b;
    sysWant = With(sysWant, 0, " 0-1 0-1");
    sysWant = With(sysWant, 8, " ");
    sysWant = With(sysWant, 11, "NR");
    sysWant = With(sysWant, 54, Le16(22));
    sysWant = With(sysWant, 63, Le16(30));
    sysWant = With(sysWant, 80, "AB  ");
    sysWant = With(sysWant, 109, Le16(12));
    EXPECT_EQ(Get("PCBOARD.SYS"), sysWant);

    std::string rec = UserRecord(3).b;
    rec = With(rec, 25, "A CITY WHOSE NAME IS FAR");
    rec = With(rec, 61, "1            2            ");
    rec = With(rec, 87, "941225");
    rec = With(rec, 98, "NX");
    rec = With(rec, 101, "941224");
    rec = With(rec, 107, "\xff" + Le16(-2) + std::string(1, '\0') + Le16(32767) + Le16(-32768));
    rec = With(rec, 123, "NEW" + std::string(27, ' '));
    rec = With(rec, 185, "991231");
    std::string users = UserFile();
    EXPECT_EQ(Get("USERS"), users.replace(800, 400, rec));
}

TEST_F(PcboardSysTest, ValueThatDoesNotFitIsRefusedBeforeAnyFileIsWritten) {
    struct Case {
        const char* what;
        std::function<void(CallerRecord&)> set;
    };
    const Case cases[] = {
        {"security level above 255", [](CallerRecord& c) { c.SecurityLevel = 256; }},
        {"negative security level", [](CallerRecord& c) { c.SecurityLevel = -1; }},
        {"page length above 255", [](CallerRecord& c) { c.ScreenLength = 256; }},
        {"uploads above 32767", [](CallerRecord& c) { c.Uploads = 32768; }},
        {"downloads below -32768", [](CallerRecord& c) { c.Downloads = -32769; }},
        // PCBOARD.SYS is built after the user record: it must still be
        // checked before the user file is touched.
        {"kilobytes above 32767", [](CallerRecord& c) { c.DownloadBytesAllowed = 32768 * 1024; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Caller = CallerRecord{};
        ReadPcboardSys();
        Door.TimeLeft = 1;
        Caller.MinutesUsed = 99;
        k.set(Caller);
        try {
            WritePcboardSys();
            ADD_FAILURE() << "no fault";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), err::Overflow);
        }
        EXPECT_EQ(Get("PCBOARD.SYS"), PcboardSys().b);
        EXPECT_EQ(Get("USERS"), UserFile());
    }
}

TEST_F(PcboardSysTest, RecordOutsideTheUserFileIsABadRecordNumber) {
    for (int16_t number : {int16_t(5), int16_t(0), int16_t(-1)}) {
        SCOPED_TRACE(number);
        Rec sys = PcboardSys();
        sys.I16(23, number);
        Put("PCBOARD.SYS", sys.b);
        try {
            ReadPcboardSys();
            ADD_FAILURE() << "no fault";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), err::BadRecordNumber);
            EXPECT_EQ(f.Place(), pcb::PLACE_USER_FILE);
        }
    }
    // The last whole record is still read; a partial one after it is not.
    Put("USERS", UserFile() + std::string(399, 'x'));
    Rec sys = PcboardSys();
    sys.I16(23, 5);
    Put("PCBOARD.SYS", sys.b);
    EXPECT_THROW(ReadPcboardSys(), DoorFault);
    sys.I16(23, 4);
    Put("PCBOARD.SYS", sys.b);
    EXPECT_NO_THROW(ReadPcboardSys());
}

TEST_F(PcboardSysTest, UserFileCutShortBeforeTheWriteIsNotExtended) {
    ReadPcboardSys();
    Put("USERS", UserFile().substr(0, 800));  // records 1 and 2 only
    try {
        WritePcboardSys();
        ADD_FAILURE() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::BadRecordNumber);
    }
    EXPECT_EQ(Get("USERS").size(), 800u);
    EXPECT_EQ(Get("PCBOARD.SYS"), PcboardSys().b);
}

TEST_F(PcboardSysTest, PcboardDatPathAndLength) {
    // PCBDAT names the file when set.
    std::remove(Path("PCBOARD.DAT").c_str());
    PutPcboardDat("MAIN.DAT", Path("USERS"));
    system.env["PCBDAT"] = Path("MAIN.DAT");
    ReadPcboardSys();
    EXPECT_EQ(Caller.UsersFilePath, Path("USERS"));

    // Missing, and too short.
    system.env["PCBDAT"] = Path("NONE.DAT");
    try {
        ReadPcboardSys();
        ADD_FAILURE() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::FileNotFound);
        EXPECT_EQ(f.Place(), pcb::PLACE_PCBOARD_DAT);
    }
    PutPcboardDat("MAIN.DAT", Path("USERS"), 118);
    system.env["PCBDAT"] = Path("MAIN.DAT");
    try {
        ReadPcboardSys();
        ADD_FAILURE() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::InputPastEnd);
    }
}

TEST_F(PcboardSysTest, ShortOrMissingFilesAreFaults) {
    Put("PCBOARD.SYS", PcboardSys().b.substr(0, 127));
    try {
        ReadPcboardSys();
        ADD_FAILURE() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::InputPastEnd);
        EXPECT_EQ(f.Place(), pcb::PLACE_PCBOARD_SYS);
    }
    Put("PCBOARD.SYS", PcboardSys().b);
    std::remove(Path("USERS").c_str());
    try {
        ReadPcboardSys();
        ADD_FAILURE() << "no fault";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), err::FileNotFound);
        EXPECT_EQ(f.Place(), pcb::PLACE_USER_FILE);
    }
}

TEST_F(PcboardSysTest, BytesAfterTheRecordSurviveTheWrite) {
    Put("PCBOARD.SYS", PcboardSys().b + "TAIL");
    ReadPcboardSys();
    Door.TimeLeft = 44;
    WritePcboardSys();
    EXPECT_EQ(Get("PCBOARD.SYS"), With(PcboardSys().b, 109, Le16(44)) + "TAIL");
}

}  // namespace
