// DORINFOx.DEF through the shared case runner.
#include "format_cases.h"
#include "zudezu/doorstate.h"

namespace {

// As a BBS writes it for node 1, caller on COM2, with line settings after
// the rate.
const std::vector<std::string> kDorinfo = {
    "BRIMVALE BBS", "JANE", "SYSOP", "COM2", "19200 BAUD,N,8,1", "0", "JOHN", "DOE",
    "SPRINGFIELD, IL", "1", "100", "60",
};

// Lines 11 and 12 go back with the blank of the sign place.
const LineEdits kSigned = {{11, " 100"}, {12, " 45"}};

LineEdits Plus(LineEdits edits, const LineEdits& more) {
    for (const auto& e : more) edits[e.first] = e.second;
    return edits;
}

void FortyFiveLeft() { Door.TimeLeft = 45; }

std::vector<FormatCase> Cases() {
    return {
        {"Node1Remote", "DORINFO1.DEF", kDorinfo, {}, nullptr,
         {{"DropFileKind", "6"}, {"DropBbsName", "BRIMVALE BBS"}, {"DorinfoSysopFirst", "JANE"},
          {"DorinfoSysopLast", "SYSOP"}, {"ComPortText", "COM2"}, {"ComPort", "2"},
          {"DorinfoRateLine", "19200 BAUD,N,8,1"}, {"ConnectRate", "19200"},
          {"LockedRate", "19200"}, {"LocalMode", "0"}, {"NetworkText", "0"},
          {"FirstName", "JOHN"}, {"LastName", "DOE"}, {"UserName", "JOHN DOE"},
          {"City", "SPRINGFIELD, IL"}, {"GraphicsMode", "1"}, {"AnsiGraphics", "-1"},
          {"SecurityLevel", "100"}, {"MinutesLeft", "60"}, {"Node", "1"},
          {"LocalDisplay", "-1"}, {"TimesOn", "1"}, {"LastCallDate", "01-01-80"},
          {"LogonTime", "12:00"}, {"LogonMinute", "720"}, {"OptionalLastLine", ""}},
         FortyFiveLeft, kSigned, 12},

        {"Node3With13thLine", "DORINFO3.DEF", With(kDorinfo, {{13, "-1"}}), {}, nullptr,
         {{"Node", "3"}, {"OptionalLastLine", "-1"}}, FortyFiveLeft, kSigned, 13},

        {"LetterNodeIsNode1", "DORINFOA.DEF", kDorinfo, {}, nullptr, {{"Node", "1"}},
         FortyFiveLeft, kSigned, 12},

        // A local port wins over the rate of line 5; COM0 goes back on line 4.
        {"Com0IsLocal", "DORINFO1.DEF", With(kDorinfo, {{4, "COM0"}}), {}, nullptr,
         {{"ComPort", "0"}, {"ConnectRate", "LOCAL"}, {"LockedRate", "LOCAL"},
          {"LocalMode", "1"}},
         FortyFiveLeft, kSigned, 12},
        {"Com16IsLocalWrittenCom0", "DORINFO1.DEF", With(kDorinfo, {{4, "COM16"}}), {}, nullptr,
         {{"ComPort", "0"}, {"ConnectRate", "LOCAL"}, {"ComPortText", "COM16"}},
         FortyFiveLeft, Plus(kSigned, {{4, "COM0"}}), 12},

        // No blank on line 5: the rate stays empty, so the session is remote.
        {"RateLineWithoutBlank", "DORINFO1.DEF", With(kDorinfo, {{5, "19200"}}), {}, nullptr,
         {{"ConnectRate", ""}, {"DorinfoRateLine", "19200"}, {"LocalMode", "0"}},
         FortyFiveLeft, kSigned, 12},

        {"GraphicsEmpty", "DORINFO1.DEF", With(kDorinfo, {{10, ""}}), {}, nullptr,
         {{"AnsiGraphics", "-1"}}, FortyFiveLeft, kSigned, 12},
        {"GraphicsZero", "DORINFO1.DEF", With(kDorinfo, {{10, "0"}}), {}, nullptr,
         {{"AnsiGraphics", "0"}}, FortyFiveLeft, kSigned, 12},

        // Numbers already written with the sign blank come back the same; a
        // negative minutes left has no blank.
        {"SignedNumbersKept", "DORINFO1.DEF", With(kDorinfo, {{11, " 100"}, {12, " 60"}}), {},
         nullptr, {{"SecurityLevel", "100"}}, [] { Door.TimeLeft = -2; },
         {{11, " 100"}, {12, "-2"}}, 12},

        // Lines 14-16 are the BBS's; an empty 13th line, which the count rule
        // leaves out, comes back as read (its blanks too) so they keep their
        // line numbers.
        {"Lines14To16ComeBack", "DORINFO1.DEF",
         With(kDorinfo, {{13, "  "}, {14, "JD"}, {15, " 1 "}, {16, "END"}}), {}, nullptr,
         {{"OptionalLastLine", ""}}, FortyFiveLeft, kSigned, 16},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Dorinfo, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
