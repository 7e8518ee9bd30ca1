// USERINFO.DAT through the shared case runner: DOOR.SYS beside it is read
// first and left as it was.
#include "format_cases.h"
#include "zudezu/doorstate.h"

namespace {

// A local DOOR.SYS (COM0:) of the kind that comes with USERINFO.DAT.
std::vector<std::string> DoorSysBeside() {
    std::vector<std::string> l(52);
    l[0] = "COM0:";
    l[1] = "0";
    l[3] = "1";
    l[5] = "Y";
    l[9] = "JOHN DOE";
    l[14] = "100";
    l[15] = "42";
    l[16] = "01/31/94";
    l[18] = "90";
    l[19] = "GR";
    l[35] = "OLD ALIAS";
    l[42] = "01/01/94";
    l[43] = "13:00";
    return l;
}

const std::vector<std::string> kUserInfo = {
    "JOHN Q DOE", "19200", "8", "Y", "Y", "14:05:10", "1", "60", "N", "3",
    "0", "N", "0", "0", "JQD", "N", "0", "0", "01/30/94",
};

std::vector<FormatCase> Cases() {
    return {
        // Line 2's rate replaces the LOCAL of the DOOR.SYS port rule.
        {"OverDoorSysCom0", "USERINFO.DAT", kUserInfo, {{"DOOR.SYS", DoorSysBeside()}}, nullptr,
         {{"DropFileKind", "8"}, {"UserName", "JOHN Q DOE"}, {"ConnectRate", "19200"},
          {"LocalMode", "0"}, {"ComPortText", "COM0:"}, {"CallInfoLine27", "8"},
          {"AnsiNgText", "Y"}, {"ErrorCorrecting", "1"}, {"LogonTimeText", "14:05:10"},
          {"LogonTime", "14:05"}, {"LogonMinute", "845"}, {"CallInfoLine10", "1"},
          {"MinutesLeft", "60"}, {"UserInfoLine9", "N"}, {"LastConference", "3"},
          {"UserInfoLine11", "0"}, {"UserInfoLine12", "N"}, {"UserInfoLine13", "0"},
          {"CallInfoLine36", "0"}, {"Alias", "JQD"}, {"UserInfoLine16", "N"},
          {"UserInfoLine17", "0"}, {"UserInfoLine18", "0"}, {"LastScanDate", "01/30/94"},
          // From the DOOR.SYS, which USERINFO.DAT does not cover.
          {"SecurityLevel", "100"}, {"TimesOn", "42"}, {"LocalDisplay", "-1"},
          {"AnsiGraphics", "-1"}},
         [] { Door.TimeLeft = 45; }, {{8, "45"}}, 19},

        {"LowerYIsNo", "USERINFO.DAT", With(kUserInfo, {{5, "y"}, {19, " 01/30/94 "}}),
         {{"DOOR.SYS", DoorSysBeside()}}, nullptr,
         {{"ErrorCorrecting", "0"}, {"LastScanDate", "01/30/94"}}, nullptr,
         {{5, "N"}, {19, "01/30/94"}}, 19},

        {"LinesPastTheTableComeBack", "USERINFO.DAT", With(kUserInfo, {{20, "; extra"}}),
         {{"DOOR.SYS", DoorSysBeside()}}, nullptr, {{"Alias", "JQD"}}, nullptr, {}, 20},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(UserInfo, FormatCaseTest, ::testing::ValuesIn(Cases()),
                         CaseName<FormatCase>);
