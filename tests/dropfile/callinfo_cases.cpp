// CALLINFO.BBS through the shared case runner.
#include "format_cases.h"
#include "zudezu/doorstate.h"

namespace {

// As a BBS writes it: rate code 3 (9600) on line 2, COM1 on line 29.
const std::vector<std::string> kCallInfo = {
    "JOHN DOE", "3", "SPRINGFIELD, IL", "100", "60", "COLOR", "SECRET", "17", "5", "1",
    "14:05", "1,2,3", "2", "1024", "100", "0", "217-555-1234", "01/31/94 13:00", "Y", "Z",
    "01/30/94", "42", "24", "0", "12", "34", "8", "REMOTE", "COM1", "05/12/70",
    "19200", "0", "MNP/V.42BIS", "0", "2", "0",
};

std::vector<FormatCase> Cases() {
    return {
        {"Full36Lines", "CALLINFO.BBS", kCallInfo, {}, nullptr,
         {{"DropFileKind", "4"}, {"UserName", "JOHN DOE"}, {"ConnectRate", "9600"},
          {"City", "SPRINGFIELD, IL"}, {"SecurityLevel", "100"}, {"MinutesLeft", "60"},
          {"GraphicsMode", "COLOR"}, {"AnsiGraphics", "-1"}, {"Password", "SECRET"},
          {"UserRecordNumber", "17"}, {"MinutesUsed", "5"}, {"CallInfoLine10", "1"},
          {"LogonTimeText", "14:05"}, {"LogonTime", "14:05"}, {"LogonMinute", "845"},
          {"ConferencesJoined", "1,2,3"}, {"FilesToday", "2"}, {"MaxDailyK", "1024"},
          {"DailyDownloadK", "100"}, {"CallInfoLine16", "0"}, {"HomePhone", "217-555-1234"},
          {"LastCallText", "01/31/94 13:00"}, {"LastCallDate", "01-31-94"},
          {"ExpertMode", "Y"}, {"DefaultProtocol", "Z"}, {"LastScanDate", "01/30/94"},
          {"TimesOn", "42"}, {"ScreenLength", "24"}, {"Uploads", "12"}, {"Downloads", "34"},
          {"ConnectionText", "REMOTE"}, {"ComPortText", "COM1"}, {"ComPort", "1"},
          {"LocalMode", "0"}, {"BirthDate", "05/12/70"}, {"LockedRate", "19200"},
          {"ErrorCorrectionText", "MNP/V.42BIS"}, {"ErrorCorrecting", "-1"}, {"Node", "2"},
          {"LocalDisplay", "-1"}},
         // 15 minutes in the door; the status line keeps MinutesUsed current.
         [] {
             Door.TimeLeft = 45;
             Caller.MinutesUsed = 20;
         },
         {{5, "45"}, {9, "20"}},
         36},

        {"Code5IsLocal", "CALLINFO.BBS", With(kCallInfo, {{2, "5"}}), {}, nullptr,
         {{"ConnectRate", "LOCAL"}, {"LocalMode", "1"}}, nullptr, {}, 36},

        // Not one of the six codes: kept as the rate and written back as read.
        {"UnknownCodeKept", "CALLINFO.BBS", With(kCallInfo, {{2, "14400"}}), {}, nullptr,
         {{"ConnectRate", "14400"}, {"LocalMode", "0"}}, nullptr, {}, 36},

        // COM0 makes the session local whatever line 2 says; line 2 goes back "5".
        {"Com0OverridesRate", "CALLINFO.BBS", With(kCallInfo, {{29, "COM0"}}), {}, nullptr,
         {{"ComPort", "0"}, {"ConnectRate", "LOCAL"}, {"LocalMode", "1"}}, nullptr,
         {{2, "5"}}, 36},

        {"Line28LocalAnyCase", "CALLINFO.BBS", With(kCallInfo, {{28, "local"}}), {}, nullptr,
         {{"ConnectRate", "LOCAL"}, {"ComPort", "1"}}, nullptr, {{2, "5"}}, 36},

        {"NoMnpNoErrorCorrection", "CALLINFO.BBS", With(kCallInfo, {{33, "V.32"}}), {},
         nullptr, {{"ErrorCorrecting", "0"}}, nullptr, {}, 36},

        // A node of 0 is node 1.
        {"Node0IsNode1", "CALLINFO.BBS", With(kCallInfo, {{35, "0"}}), {}, nullptr,
         {{"Node", "1"}}, nullptr, {{35, "1"}}, 36},

        // A 30-line file: lines 31-36 go back from the record (node 1).
        {"Short30LinesBackWith36", "CALLINFO.BBS", FirstLines(kCallInfo, 30), {},
         [](DoorTest&) { Caller.LockedRate = "untouched"; },
         {{"Node", "1"}, {"LockedRate", "untouched"}, {"ErrorCorrecting", "0"}}, nullptr,
         {{31, "untouched"}, {32, ""}, {33, ""}, {34, ""}, {35, "1"}, {36, ""}}, 36},

        {"LinesPastTheTableComeBack", "CALLINFO.BBS", With(kCallInfo, {{37, " extra "}}), {},
         nullptr, {{"Node", "2"}}, nullptr, {}, 37},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(CallInfo, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
