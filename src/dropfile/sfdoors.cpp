// SFDOORS.DAT: 32 lines and an optional 33rd; yes/no lines read TRUE/FALSE
// and the logon time is seconds since midnight.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 33;

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ Number16Line(&CR::UserRecordNumber),
        /* 2 */ NameLine(&CR::UserName, &CR::UserNameAsWritten),
        /* 3 */ TextLine(&CR::Password),
        /* 4 */ NameLine(&CR::FirstName, &CR::FirstNameAsWritten),
        // A rate of 0 is a local session. The number is only tested, never
        // stored, so 38400 does not overflow.
        /* 5 */ {[](CR& c, const std::string& l, int16_t) {
                     c.ConnectRate = LeadingNumber(l) != 0 ? l : "LOCAL";
                 },
                 [](const CR& c) { return c.ConnectRate == "LOCAL" ? "0" : c.ConnectRate; }},
        /* 6 */ Number16Line(&CR::ComPort),
        /* 7 */ MinutesLeftLine(),
        /* 8 */ Number32Line(&CR::SfDoorsLine8),
        /* 9 */ TextLine(&CR::SfDoorsLine9),
        /* 10 */ {[](CR& c, const std::string& l, int16_t) {
                      c.AnsiText = l;
                      if (Upper(l) == "TRUE") c.AnsiActive = c.AnsiGraphics = -1;
                  },
                  [](const CR& c) { return c.AnsiText; }},
        /* 11 */ Number32Line(&CR::SecurityLevel),
        /* 12 */ Number32Line(&CR::Uploads),
        /* 13 */ Number32Line(&CR::Downloads),
        /* 14 */ Number16Line(&CR::TimeAllowed),
        // Shown as hours:minutes without leading zeros; LogonMinute stays
        // the clock's.
        /* 15 */ {[](CR& c, const std::string& l, int16_t place) {
                      c.LogonSeconds = Number32(l, place);
                      c.LogonTime = NumberText(c.LogonSeconds / 3600) + ":" +
                                    NumberText(c.LogonSeconds % 3600 / 60);
                  },
                  [](const CR& c) { return NumberText(c.LogonSeconds); }},
        /* 16 */ Number32Line(&CR::SfDoorsLine16),
        /* 17 */ TextLine(&CR::SfDoorsLine17),
        /* 18 */ TextLine(&CR::SfDoorsLine18),
        /* 19 */ TextLine(&CR::SfDoorsLine19),
        /* 20 */ TextLine(&CR::SfDoorsLine20),
        /* 21 */ {[](CR& c, const std::string& l, int16_t) {
                      if (Upper(l) == "TRUE") c.ErrorCorrecting = 1;
                  },
                  [](const CR& c) { return c.ErrorCorrecting == 1 ? "TRUE" : "FALSE"; }},
        /* 22 */ TextLine(&CR::SfDoorsLine22),
        /* 23 */ TextLine(&CR::SfDoorsLine23),
        /* 24 */ Number16Line(&CR::Node),
        /* 25 */ Number32Line(&CR::SfDoorsLine25),
        /* 26 */ Number32Line(&CR::FilesToday),
        /* 27 */ Number32Line(&CR::MaxDailyK),
        /* 28 */ Number32Line(&CR::DailyDownloadK),
        /* 29 */ Number32Line(&CR::TotalUploadK),
        /* 30 */ Number32Line(&CR::TotalDownloadK),
        /* 31 */ TextLine(&CR::HomePhone),
        /* 32 */ TextLine(&CR::City),
        /* 33 */ TextLine(&CR::OptionalLastLine),
    };
    return rules;
}

}  // namespace

void ReadSfDoors() {
    Caller.LocalDisplay = -1;
    // The file has no date of the last call: today's, as MM-DD-YY.
    std::string date = Sys().clock->DateText();
    Caller.LastCallDate = Left(date, 6) + Right(date, 2);
    LogonFromClock(Caller);
    Caller.TimesOn = 1;
    ReadFormat(7, tag::SfDoors, true, Lines());
}

void WriteSfDoors() {
    WriteFormat(tag::SfDoors, Lines(), Caller.OptionalLastLine.empty() ? kLines - 1 : kLines);
}
