// DOOR32.SYS: the eleven-line drop file of the hosts that hand a door the
// caller's connection (a socket or a serial handle) rather than a COM port
// number. It is never written back: hosts do not read it again.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/textrules.h"
#include "files/files.h"
#include "os/doorfault.h"
#include "zudezu/doorstate.h"
#include "zudezu/notices.h"

using namespace dropfile;

namespace {

constexpr size_t Door32Lines = 11;
// More minutes than a day has: the host wrote seconds (WWIV does).
constexpr int32_t MostMinutes = 1440;

void CommType(CallerRecord& c, const std::string& line, int16_t place) {
    switch (Number16(line, place)) {
        case 0:
            c.DropLine = dropline::Door32Local;
            c.ComPort = 0;
            c.ConnectRate = "LOCAL";
            break;
        case 1:
            c.DropLine = dropline::Door32Serial;
            c.ComPort = 1;
            break;
        case 2:
            c.DropLine = dropline::Door32Telnet;
            c.ComPort = 1;
            break;
        default:
            RaiseFault(err::BadDropFile, place,
                       "DOOR32.SYS " + files::Shown(Door.DropFilePath) + " line 1: comm type \"" + line +
                           "\" is none of 0 (local), 1 (serial), 2 (telnet)");
    }
}

// The rate is only shown; a local session keeps "LOCAL".
void Rate(CallerRecord& c, const std::string& line, int16_t) {
    c.LockedRate = line;
    if (c.DropLine != dropline::Door32Local) c.ConnectRate = line;
}

// 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 the most the terminal has: all ANSI.
void Emulation(CallerRecord& c, const std::string& line, int16_t place) {
    const int16_t value = Number16(line, place);
    c.AnsiGraphics = value >= 1 && value <= 4 ? -1 : 0;
    c.GraphicsMode = value >= 1 && value <= 4 ? "GR" : "NG";
}

void TimeLeft(CallerRecord& c, const std::string& line, int16_t place) {
    int32_t value = Number32(line, place);
    if (value > MostMinutes) {
        const int32_t minutes = std::min<int32_t>(value / 60, INT16_MAX);
        LogNotice(err::BadDropFile, place,
                  "DOOR32.SYS " + files::Shown(Door.DropFilePath) + " line 9: time left " +
                      std::to_string(value) + " is more than a day in minutes, taken as seconds: " +
                      std::to_string(minutes) + " minutes");
        value = minutes;
    }
    c.MinutesLeft = static_cast<int16_t>(value);
}

const std::vector<LineRule>& Rules() {
    static const std::vector<LineRule> rules = {
        {CommType, nullptr},
        {[](CallerRecord& c, const std::string& l, int16_t p) { c.DropLineHandle = Number32(l, p); },
         nullptr},
        {Rate, nullptr},
        {[](CallerRecord& c, const std::string& l, int16_t) { c.DropBbsName = l; }, nullptr},
        Number16Line(&CallerRecord::UserRecordNumber),
        NameLine(&CallerRecord::UserName, &CallerRecord::UserNameAsWritten),  // the real name
        NameLine(&CallerRecord::Alias, &CallerRecord::AliasAsWritten),
        Number32Line(&CallerRecord::SecurityLevel),
        {TimeLeft, nullptr},
        {Emulation, nullptr},
        Number16Line(&CallerRecord::Node),
    };
    return rules;
}

}  // namespace

void ReadDoor32Sys() {
    Caller.DropFileKind = 11;
    const std::vector<std::string> lines =
        LineTable(ReadDropFile(Door.DropFilePath, tag::Door32Sys, tag::Door32Sys), Door32Lines, true);
    ReadTable(Rules(), lines, Caller, tag::Door32Sys);
    // The real name, as DOOR.SYS line 10 gives it, so a caller keeps one
    // name on a board that offers both files; the alias only stands in.
    if (Caller.UserName.empty()) {
        Caller.UserName = Caller.Alias;
        Caller.UserNameAsWritten = Caller.AliasAsWritten;
    }
    // No field tells of the sysop's screen: it shows, as with the other
    // files that lack one.
    Caller.LocalDisplay = -1;
    LogonFromClock(Caller);
}
