// USERS.SYS (kind 2): PCBOARD.SYS beside it, PCBOARD.DAT, the user file, and
// the 258- and 285-byte forms of USERS.SYS itself.
#include <cstdio>
#include <functional>

#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "dropfile/pcboard_fixture.h"
#include "dropfile/putsys.h"
#include "zudezu/zudezu.h"

namespace {

Rec PcboardSys() {
    Rec r(128, 2);
    r.Chars(0, 2, " 0").Chars(2, 2, "-1").Chars(4, 2, " 0").Chars(6, 2, "-1");
    r.Chars(8, 1, "N").Chars(9, 2, " 0").Chars(11, 1, "Y").Chars(12, 1, "A");
    r.Chars(13, 5, "38400").Chars(18, 5, "14400").I16(23, 2);
    r.Chars(25, 15, "MARY").Chars(40, 12, "SYSPASS").I16(52, 700).I16(54, 8);
    r.Chars(56, 5, "11:40").I16(61, 60).I16(63, 100).Chars(65, 1, "0");
    r.Chars(80, 4, " .SP").Chars(84, 25, "NAME IN PCBOARD.SYS").I16(109, 50).Byte(111, 2);
    r.Chars(125, 1, "2");
    return r;
}

Rec UserRecord() {
    Rec r(400, 5);
    r.Chars(0, 25, "MARY SMITH").Chars(25, 24, "OLD CITY").Chars(87, 6, "940315");
    r.Chars(101, 6, "940301").Byte(107, 10).Chars(185, 6, "930611");
    return r;
}

std::string UserFile() { return Rec(400, 21).b + UserRecord().b + Rec(400, 23).b; }

std::string Zeros(size_t n) { return std::string(n, '\0'); }

Rec UsersSys(int16_t version, size_t length) {
    Rec r(length, 3);
    r.I16(0, version).Byte(39, 0);
    r.Raw(40, "MARY SMITH" + Zeros(16));
    r.Raw(66, std::string("  OGDEN") + Zeros(18));
    r.Raw(91, std::string("\0PW\0", 4) + Zeros(9));
    r.Chars(104, 14, " 555-0001").Chars(118, 14, "555-0002");
    r.Byte(140, 1).Chars(141, 1, "Z").I16(145, 120).I16(147, 42).Byte(149, 25);
    r.I16(150, 7).I16(152, 9).I32(154, 100000).Chars(158, 31, " A COMMENT");
    r.I16(220, 33).I16(226, 4).I32(228, 5000000).I32(232, -6).Byte(236, 0x80);
    r.I32(250, 70000).I32(254, 12);
    if (length > 258) r.Chars(258, 1, "1").Raw(259, "ALI" + Zeros(23));
    return r;
}

class UsersSysTest : public PcboardTest {
protected:
    void SetUp() override {
        Put("PCBOARD.SYS", PcboardSys().b);
        Put("USERS", UserFile());
        PutPcboardDat("PCBOARD.DAT", Path("USERS"));
        Put("USERS.SYS", UsersSys(1500, 285).b);
        Door.DropFilePath = Path("USERS.SYS");
        clock.Set(14, 35, 20);
    }

