// TRIBBS.SYS through the shared case runner.
#include "format_cases.h"
#include "zudezu/doorstate.h"

namespace {

// As a BBS writes it; the city carries blanks that must survive (TRIBBS.SYS
// lines are not trimmed).
const std::vector<std::string> kTribbs = {
    "17", "JOHN DOE", "SECRET", "100", "N", "Y", "60", "217-555-1234", " SPRINGFIELD, IL ",
    "05/12/70", "1", "2", "19200", "38400", "MNP", "Y", "BRIMVALE BBS", "JANE SYSOP",
};

// The door configuration gave the sysop's names before the reader runs.
void Configured(DoorTest&) {
    Caller.SysopFirstName = "CONF";
    Caller.SysopLastName = "NAME";
    Caller.SysopName = "CONF NAME";
}

void FortyFiveLeft() { Door.TimeLeft = 45; }

std::vector<FormatCase> Cases() {
    return {
        {"Full18Lines", "TRIBBS.SYS", kTribbs, {}, Configured,
         {{"DropFileKind", "10"}, {"UserRecordNumber", "17"}, {"UserName", "JOHN DOE"},
          {"FirstName", "JOHN"}, {"Password", "SECRET"}, {"SecurityLevel", "100"},
          {"ExpertMode", "N"}, {"AnsiActive", "-1"}, {"MinutesLeft", "60"},
          {"HomePhone", "217-555-1234"}, {"City", " SPRINGFIELD, IL "},
          {"BirthDate", "05/12/70"}, {"Node", "1"}, {"ComPort", "2"},
          {"ConnectRate", "19200"}, {"LockedRate", "38400"}, {"LocalMode", "0"},
          {"TribbsLine15", "MNP"}, {"ErrorCorrecting", "-1"}, {"DropBbsName", "BRIMVALE BBS"},
          {"SysopName", "JANE SYSOP"}, {"SysopFirstName", "JANE"}, {"SysopLastName", "SYSOP"},
          {"LocalDisplay", "-1"}, {"TimesOn", "1"}, {"LastCallDate", "01-01-80"},
          {"LogonTime", "12:00"}, {"LogonMinute", "720"}},
         FortyFiveLeft, {{7, "45"}}, 18},

        // "0" rates: local, the locked rate follows, both go back as "0".
        {"ZeroRatesLocal", "TRIBBS.SYS", With(kTribbs, {{13, "0"}, {14, "0"}}), {}, Configured,
         {{"ConnectRate", "LOCAL"}, {"LockedRate", "LOCAL"}, {"LocalMode", "1"}},
         FortyFiveLeft, {{7, "45"}}, 18},
        {"ZeroLockedRateFollowsRate", "TRIBBS.SYS", With(kTribbs, {{14, "0"}}), {}, Configured,
         {{"LockedRate", "19200"}}, FortyFiveLeft, {{7, "45"}, {14, "19200"}}, 18},

        // "0 " is not "0": a rate, and a remote session.
        {"ZeroBlankIsARate", "TRIBBS.SYS", With(kTribbs, {{13, "0 "}}), {}, Configured,
         {{"ConnectRate", "0 "}, {"LocalMode", "0"}}, FortyFiveLeft, {{7, "45"}}, 18},

        // Terminal detection found ANSI: line 6 goes back "Y".
        {"AnsiDetectedWritesY", "TRIBBS.SYS", With(kTribbs, {{6, "N"}}), {}, Configured,
         {{"AnsiActive", "0"}},
         [] {
             Door.TimeLeft = 45;
             Caller.AnsiActive = -1;
         },
         {{6, "Y"}, {7, "45"}}, 18},

        // Flags and names are trimmed; a one-word sysop leaves the
        // configured first and last names.
        {"OneWordSysop", "TRIBBS.SYS", With(kTribbs, {{5, " Y "}, {16, "Y "}, {18, " SYSOP "}}),
         {}, Configured,
         {{"ExpertMode", "Y"}, {"ErrorCorrecting", "-1"}, {"SysopName", "SYSOP"},
          {"SysopFirstName", "CONF"}, {"SysopLastName", "NAME"}},
         FortyFiveLeft, {{5, "Y"}, {7, "45"}, {16, "Y"}, {18, "SYSOP"}}, 18},

        {"LowerYIsNo", "TRIBBS.SYS", With(kTribbs, {{6, "y"}, {16, "y"}}), {}, Configured,
         {{"AnsiActive", "0"}, {"ErrorCorrecting", "0"}}, FortyFiveLeft,
         {{6, "N"}, {7, "45"}, {16, "N"}}, 18},

        // A 19-line file: the alias the BBS put after the 18 lines comes back.
        {"AliasOnLine19ComesBack", "TRIBBS.SYS", With(kTribbs, {{19, "JD "}}), {}, Configured,
         {{"SysopName", "JANE SYSOP"}}, FortyFiveLeft, {{7, "45"}}, 19},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Tribbs, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
