// DOOR.SYS: 52 lines; written back line for line, shortened to 32 or 33 lines
// when the BBS wrote a short file.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 52;

std::string Mid(const std::string& s, size_t from1, size_t n) {
    return from1 - 1 >= s.size() ? std::string() : s.substr(from1 - 1, n);
}

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ {[](CR& c, const std::string& l, int16_t) {
                     c.ComPortText = Upper(l) == "LOCAL" ? "COM0:" : l;
                 },
                 [](const CR& c) { return c.ComPortText; }},
        /* 2 */ {[](CR& c, const std::string& l, int16_t) {
                     c.DoorSysRate = c.ConnectRate = l;
                     ApplyPortRule(c, c.ComPortText);
                 },
                 [](const CR& c) { return c.DoorSysRate; }},
        /* 3 */ Number16Line(&CR::DataBits),
        /* 4 */ Number16Line(&CR::Node),
        /* 5 */ TextLine(&CR::LockedRate),
        /* 6 */ YesNoLine(&CR::LocalDisplay, -1),
        /* 7 */ YesNoLine(&CR::PrinterOn, -1),
        /* 8 */ YesNoLine(&CR::PageBell, -1),
        /* 9 */ YesNoLine(&CR::CallerAlarm, -1),
        /* 10 */ NameLine(&CR::UserName, &CR::UserNameAsWritten),
        /* 11 */ TextLine(&CR::City),
        /* 12 */ TextLine(&CR::HomePhone),
        /* 13 */ TextLine(&CR::DataPhone),
        /* 14 */ TextLine(&CR::Password),
        /* 15 */ Number32Line(&CR::SecurityLevel),
        /* 16 */ Number16Line(&CR::TimesOn),
        // MM/DD/YY (or any separator) kept as MM-DD-YY.
        /* 17 */ {[](CR& c, const std::string& l, int16_t) {
                      c.LastCallDate = Mid(l, 1, 2) + "-" + Mid(l, 4, 2) + "-" + Right(l, 2);
                  },
                  [](const CR& c) { return c.LastCallDate; }},
        /* 18 */ TextLine(&CR::SecondsLeftText),
        /* 19 */ MinutesLeftLine(),
        /* 20 */ {[](CR& c, const std::string& l, int16_t) {
                      c.GraphicsMode = Upper(l);
                      c.AnsiGraphics =
                          (c.GraphicsMode == "GR" || c.GraphicsMode == "RIP") ? -1 : 0;
                  },
                  [](const CR& c) { return c.GraphicsMode; }},
        /* 21 */ Number16Line(&CR::ScreenLength),
        /* 22 */ TextLine(&CR::ExpertMode),
        /* 23 */ TextLine(&CR::ConferencesJoined),
        /* 24 */ {[](CR& c, const std::string& l, int16_t) { c.CurrentConference = l; },
                  [](const CR& c) { return TrimLeft(c.CurrentConference); }},
        /* 25 */ TextLine(&CR::ExpirationDate),
        /* 26 */ Number16Line(&CR::UserRecordNumber),
        /* 27 */ TextLine(&CR::DefaultProtocol),
        /* 28 */ Number32Line(&CR::Uploads),
        /* 29 */ Number32Line(&CR::Downloads),
        /* 30 */ Number32Line(&CR::DailyDownloadK),
        /* 31 */ Number32Line(&CR::MaxDailyK),
        /* 32 */ TextLine(&CR::BirthDate),
        /* 33 */ TextLine(&CR::MainDirectory),
        /* 34 */ TextLine(&CR::GenDirectory),
        /* 35 */ TextLine(&CR::DropSysopName),
        /* 36 */ NameLine(&CR::Alias, &CR::AliasAsWritten),
        /* 37 */ TextLine(&CR::EventTime),
        /* 38 */ YesNoLine(&CR::ErrorCorrecting, 1),
        /* 39 */ TextLine(&CR::AnsiNgText),
        /* 40 */ TextLine(&CR::NetworkText),
        /* 41 */ Number16Line(&CR::DefaultColour),
        /* 42 */ Number16Line(&CR::TimeCredits),
        /* 43 */ TextLine(&CR::LastScanDate),
        /* 44 */ {[](CR& c, const std::string& l, int16_t) {
                      c.LogonTime = l;
                      c.LogonMinute = LogonMinuteOf(l);
                  },
                  [](const CR& c) { return c.LogonTime; }},
        /* 45 */ TextLine(&CR::LastCallTime),
        /* 46 */ Number32Line(&CR::MaxDailyFiles),
        /* 47 */ Number32Line(&CR::FilesToday),
        /* 48 */ Number32Line(&CR::TotalUploadK),
        /* 49 */ Number32Line(&CR::TotalDownloadK),
        /* 50 */ TextLine(&CR::Comment),
        /* 51 */ Number16Line(&CR::DoorsOpened),
        /* 52 */ Number32Line(&CR::MessagesLeft),
    };
    return rules;
}

}  // namespace

void ReadDoorSys() {
    ReadFormat(3, tag::DoorSys, true, Lines());
    // A short file (or a blank line 44): the caller logged on just now.
    if (Caller.LogonTime.empty()) LogonFromClock(Caller);
}

void WriteDoorSys() {
    // Lines 33 on only when the BBS gave them: a short file stays short.
    WriteFormat(tag::DoorSys, Lines(),
                Caller.MainDirectory.empty() ? 32 : Caller.GenDirectory.empty() ? 33 : kLines);
}
