// DOOR32.SYS: the eleven-line drop file of the hosts that hand a door the
// caller's connection (a socket or a serial handle) rather than a COM port
// number. It is never written back: hosts do not read it again.
#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/textrules.h"
#include "files/files.h"
#include "os/doorfault.h"
#include "zudezu/doorstate.h"

using namespace dropfile;

namespace {

constexpr size_t Door32Lines = 11;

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
        Number16Line(&CallerRecord::MinutesLeft),
        {Emulation, nullptr},
        Number16Line(&CallerRecord::Node),
    };
    return rules;
}

}  // namespace

void ReadDoor32Sys() {
    Caller.DropFileKind = 11;
    CheckDropFile(Door.DropFilePath, tag::Door32Sys);
    const std::vector<std::string> lines =
        ReadLineTable(Door.DropFilePath, Door32Lines, true, tag::Door32Sys);
    ReadTable(Rules(), lines, Caller, tag::Door32Sys);
    // The name the caller is known by on the board: the alias, where the
    // host gives one.
    if (!Caller.Alias.empty()) Caller.UserName = Caller.Alias;
    LogonFromClock(Caller);
}
