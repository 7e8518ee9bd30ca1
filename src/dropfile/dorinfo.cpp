// DORINFOx.DEF: 12 lines and an optional 13th; the x of the name is the node.
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "zudezu/doorstate.h"

using namespace dropfile;
using CR = CallerRecord;

namespace {

constexpr size_t kLines = 13;

// This format writes non-negative numbers with the blank of their sign place.
std::string SignedText(int64_t value) { return (value >= 0 ? " " : "") + NumberText(value); }

const std::vector<LineRule>& Lines() {
    static const std::vector<LineRule> rules = {
        /* 1 */ {[](CR& c, const std::string& l, int16_t) { c.DropBbsName = l; },
                 [](const CR& c) { return Trim(c.DropBbsName); }},
        /* 2 */ TextLine(&CR::DorinfoSysopFirst),
        /* 3 */ TextLine(&CR::DorinfoSysopLast),
        /* 4 */ {[](CR& c, const std::string& l, int16_t) { c.ComPortText = l; },
                 [](const CR& c) { return c.LocalMode == 1 ? std::string("COM0") : c.ComPortText; }},
        // "2400 BAUD,N,8,1": the rate is the first word; a line without a
        // blank leaves ConnectRate as it was.
        /* 5 */ {[](CR& c, const std::string& l, int16_t) {
                     c.DorinfoRateLine = l;
                     size_t blank = l.find(' ');
                     if (blank != std::string::npos) c.ConnectRate = l.substr(0, blank);
                 },
                 [](const CR& c) { return c.DorinfoRateLine; }},
        /* 6 */ TextLine(&CR::NetworkText),
        /* 7 */ NameLine(&CR::FirstName, &CR::FirstNameAsWritten),
        /* 8 */ NameLine(&CR::LastName, &CR::LastNameAsWritten),
        /* 9 */ TextLine(&CR::City),
        /* 10 */ {[](CR& c, const std::string& l, int16_t) {
                      c.GraphicsMode = l;
                      c.AnsiGraphics = TrimLeft(l) == "0" ? 0 : -1;
                  },
                  [](const CR& c) { return c.GraphicsMode; }},
        /* 11 */ {[](CR& c, const std::string& l, int16_t place) {
                      c.SecurityLevel = Number32(l, place);
                  },
                  [](const CR& c) { return SignedText(c.SecurityLevel); }},
        /* 12 */ {[](CR& c, const std::string& l, int16_t place) {
                      c.MinutesLeft = Number16(l, place);
                  },
                  [](const CR&) { return SignedText(Door.TimeLeft); }},
        /* 13 */ TextLine(&CR::OptionalLastLine),
    };
    return rules;
}

}  // namespace

void ReadDorinfo() {
    ReadFormat(6, tag::Dorinfo, true, Lines());
    // After line 5, so that a local port overrides the rate.
    ApplyPortRule(Caller, Caller.ComPortText);
    Caller.UserName = Caller.FirstName + " " + Caller.LastName;

    // The x of DORINFOx.DEF: the eighth of the last twelve characters.
    std::string name = Right(Door.DropFilePath, 12);
    int16_t node = name.size() >= 8 ? Number16(name.substr(7, 1), tag::Dorinfo) : 0;
    Caller.Node = node > 0 ? node : 1;

    Caller.LocalDisplay = -1;
    Caller.LockedRate = Caller.ConnectRate;
    LogonFromClock(Caller);
    Caller.TimesOn = 1;
    Caller.LastCallDate = "01-01-80";
}

void WriteDorinfo() {
    WriteFormat(tag::Dorinfo, Lines(), Caller.OptionalLastLine.empty() ? kLines - 1 : kLines);
}
