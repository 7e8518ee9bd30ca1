// SFDOORS.DAT through the shared case runner.
#include "format_cases.h"
#include "zudezu/doorstate.h"

namespace {

// As a BBS writes it: 32 lines, TRUE/FALSE flags, logon at 14:05:30 given
// in seconds since midnight (50730).
const std::vector<std::string> kSfDoors = {
    "17", "JOHN DOE", "SECRET", "JOHN", "19200", "1", "60", "0", "FALSE", "TRUE",
    "100", "12", "34", "90", "50730", "0", "FALSE", "FALSE", "FALSE", "FALSE",
    "TRUE", "FALSE", "FALSE", "2", "0", "2", "1024", "100", "500", "900",
    "217-555-1234", "SPRINGFIELD, IL",
};

void FortyFiveLeft() { Door.TimeLeft = 45; }

std::vector<FormatCase> Cases() {
    return {
        {"Full32Lines", "SFDOORS.DAT", kSfDoors, {}, nullptr,
         {{"DropFileKind", "7"}, {"UserRecordNumber", "17"}, {"UserName", "JOHN DOE"},
          {"Password", "SECRET"}, {"FirstName", "JOHN"}, {"ConnectRate", "19200"},
          {"ComPort", "1"}, {"LocalMode", "0"}, {"MinutesLeft", "60"}, {"SfDoorsLine8", "0"},
          {"SfDoorsLine9", "FALSE"}, {"AnsiText", "TRUE"}, {"AnsiActive", "-1"},
          {"AnsiGraphics", "-1"}, {"SecurityLevel", "100"}, {"Uploads", "12"},
          {"Downloads", "34"}, {"TimeAllowed", "90"}, {"LogonSeconds", "50730"},
          // Hours:minutes without leading zeros; the minute of the day stays
          // the clock's.
          {"LogonTime", "14:5"}, {"LogonMinute", "720"}, {"ErrorCorrecting", "1"},
          {"Node", "2"}, {"FilesToday", "2"}, {"MaxDailyK", "1024"}, {"DailyDownloadK", "100"},
          {"TotalUploadK", "500"}, {"TotalDownloadK", "900"}, {"HomePhone", "217-555-1234"},
          {"City", "SPRINGFIELD, IL"}, {"LocalDisplay", "-1"}, {"TimesOn", "1"},
          {"LastCallDate", "12-22-26"}, {"OptionalLastLine", ""}},
         FortyFiveLeft, {{7, "45"}}, 32},

        {"With33rdLine", "SFDOORS.DAT", With(kSfDoors, {{33, "TRUE"}}), {}, nullptr,
         {{"OptionalLastLine", "TRUE"}}, FortyFiveLeft, {{7, "45"}}, 33},

        // Rate 0 is a local session and goes back as "0".
        {"Rate0IsLocal", "SFDOORS.DAT", With(kSfDoors, {{5, "0"}}), {}, nullptr,
         {{"ConnectRate", "LOCAL"}, {"LocalMode", "1"}}, FortyFiveLeft, {{7, "45"}}, 32},
        {"Rate14400Kept", "SFDOORS.DAT", With(kSfDoors, {{5, "14400"}}), {}, nullptr,
         {{"ConnectRate", "14400"}}, FortyFiveLeft, {{7, "45"}}, 32},

        {"AnsiTrueAnyCase", "SFDOORS.DAT", With(kSfDoors, {{10, "true"}}), {}, nullptr,
         {{"AnsiActive", "-1"}, {"AnsiGraphics", "-1"}, {"AnsiText", "true"}}, FortyFiveLeft,
         {{7, "45"}}, 32},
        {"AnsiFalse", "SFDOORS.DAT", With(kSfDoors, {{10, "FALSE"}}), {}, nullptr,
         {{"AnsiActive", "0"}, {"AnsiGraphics", "0"}}, FortyFiveLeft, {{7, "45"}}, 32},

        // Line 21 goes back TRUE or FALSE whatever the BBS wrote.
        {"ErrorCorrectionOther", "SFDOORS.DAT", With(kSfDoors, {{21, "YES"}}), {}, nullptr,
         {{"ErrorCorrecting", "0"}}, FortyFiveLeft, {{7, "45"}, {21, "FALSE"}}, 32},
        {"ErrorCorrectionTrueAnyCase", "SFDOORS.DAT", With(kSfDoors, {{21, "True"}}), {},
         nullptr, {{"ErrorCorrecting", "1"}}, FortyFiveLeft, {{7, "45"}, {21, "TRUE"}}, 32},

        {"LogonSecondsZero", "SFDOORS.DAT", With(kSfDoors, {{15, "0"}}), {}, nullptr,
         {{"LogonTime", "0:0"}, {"LogonSeconds", "0"}}, FortyFiveLeft, {{7, "45"}}, 32},
        {"LogonOneHourOneMinute", "SFDOORS.DAT", With(kSfDoors, {{15, "3660"}}), {}, nullptr,
         {{"LogonTime", "1:1"}}, FortyFiveLeft, {{7, "45"}}, 32},

        {"EmptyLine33WithMoreLinesComesBack", "SFDOORS.DAT",
         With(kSfDoors, {{33, " "}, {34, "EXTRA"}}), {}, nullptr, {{"OptionalLastLine", ""}},
         FortyFiveLeft, {{7, "45"}}, 34},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SfDoors, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