    void ExpectUntouched() {
        EXPECT_EQ(Get("PCBOARD.SYS"), PcboardSys().b);
        EXPECT_EQ(Get("USERS"), UserFile());
        EXPECT_EQ(Get("USERS.SYS"), UsersSys(1500, 285).b);
    }
};

TEST_F(UsersSysTest, ReadsEveryFieldOfTheFourFiles) {
    ReadUsersSys();
    const CallerRecord& c = Caller;
    EXPECT_EQ(c.DropFileKind, 2);

    // PCBOARD.SYS: the fields both kinds read.
    EXPECT_EQ(c.LocalDisplay, 0);
    EXPECT_EQ(c.PrinterOn, -1);
    EXPECT_EQ(c.PageBell, 0);
    EXPECT_EQ(c.CallerAlarm, -1);
    EXPECT_EQ(c.SysopNext, "N");
    EXPECT_EQ(c.ErrorCorrecting, 0);
    EXPECT_EQ(c.GraphicsMode, "Y");
    EXPECT_EQ(c.AnsiGraphics, -1);
    EXPECT_EQ(c.PcbSysByte12, "A");
    EXPECT_EQ(c.LockedRate, "38400");
    EXPECT_EQ(c.ConnectRate, "14400");
    EXPECT_EQ(c.UserRecordNumber, 2);
    EXPECT_EQ(c.FirstName, "MARY");
    EXPECT_EQ(c.LogonMinute, 700);
    EXPECT_EQ(c.LogonTime, "11:40");
    EXPECT_EQ(c.TimeAllowed, 60);
    EXPECT_EQ(c.DownloadBytesAllowed, 102400);
    EXPECT_EQ(c.CurrentConference, "0");
    EXPECT_EQ(c.MinutesLeft, 50);
    EXPECT_EQ(c.Node, 2);
    EXPECT_EQ(c.ComPort, 2);
    // ...and not the kind-1 ones.
    EXPECT_EQ(c.MinutesUsed, 0);
    EXPECT_EQ(c.PcbSysBytes80, "");

    // PCBOARD.DAT beside USERS.SYS, and the user file's shared fields.
    EXPECT_EQ(c.UsersFilePath, Path("USERS"));
    EXPECT_EQ(c.LastCallDate, "03-15-94");
    EXPECT_EQ(c.LastScanDate, "940301");
    EXPECT_EQ(c.ExpirationDate, "930611");

    // USERS.SYS, zero bytes cleaned out of the character fields.
    EXPECT_EQ(c.UsersSysVersion, 1500);
    EXPECT_EQ(c.UserName, "MARY SMITH");
    EXPECT_EQ(c.City, "OGDEN");
    EXPECT_EQ(c.Password, "PW");
    EXPECT_EQ(c.DataPhone, "555-0001");
    EXPECT_EQ(c.HomePhone, "555-0002");
    EXPECT_EQ(c.ExpertMode, "Y");
    EXPECT_EQ(c.DefaultProtocol, "Z");
    EXPECT_EQ(c.SecurityLevel, 120);
    EXPECT_EQ(c.TimesOn, 42);
    EXPECT_EQ(c.ScreenLength, 25);
    EXPECT_EQ(c.Uploads, 7);
    EXPECT_EQ(c.Downloads, 9);
    EXPECT_EQ(c.DailyDownloadBytes, 100000);
    EXPECT_EQ(c.Comment, "A COMMENT");
    EXPECT_EQ(c.ElapsedTimeOn, 33);
    EXPECT_EQ(c.LastConference, 4);
    EXPECT_EQ(c.TotalDownloadBytes, 5000000);
    EXPECT_EQ(c.TotalUploadBytes, -6);
    EXPECT_EQ(c.UsersSysByte236, 0x80);
    EXPECT_EQ(c.MessagesRead, 70000);
    EXPECT_EQ(c.MessagesLeft, 12);
    EXPECT_EQ(c.Alias, "ALI");
}

TEST_F(UsersSysTest, RecordFormAndAlias) {
    struct Case {
        const char* what;
        std::string file;
        std::string alias;
    };
    Rec zeroFlag = UsersSys(1500, 285);
    zeroFlag.Byte(258, 0);
    Rec noAlias = UsersSys(2000, 285);
    noAlias.Chars(258, 1, "0");
    const Case cases[] = {
        {"version below 1500: 258 bytes, no alias", UsersSys(1499, 258).b, "(unset)"},
        {"version 1500, byte 258 of code 0: alias read", zeroFlag.b, "ALI"},
        {"version 2000, byte 258 \"0\": no alias", noAlias.b, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Caller = CallerRecord{};
        Caller.Alias = "(unset)";
        Put("USERS.SYS", k.file);
        ReadUsersSys();
        EXPECT_EQ(Caller.Alias, k.alias);
        Door.TimeLeft = 1;
        WriteUsersSys();
        EXPECT_EQ(Get("USERS.SYS").size(), k.file.size());
    }
}

TEST_F(UsersSysTest, WriteChangesExactlyTheNamedBytesOfAllThreeFiles) {
    ReadUsersSys();
    CallerRecord& c = Caller;
    Door.TimeLeft = 12;
    Door.TimeAdjust = 5;
    c.MinutesUsed = 17;  // the status line's count
    c.SecurityLevel = 200;
    c.LastConference = -1;
    c.MessagesLeft = 13;
    c.Alias = "NEWALIAS";
    c.UserName = c.Password = "changed but kept";
    c.TimesOn = 43;  // goes to the user file only
    WriteUsersSys();

    // User file: record 2 from the USERS.SYS fields.
    std::string rec = UserRecord().b;
    rec = With(rec, 25, "OGDEN" + std::string(19, ' '));
    rec = With(rec, 61, "555-0001     555-0002     ");
    rec = With(rec, 87, "940315");
    rec = With(rec, 98, "YZ");
    rec = With(rec, 101, "940301");
    rec = With(rec, 107, "\xc8" + Le16(43) + "\x19" + Le16(7) + Le16(9));
    rec = With(rec, 123, "A COMMENT" + std::string(21, ' '));
    rec = With(rec, 185, "930611");
    std::string users = UserFile();
    EXPECT_EQ(Get("USERS"), users.replace(400, 400, rec));

    // PCBOARD.SYS: bytes 80-83 stay as they were in kind 2.
    std::string sys = PcboardSys().b;
    sys = With(sys, 0, " 0-1 0-1N");
    sys = With(sys, 11, "YA");
    sys = With(sys, 54, Le16(17));
    sys = With(sys, 63, Le16(100));
    sys = With(sys, 109, Le16(12));
    EXPECT_EQ(Get("PCBOARD.SYS"), sys);

    std::string u = UsersSys(1500, 285).b;
    u = With(u, 39, "\x01");
    u = With(u, 134, "14:35 ");
    u = With(u, 141, "Z");
    u = With(u, 145, Le16(200));
    u = With(u, 149, "\x19" + Le16(7) + Le16(9) + Le32(100000));
    u = With(u, 220, Le16(33 + 5));     // elapsed minutes plus TimeAdjust
    u = With(u, 222, Le16(34130));      // 11 June 1993
    u = With(u, 226, Le16(-1) + Le32(5000000) + Le32(-6) + "\x80");
    u = With(u, 250, Le32(70000) + Le32(13));
    u = With(u, 259, "NEWALIAS" + std::string(18, ' '));
    EXPECT_EQ(Get("USERS.SYS"), u);
}

TEST_F(UsersSysTest, ValueThatDoesNotFitIsRefusedBeforeAnyFileIsWritten) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        // Fits USERS.SYS's 16 bits, not the user file's byte.
        {"security level 300", [] { Caller.SecurityLevel = 300; }},
        {"page length 256", [] { Caller.ScreenLength = 256; }},
        // USERS.SYS is built last; the user file is written first.
        {"elapsed minutes past 32767", [] { Door.TimeAdjust = 32767 - 32; }},
        {"flag byte 236 of 256", [] { Caller.UsersSysByte236 = 256; }},
        {"uploads 40000", [] { Caller.Uploads = 40000; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Caller = CallerRecord{};
        Door.TimeAdjust = 0;
        ReadUsersSys();
        Door.TimeLeft = 3;
        k.set();
        try {
            WriteUsersSys();
            ADD_FAILURE() << "no fault";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), err::Overflow);
        }
        ExpectUntouched();
    }
}

