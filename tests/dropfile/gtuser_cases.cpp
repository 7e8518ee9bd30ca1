// GTUSER.BBS through the shared case runner: read only, never written back.
#include "dropfile/textrules.h"
#include "format_cases.h"
#include "os/doorfault.h"

namespace {

// Privilege, first and last name, an unused field, port and connect rate,
// graphics, date of last call, two minute allowances, logon time.
const std::string kLine = "5 JOHN DOE 12 9600,2400 ANSI 01-31-94 60 45 14:05";

// Start-up has taken port and node from the door configuration; the clock
// stands ten minutes after the logon.
void TenMinutesIn(int h, int m) {
    Caller.ComPort = 2;
    Caller.Node = 3;
    dynamic_cast<FakeClock*>(Sys().clock)->Set(h, m, 30);
}

FormatCase Gt(const std::string& name, const std::string& line, Fields want,
              std::function<void(DoorTest&)> before = [](DoorTest&) { TenMinutesIn(14, 15); }) {
    return {name, "GTUSER.BBS", {line}, {}, std::move(before), std::move(want), nullptr, {}, 0};
}

std::vector<FormatCase> Cases() {
    return {
        Gt("FullLine", kLine,
           {{"DropFileKind", "9"}, {"SecurityLevel", "57"}, {"FirstName", "JOHN"},
            {"LastName", "DOE"}, {"UserName", "JOHN DOE"}, {"LockedRate", "9600"},
            {"ConnectRate", "2400"}, {"LocalMode", "0"}, {"AnsiGraphics", "-1"},
            {"LastCallDate", "01-31-94"}, {"LogonTime", "14:05"}, {"LogonMinute", "845"},
            // The smaller allowance, 45, less the 10 minutes since logon.
            {"MinutesLeft", "35"}, {"LocalDisplay", "-1"}, {"ComPort", "2"}, {"Node", "3"}}),
        Gt("PrivilegeB", "B" + kLine.substr(1), {{"SecurityLevel", "51"}}),
        Gt("PrivilegeOther", "?" + kLine.substr(1), {{"SecurityLevel", "63"}}),
        Gt("PrivilegeSmallZ", "z" + kLine.substr(1), {{"SecurityLevel", "1"}}),
        Gt("LocalRates", "5 JOHN DOE 12 LOCAL NG 01-31-94 60 45 14:05",
           {{"ConnectRate", "LOCAL"}, {"LocalMode", "1"}, {"AnsiGraphics", "0"},
            {"LockedRate", ""}}),
        Gt("SingleRate", "5 JOHN DOE 12 14400 ANSI 01-31-94 60 45 14:05",
           {{"ConnectRate", "14400"}, {"LockedRate", ""}}),
        Gt("NoLastName", "5 JOHN ; 12 9600,2400 ANSI 01-31-94 60 45 14:05",
           {{"LastName", " "}, {"UserName", "JOHN  "}}),
        // Logged on at 23:55, now 00:05: ten minutes, not minus 1430.
        Gt("LogonBeforeMidnight", "5 JOHN DOE 12 9600,2400 ANSI 01-31-94 60 45 23:55",
           {{"LogonMinute", "1435"}, {"MinutesLeft", "35"}},
           [](DoorTest&) { TenMinutesIn(0, 5); }),
    };
}

std::vector<FaultCase> Faults() {
    // Eight blanks where the fields need nine.
    return {{"TooFewBlanks", "GTUSER.BBS", {"5 JOHN DOE 12 9600,2400 ANSI 01-31-94 60 14:05"},
             nullptr, 5, dropfile::tag::GtUser},
            {"EmptyFile", "GTUSER.BBS", {}, nullptr, 5, dropfile::tag::GtUser}};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(GtUser, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
INSTANTIATE_TEST_SUITE_P(GtUser, FaultCaseTest, ::testing::ValuesIn(Faults()),
                         CaseName<FaultCase>);
