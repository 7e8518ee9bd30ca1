// TRIBBS.SYS: 18 lines, stored as read (not trimmed) except where a line is
// a flag or a name.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 18;

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ Number16Line(&CR::UserRecordNumber),
        /* 2 */ {[](CR& c, const std::string& l, int16_t) {
                     ReadName(c, &CR::UserName, &CR::UserNameAsWritten, l);
                     size_t blank = c.UserName.find(' ');
                     if (blank != std::string::npos) c.FirstName = c.UserName.substr(0, blank);
                 },
                 [](const CR& c) { return WrittenName(c, &CR::UserName, &CR::UserNameAsWritten); }},
        /* 3 */ TextLine(&CR::Password),
        /* 4 */ Number32Line(&CR::SecurityLevel),
        /* 5 */ {[](CR& c, const std::string& l, int16_t) { c.ExpertMode = Trim(l); },
                 [](const CR& c) { return c.ExpertMode; }},
        // Written from AnsiActive, so a terminal found to speak ANSI during the
        // session goes back as "Y".
        /* 6 */ {[](CR& c, const std::string& l, int16_t) {
                     c.AnsiActive = IsYes(Trim(l)) ? -1 : 0;
                 },
                 [](const CR& c) { return YesNo(c.AnsiActive, -1); }},
        /* 7 */ MinutesLeftLine(),
        /* 8 */ TextLine(&CR::HomePhone),
        /* 9 */ TextLine(&CR::City),
        /* 10 */ TextLine(&CR::BirthDate),
        /* 11 */ Number16Line(&CR::Node),
        /* 12 */ Number16Line(&CR::ComPort),
        // Exactly "0" is a local session; "0 " is a rate (lines are untrimmed).
        /* 13 */ {[](CR& c, const std::string& l, int16_t) {
                      c.ConnectRate = l == "0" ? "LOCAL" : l;
                  },
                  [](const CR& c) { return c.ConnectRate == "LOCAL" ? "0" : c.ConnectRate; }},
        /* 14 */ {[](CR& c, const std::string& l, int16_t) {
                      c.LockedRate = l == "0" ? c.ConnectRate : l;
                  },
                  [](const CR& c) { return c.LockedRate == "LOCAL" ? "0" : c.LockedRate; }},
        /* 15 */ TextLine(&CR::TribbsLine15),
        /* 16 */ {[](CR& c, const std::string& l, int16_t) {
                      c.ErrorCorrecting = IsYes(Trim(l)) ? -1 : 0;
                  },
                  [](const CR& c) { return YesNo(c.ErrorCorrecting, -1); }},
        /* 17 */ TextLine(&CR::DropBbsName),
        // The sysop's name overrides the door configuration's; a one-word
        // name leaves the first and last names as configured.
        /* 18 */ {[](CR& c, const std::string& l, int16_t) {
                      ReadName(c, &CR::SysopName, &CR::SysopNameAsWritten, Trim(l));
                      size_t blank = c.SysopName.find(' ');
                      if (blank != std::string::npos) {
                          c.SysopFirstName = c.SysopName.substr(0, blank);
                          c.SysopLastName = c.SysopName.substr(blank + 1);
                      }
                  },
                  [](const CR& c) {
                      return WrittenName(c, &CR::SysopName, &CR::SysopNameAsWritten);
                  }},
    };
    return rules;
}

}  // namespace

void ReadTribbsSys() {
    ReadFormat(10, tag::TribbsSys, false, Lines());
    Caller.LocalDisplay = -1;
    LogonFromClock(Caller);
    Caller.TimesOn = 1;
    Caller.LastCallDate = "01-01-80";
}

void WriteTribbsSys() { WriteFormat(tag::TribbsSys, Lines(), kLines); }
