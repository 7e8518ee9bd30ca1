// DOOR.SYS through the shared case runner.
#include "dropfile/textrules.h"
#include "format_cases.h"
#include "os/doorfault.h"
#include "zudezu/doorstate.h"

namespace {

// A full DOOR.SYS as a BBS writes it for a caller on COM1.
const std::vector<std::string> kDoorSys = {
    "COM1:", "2400", "8", "1", "19200", "Y", "N", "Y", "N", "JOHN Q DOE",
    "SPRINGFIELD, IL", "217-555-1234", "217-555-9876", "SECRET", "100", "42",
    "01/31/94", "3540", "60", "GR", "24", "N", "1,2,3", "1", "12/31/99",
    "17", "Z", "12", "34", "100", "1024", "05/12/70", "C:\\WILDCAT\\", "C:\\WILDCAT\\GEN\\",
    "JANE SYSOP", "JQD", "02:00", "Y", "Y", "Y", "7", "10", "01/30/94",
    "14:05", "13:00", "50", "2", "500", "900", "Likes trivia", "3", "10",
};

std::vector<FormatCase> Cases() {
    return {
        {"Full52Lines", "DOOR.SYS", kDoorSys, {}, nullptr,
         {{"DropFileKind", "3"}, {"ComPortText", "COM1:"}, {"ComPort", "1"},
          {"ConnectRate", "2400"}, {"DoorSysRate", "2400"}, {"LocalMode", "0"},
          {"DataBits", "8"}, {"Node", "1"}, {"LockedRate", "19200"}, {"LocalDisplay", "-1"},
          {"PrinterOn", "0"}, {"PageBell", "-1"}, {"CallerAlarm", "0"},
          {"UserName", "JOHN Q DOE"}, {"City", "SPRINGFIELD, IL"},
          {"HomePhone", "217-555-1234"}, {"DataPhone", "217-555-9876"}, {"Password", "SECRET"},
          {"SecurityLevel", "100"}, {"TimesOn", "42"}, {"LastCallDate", "01-31-94"},
          {"SecondsLeftText", "3540"}, {"MinutesLeft", "60"}, {"GraphicsMode", "GR"},
          {"AnsiGraphics", "-1"}, {"ScreenLength", "24"}, {"ExpertMode", "N"},
          {"ConferencesJoined", "1,2,3"}, {"CurrentConference", "1"},
          {"ExpirationDate", "12/31/99"}, {"UserRecordNumber", "17"}, {"DefaultProtocol", "Z"},
          {"Uploads", "12"}, {"Downloads", "34"}, {"DailyDownloadK", "100"},
          {"MaxDailyK", "1024"}, {"BirthDate", "05/12/70"}, {"MainDirectory", "C:\\WILDCAT\\"},
          {"GenDirectory", "C:\\WILDCAT\\GEN\\"}, {"DropSysopName", "JANE SYSOP"},
          {"Alias", "JQD"}, {"EventTime", "02:00"}, {"ErrorCorrecting", "1"},
          {"AnsiNgText", "Y"}, {"NetworkText", "Y"}, {"DefaultColour", "7"},
          {"TimeCredits", "10"}, {"LastScanDate", "01/30/94"}, {"LogonTime", "14:05"},
          {"LogonMinute", "845"}, {"LastCallTime", "13:00"}, {"MaxDailyFiles", "50"},
          {"FilesToday", "2"}, {"TotalUploadK", "500"}, {"TotalDownloadK", "900"},
          {"Comment", "Likes trivia"}, {"DoorsOpened", "3"}, {"MessagesLeft", "10"}},
         // 15 minutes in the door: line 19 from TimeLeft, line 18 as the BBS wrote it.
         [] { Door.TimeLeft = 45; },
         {{17, "01-31-94"}, {19, "45"}},
         52},

        // The normalisations: blanks trimmed, "local" written COM0:, graphics
        // upper-cased, line 24 without its blanks, "y" is not yes.
        {"LocalAnyCaseAndNormalised", "DOOR.SYS",
         With(kDoorSys, {{1, "local"}, {2, "38400"}, {10, "  JOHN Q DOE  "}, {17, "12/31/93"},
                         {20, "gr"}, {24, " 7 "}, {38, "y"}, {6, "y"}}),
         {}, nullptr,
         {{"ComPortText", "COM0:"}, {"ComPort", "0"}, {"ConnectRate", "LOCAL"},
          {"DoorSysRate", "38400"}, {"LocalMode", "1"}, {"UserName", "JOHN Q DOE"},
          {"GraphicsMode", "GR"}, {"AnsiGraphics", "-1"}, {"CurrentConference", "7"},
          {"ErrorCorrecting", "0"}, {"LocalDisplay", "0"}, {"LastCallDate", "12-31-93"}},
         nullptr,
         {{1, "COM0:"}, {6, "N"}, {10, "JOHN Q DOE"}, {17, "12-31-93"}, {20, "GR"}, {24, "7"},
          {38, "N"}},
         52},

        {"Com2At14400", "DOOR.SYS", With(kDoorSys, {{1, "COM2:"}, {2, "14400"}, {20, "NG"}}), {},
         nullptr, {{"ComPort", "2"}, {"ConnectRate", "14400"}, {"AnsiGraphics", "0"}}, nullptr,
         {{17, "01-31-94"}}, 52},

        {"Com16IsLocal", "DOOR.SYS", With(kDoorSys, {{1, "COM16:"}}), {}, nullptr,
         {{"ComPort", "0"}, {"ConnectRate", "LOCAL"}, {"LocalMode", "1"}}, nullptr,
         {{17, "01-31-94"}}, 52},

        {"Com0IsLocal", "DOOR.SYS", With(kDoorSys, {{1, "COM0:"}}), {}, nullptr,
         {{"ComPort", "0"}, {"ConnectRate", "LOCAL"}, {"DoorSysRate", "2400"}}, nullptr,
         {{17, "01-31-94"}}, 52},

        // A level above 16 bits still fits its 32-bit field.
        {"LevelAbove32767", "DOOR.SYS", With(kDoorSys, {{15, "40000"}}), {}, nullptr,
         {{"SecurityLevel", "40000"}}, nullptr, {{17, "01-31-94"}}, 52},

        // A 31-line file: no alias, the logon time from the clock; back with 32.
        {"Short31Lines", "DOOR.SYS", FirstLines(kDoorSys, 31), {},
         nullptr,  // the fake clock stands at 12:00:00
         {{"Alias", ""}, {"BirthDate", ""}, {"LogonTime", "12:00"}, {"LogonMinute", "720"}},
         nullptr, {{17, "01-31-94"}}, 32},

        {"Short33Lines", "DOOR.SYS", FirstLines(kDoorSys, 33), {}, nullptr,
         {{"MainDirectory", "C:\\WILDCAT\\"}, {"GenDirectory", ""}}, nullptr,
         {{17, "01-31-94"}}, 33},

        // An empty line 33 ends what the count rule writes (32 lines), but the
        // lines after it are the BBS's: they come back as they were read,
        // blanks and leading zeros included, not as the rules would write them.
        {"EmptyLine33KeepsTheLinesAfterIt", "DOOR.SYS",
         With(kDoorSys, {{33, ""}, {36, "  JQD  "}, {41, "07"}}), {}, nullptr,
         {{"MainDirectory", ""}, {"Alias", "JQD"}, {"DefaultColour", "7"}},
         [] { Door.TimeLeft = 44; }, {{17, "01-31-94"}, {19, "44"}}, 52},
        // The 55-line file a BBS wrote with its own three lines at the end.
        {"EmptyLine33With55Lines", "DOOR.SYS",
         With(kDoorSys, {{33, ""}, {53, "NODE 1"}, {54, ""}, {55, "; end of DOOR.SYS"}}), {},
         nullptr, {{"DropSysopName", "JANE SYSOP"}}, nullptr, {{17, "01-31-94"}}, 55},
        // A 31-line file with comments after it: line 33 empty, so the count
        // rule stops at 32, and the comments come back at their own lines.
        {"Short31LinesWithComments", "DOOR.SYS",
         With(FirstLines(kDoorSys, 31), {{32, "; written by Night Owl BBS"}, {33, ""},
                                         {34, "; node 1"}}),
         {}, nullptr, {{"BirthDate", "; written by Night Owl BBS"}, {"MainDirectory", ""}},
         nullptr, {{17, "01-31-94"}}, 34},

        // A blank line 44 is a logon just now.
        {"BlankLogonTimeFromClock", "DOOR.SYS", With(kDoorSys, {{44, ""}}), {}, nullptr,
         {{"LogonTime", "12:00"}, {"LogonMinute", "720"}}, nullptr,
         {{17, "01-31-94"}, {44, "12:00"}}, 52},

        // Lines past the table are not read but come back byte for byte.
        {"ExtraLinesComeBack", "DOOR.SYS", With(kDoorSys, {{53, "extra"}, {54, " more "}}), {},
         nullptr, {{"MessagesLeft", "10"}}, nullptr, {{17, "01-31-94"}}, 54},
    };
}

std::vector<FaultCase> Faults() {
    return {
        // Times-on is a 16-bit field.
        {"TimesOnAbove32767", "DOOR.SYS", With(kDoorSys, {{16, "40000"}}), nullptr,
         err::Overflow, dropfile::tag::DoorSys},
        {"MinutesLeftOverflow", "DOOR.SYS", With(kDoorSys, {{19, "99999"}}), nullptr,
         err::Overflow, dropfile::tag::DoorSys},
        {"UploadsAbove32Bits", "DOOR.SYS", With(kDoorSys, {{28, "3000000000"}}), nullptr,
         err::Overflow, dropfile::tag::DoorSys},
        // No drop file is that long: refused before it is read.
        {"LargerThan64K", "DOOR.SYS", With(kDoorSys, {{53, std::string(65536, ';')}}), nullptr,
         err::OutOfMemory, dropfile::tag::DoorSys},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(DoorSys, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
INSTANTIATE_TEST_SUITE_P(DoorSys, FaultCaseTest, ::testing::ValuesIn(Faults()),
                         CaseName<FaultCase>);
