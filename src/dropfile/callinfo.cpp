// CALLINFO.BBS: 36 lines, the connect rate as a one-digit code on line 2.
// Always written back with all 36 lines.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 36;

struct RateCode {
    const char* code;
    const char* rate;
};
constexpr RateCode kRateCodes[] = {{"0", "2400"}, {"1", "300"},   {"2", "1200"},
                                   {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}};

std::string RateOfCode(const std::string& line) {
    for (const RateCode& r : kRateCodes)
        if (line == r.code) return r.rate;
    return line;  // not a code: the rate as the BBS wrote it
}

std::string CodeOfRate(const std::string& rate) {
    for (const RateCode& r : kRateCodes)
        if (rate == r.rate) return r.code;
    return rate;
}

// Lines 31 on are taken only when the BBS wrote them.
LineRule IfGiven(LineRule rule) {
    auto read = rule.read;
    rule.read = [read](CR& c, const std::string& l, int16_t place) {
        if (!l.empty()) read(c, l, place);
    };
    return rule;
}

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ NameLine(&CR::UserName, &CR::UserNameAsWritten),
        /* 2 */ {[](CR& c, const std::string& l, int16_t) { c.ConnectRate = RateOfCode(l); },
                 [](const CR& c) { return CodeOfRate(c.ConnectRate); }},
        /* 3 */ TextLine(&CR::City),
        /* 4 */ Number32Line(&CR::SecurityLevel),
        /* 5 */ MinutesLeftLine(),
        /* 6 */ {[](CR& c, const std::string& l, int16_t) {
                     c.GraphicsMode = l;
                     c.AnsiGraphics = l == "COLOR" ? -1 : 0;
                 },
                 [](const CR& c) { return c.GraphicsMode; }},
        /* 7 */ TextLine(&CR::Password),
        /* 8 */ Number16Line(&CR::UserRecordNumber),
        /* 9 */ Number16Line(&CR::MinutesUsed),
        /* 10 */ TextLine(&CR::CallInfoLine10),
        /* 11 */ {[](CR& c, const std::string& l, int16_t) {
                      c.LogonTimeText = l;
                      c.LogonTime = Trim(Left(l, 5));
                      c.LogonMinute = LogonMinuteOf(c.LogonTime);
                  },
                  [](const CR& c) { return c.LogonTimeText; }},
        /* 12 */ TextLine(&CR::ConferencesJoined),
        /* 13 */ Number32Line(&CR::FilesToday),
        /* 14 */ Number32Line(&CR::MaxDailyK),
        /* 15 */ Number32Line(&CR::DailyDownloadK),
        /* 16 */ Number32Line(&CR::CallInfoLine16),
        /* 17 */ TextLine(&CR::HomePhone),
        // "12/31/93 14:05" gives the date 12-31-93.
        /* 18 */ {[](CR& c, const std::string& l, int16_t) {
                      c.LastCallText = l;
                      c.LastCallDate = Left(l, 8);
                      for (char& ch : c.LastCallDate)
                          if (ch == '/') ch = '-';
                  },
                  [](const CR& c) { return c.LastCallText; }},
        /* 19 */ TextLine(&CR::ExpertMode),
        /* 20 */ TextLine(&CR::DefaultProtocol),
        /* 21 */ TextLine(&CR::LastScanDate),
        /* 22 */ Number16Line(&CR::TimesOn),
        /* 23 */ Number16Line(&CR::ScreenLength),
        /* 24 */ TextLine(&CR::CallInfoLine24),
        /* 25 */ Number32Line(&CR::Uploads),
        /* 26 */ Number32Line(&CR::Downloads),
        /* 27 */ TextLine(&CR::CallInfoLine27),
        /* 28 */ {[](CR& c, const std::string& l, int16_t) {
                      c.ConnectionText = l;
                      if (Upper(l) == "LOCAL") c.ConnectRate = "LOCAL";
                  },
                  [](const CR& c) { return c.ConnectionText; }},
        /* 29 */ {[](CR& c, const std::string& l, int16_t) {
                      c.ComPortText = l;
                      ApplyPortRule(c, l);
                  },
                  [](const CR& c) { return c.ComPortText; }},
        /* 30 */ TextLine(&CR::BirthDate),
        /* 31 */ IfGiven(TextLine(&CR::LockedRate)),
        /* 32 */ IfGiven(TextLine(&CR::CallInfoLine32)),
        /* 33 */ IfGiven({[](CR& c, const std::string& l, int16_t) {
                              c.ErrorCorrectionText = l;
                              if (l.find("MNP") != std::string::npos) c.ErrorCorrecting = -1;
                          },
                          [](const CR& c) { return c.ErrorCorrectionText; }}),
        /* 34 */ IfGiven(TextLine(&CR::CallInfoLine34)),
        /* 35 */ IfGiven({[](CR& c, const std::string& l, int16_t place) {
                              int16_t node = Number16(l, place);
                              c.Node = node > 0 ? node : 1;
                          },
                          [](const CR& c) { return NumberText(c.Node); }}),
        /* 36 */ IfGiven(TextLine(&CR::CallInfoLine36)),
    };
    return rules;
}

}  // namespace

void ReadCallInfo() {
    Caller.Node = 1;  // line 35 may name another
    ReadFormat(4, tag::CallInfo, true, Lines());
    Caller.LocalDisplay = -1;
}

void WriteCallInfo() { WriteFormat(tag::CallInfo, Lines(), kLines); }