TEST_F(UsersSysTest, ShortOrMissingPcboardSysEndsWithAMessage) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "127 bytes");
        if (missing)
            std::remove(Path("PCBOARD.SYS").c_str());
        else
            Put("PCBOARD.SYS", PcboardSys().b.substr(0, 127));
        clock.slept = 0;
        console.ClearWindow();
        EXPECT_EQ(RunUntilExit([] { ReadUsersSys(); }), 0);
        EXPECT_EQ(LocalRow(1), "Error reading PCBOARD.SYS");
        EXPECT_GE(clock.slept, 3900);
        EXPECT_LE(clock.slept, 4000);
        EXPECT_EQ(Caller.UsersFilePath, "");  // nothing else was read
        EXPECT_EQ(Get("USERS.SYS"), UsersSys(1500, 285).b);
    }
}

TEST_F(UsersSysTest, BlankConnectRateEndsAtOnce) {
    Rec sys = PcboardSys();
    sys.Chars(18, 5, "");
    Put("PCBOARD.SYS", sys.b);
    EXPECT_EQ(RunUntilExit([] { ReadUsersSys(); }), 0);
    EXPECT_EQ(LocalRow(1), "");
    EXPECT_EQ(clock.slept, 0);
    EXPECT_EQ(Caller.UsersFilePath, "");
}

TEST_F(UsersSysTest, ShortUsersSysIsAFault) {
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"257 bytes", UsersSys(1400, 258).b.substr(0, 257)},
        {"version 1500 in 258 bytes", UsersSys(1500, 258).b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Put("USERS.SYS", k.file);
        try {
            ReadUsersSys();
            ADD_FAILURE() << "no fault";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.Number(), err::InputPastEnd);
            EXPECT_EQ(f.Place(), pcb::PLACE_USERS_SYS);
        }
    }
}

TEST(PcboardDayNumber, FromYymmdd) {
    struct Case {
        const char* date;
        int32_t day;
    };
    const Case cases[] = {
        {"000101", 1},      {"930611", 34130}, {"991231", 36524},
        {"", 0},            {"      ", 0},     {"001301", 1},  // no month 13: C is 0
        {"010301", 425},  // 365 + 1 + 59
    };
    for (const Case& k : cases) EXPECT_EQ(pcb::DayNumber(k.date), k.day) << k.date;
}

}  // namespace
