// BBSDEV.DRP: nineteen lines of UTF-8, each a field the door must either
// use or refuse: a field it cannot use ends the start with the line named,
// never a guess. A later minor version only appends lines. Never written
// back.
#include <cctype>
#include <ctime>
#include <optional>

#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/textrules.h"
#include "os/deviceidentity.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"

using namespace dropfile;

namespace {

constexpr size_t FieldCount = 19;
// No logoff time: as many minutes as the field holds.
constexpr int16_t NoLimitMinutes = 32767;

[[noreturn]] void Refuse(size_t line, const std::string& why) {
    RaiseFault(err::BadDropFile, tag::BbsDevDrp,
               "BBSDEV.DRP " + files::Shown(Door.DropFilePath) + " line " + std::to_string(line) + ": " + why);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// UTF-8 text as CP437, as the door takes every name (safetext): a character
// the PC has no code for (or a control) becomes "?", C1 controls and format
// characters are dropped. Malformed UTF-8 is refused.
std::string ToCp437(const std::string& text, size_t line) {
    std::optional<std::string> cp437 = safetext::Cp437FromUtf8(text);
    if (!cp437) Refuse(line, "not UTF-8");
    return *cp437;
}

bool YesNo(const std::string& field, size_t line) {
    if (field == "Y") return true;
    if (field == "N") return false;
    Refuse(line, Quoted(field) + " is neither Y nor N");
}

int32_t Count(const std::string& field, size_t line, int32_t highest) {
    if (!AllDigits(field)) Refuse(line, Quoted(field) + " is not a number");
    const long value = std::stol(field);
    if (value < 1 || value > highest) Refuse(line, Quoted(field) + " is out of range");
    return static_cast<int32_t>(value);
}

// Seconds since 1970 of YYYY-MM-DDTHH:MM:SSZ (UTC), or -1 when it is not one.
long long ParseUtc(const std::string& s) {
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || s[19] != 'Z')
        return -1;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    std::tm t{};
    t.tm_year = std::stoi(s.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(s.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(s.substr(8, 2));
    t.tm_hour = std::stoi(s.substr(11, 2));
    t.tm_min = std::stoi(s.substr(14, 2));
    t.tm_sec = std::stoi(s.substr(17, 2));
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60)
        return -1;
    const std::tm asked = t;
    const time_t when = ::timegm(&t);
    // 2026-02-30 is no day.
    if (t.tm_mday != asked.tm_mday || t.tm_mon != asked.tm_mon) return -1;
    return static_cast<long long>(when);
}

// The clock's local time now, in seconds since 1970.
long long NowUtc() {
    const std::string date = Sys().clock->DateText();  // MM-DD-YYYY
    const std::string time = Sys().clock->TimeText();  // HH:MM:SS
    std::tm t{};
    t.tm_mon = std::stoi(date.substr(0, 2)) - 1;
    t.tm_mday = std::stoi(date.substr(3, 2));
    t.tm_year = std::stoi(date.substr(6, 4)) - 1900;
    t.tm_hour = std::stoi(time.substr(0, 2));
    t.tm_min = std::stoi(time.substr(3, 2));
    t.tm_sec = std::stoi(time.substr(6, 2));
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

void Version(const std::string& field) {
    const size_t dot = field.find('.');
    if (dot == std::string::npos || !AllDigits(field.substr(0, dot)) ||
        !AllDigits(field.substr(dot + 1)))
        Refuse(1, "version " + Quoted(field) + " is not MAJOR.MINOR");
    if (std::stol(field.substr(0, dot)) != 1)
        Refuse(1, "version " + Quoted(field) + " has a major version other than 1");
}

void Line(const std::string& type, const std::string& parameter) {
    if (type == "local") {
        Caller.DropLine = dropline::Door32Local;
        Caller.ComPort = 0;
        Caller.ConnectRate = "LOCAL";
    } else if (type == "stdio") {
        Caller.DropLine = dropline::Stdio;
        Caller.ComPort = 1;
        Caller.ConnectRate = "STDIO";
    } else if (type == "socket") {
        if (!AllDigits(parameter))
            Refuse(3, "socket descriptor " + Quoted(parameter) + " is not a number");
        Caller.DropLine = dropline::Socket;
        Caller.DropLineHandle = static_cast<int32_t>(std::stol(parameter));
        Caller.ComPort = 1;
        Caller.ConnectRate = "SOCKET";
    } else if (type == "serial") {
        if (parameter.empty()) Refuse(3, "serial line without its device path");
        // Opened read-write for the caller: a file or another device there
        // would be written over, or read without end.
        if (!IsTerminalDevice(parameter))
            Refuse(3, "serial device " + Quoted(parameter) + " is not a terminal device");
        Caller.DropLine = dropline::SerialDevice;
        Caller.DropLineDevice = parameter;
        Caller.ComPort = 1;
        Caller.ConnectRate = "SERIAL";
    } else {
        Refuse(2, "comm type " + Quoted(type) + " is none of local, stdio, socket, serial");
    }
    Caller.LockedRate = Caller.ConnectRate;
}

void MinutesLeft(const std::string& field) {
    if (field.empty()) {
        Caller.MinutesLeft = NoLimitMinutes;
        return;
    }
    const long long logoff = ParseUtc(field);
    if (logoff < 0) Refuse(11, "logoff time " + Quoted(field) + " is not YYYY-MM-DDTHH:MM:SSZ");
    const long long left = logoff - NowUtc();
    if (left <= 0) Refuse(11, "logoff time " + field + " has passed");
    Caller.MinutesLeft = static_cast<int16_t>(left / 60 > NoLimitMinutes ? NoLimitMinutes : left / 60);
}

void AccessLevel(const std::string& field) {
    // The board's own top levels, as the status line shows them.
    if (field == "sysop" || field == "SYSOP") {
        Caller.SecurityLevel = 255;
    } else if (field == "cosysop" || field == "COSYSOP") {
        Caller.SecurityLevel = 250;
    } else if (AllDigits(field)) {
        Caller.SecurityLevel = static_cast<int32_t>(std::stol(field));
    } else {
        Refuse(17, "access level " + Quoted(field) + " is neither a number nor sysop / cosysop");
    }
}

}  // namespace

void ReadBbsDevDrp() {
    Caller.DropFileKind = 12;
    const std::string bytes = ReadDropFile(Door.DropFilePath, tag::BbsDevDrp, tag::BbsDevDrp);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) Refuse(1, "starts with a byte-order mark");
    std::vector<std::string> f = files::SplitLines(bytes, FieldCount);
    if (f.size() < FieldCount)
        Refuse(f.size() + 1, "missing: the file has " + std::to_string(f.size()) + " of its " +
                                 std::to_string(FieldCount) + " lines");
    f.insert(f.begin(), std::string());  // f[n] is line n

    Version(f[1]);
    Line(f[2], f[3]);
    Caller.Alias = ToCp437(f[4], 4);
    // An alias of nothing but invisible characters is none either.
    if (Caller.Alias.empty()) Refuse(4, "no alias");
    Caller.UserName = Caller.Alias;
    Caller.ScreenColumns = static_cast<int16_t>(Count(f[6], 6, 32767));
    Caller.ScreenRows = static_cast<int16_t>(Count(f[7], 7, 32767));
    Caller.ScreenLength = Caller.ScreenRows;
    const bool ansi = YesNo(f[8], 8);
    Caller.AnsiGraphics = ansi ? -1 : 0;
    Caller.GraphicsMode = ansi ? "GR" : "NG";
    YesNo(f[9], 9);  // RIP: the door draws none
    MinutesLeft(f[11]);
    if (SameLetters(f[12], "IBM437") || SameLetters(f[12], "CP437")) {
        Caller.DropFileCharset = 1;
    } else if (SameLetters(f[12], "UTF-8")) {
        Caller.DropFileCharset = 2;
    } else {
        Refuse(12, "character set " + Quoted(f[12]) + " is none of IBM437, CP437, UTF-8");
    }
    Caller.DropBbsName = ToCp437(f[14], 14);
    ToCp437(f[15], 15);
    Caller.DropSysopName = ToCp437(f[16], 16);
    AccessLevel(f[17]);
    Caller.Node = static_cast<int16_t>(Count(f[18], 18, 32767));
    Caller.LocalDisplay = YesNo(f[19], 19) ? -1 : 0;
    LogonFromClock(Caller);
}
