// USERINFO.DAT: 19 lines beside a DOOR.SYS that start-up reads first; its
// lines override what DOOR.SYS gave. Only this file is written back.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 19;

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ NameLine(&CR::UserName, &CR::UserNameAsWritten),
        /* 2 */ TextLine(&CR::ConnectRate),
        /* 3 */ TextLine(&CR::CallInfoLine27),
        /* 4 */ TextLine(&CR::AnsiNgText),
        /* 5 */ YesNoLine(&CR::ErrorCorrecting, 1),
        /* 6 */ {[](CR& c, const std::string& l, int16_t) {
                     c.LogonTimeText = l;
                     c.LogonTime = Trim(Left(l, 5));
                     c.LogonMinute = LogonMinuteOf(c.LogonTime);
                 },
                 [](const CR& c) { return c.LogonTimeText; }},
        /* 7 */ TextLine(&CR::CallInfoLine10),
        /* 8 */ MinutesLeftLine(),
        /* 9 */ TextLine(&CR::UserInfoLine9),
        /* 10 */ Number16Line(&CR::LastConference),
        /* 11 */ Number16Line(&CR::UserInfoLine11),
        /* 12 */ TextLine(&CR::UserInfoLine12),
        /* 13 */ Number16Line(&CR::UserInfoLine13),
        /* 14 */ TextLine(&CR::CallInfoLine36),
        /* 15 */ NameLine(&CR::Alias, &CR::AliasAsWritten),
        /* 16 */ TextLine(&CR::UserInfoLine16),
        /* 17 */ Number32Line(&CR::UserInfoLine17),
        /* 18 */ Number32Line(&CR::UserInfoLine18),
        /* 19 */ {[](CR& c, const std::string& l, int16_t) { c.LastScanDate = l; },
                  [](const CR& c) { return Trim(c.LastScanDate); }},
    };
    return rules;
}

}  // namespace

void ReadUserInfo() { ReadFormat(8, tag::UserInfo, true, Lines()); }

void WriteUserInfo() { WriteFormat(tag::UserInfo, Lines(), kLines); }
