#include "dropfile/textrules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>

#include "dropfile/getsys.h"
#include "os/doorfault.h"
#include "os/numberrule.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"

namespace dropfile {

std::string TrimLeft(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return u;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Left(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

std::string Right(const std::string& s, size_t n) {
    return n >= s.size() ? s : s.substr(s.size() - n);
}

std::vector<std::string> LineTable(const std::string& bytes, size_t capacity, bool trim) {
    std::vector<std::string> lines = files::SplitLines(bytes, capacity);
    lines.resize(capacity);
    if (trim)
        for (std::string& l : lines) l = Trim(l);
    return lines;
}

std::vector<std::string> ReadLineTable(const std::string& path, size_t capacity, bool trim,
                                       int16_t place) {
    return LineTable(files::ReadAll(path, place), capacity, trim);
}

double LeadingNumber(const std::string& text) { return LeadingNumberOf(text); }

namespace {
template <typename T>
T Fit(double value, int16_t place) {
    double r = RoundHalfEven(value);
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r <= static_cast<double>(std::numeric_limits<T>::max())))
        RaiseFault(err::Overflow, place, "number does not fit its field");
    return static_cast<T>(r);
}
}  // namespace

int16_t Fit16(double value, int16_t place) { return Fit<int16_t>(value, place); }
int32_t Fit32(double value, int16_t place) { return Fit<int32_t>(value, place); }
int16_t Number16(const std::string& text, int16_t place) { return Fit16(LeadingNumber(text), place); }
int32_t Number32(const std::string& text, int16_t place) { return Fit32(LeadingNumber(text), place); }

bool IsYes(const std::string& line) { return line == "Y"; }

void ApplyPortRule(CallerRecord& c, const std::string& portText) {
    // Any number outside 1-15 means no port at all, however large.
    double port = LeadingNumber(portText.size() > 3 ? portText.substr(3) : std::string());
    if (port >= 1 && port <= 15) {
        c.ComPort = static_cast<int16_t>(port);
    } else {
        c.ComPort = 0;
        c.ConnectRate = "LOCAL";
    }
}

int16_t LogonMinuteOf(const std::string& logonTime) {
    // Two characters each way: at most 99 x 60 + 99, never an overflow.
    return static_cast<int16_t>(LeadingNumber(Left(logonTime, 2)) * 60 +
                                LeadingNumber(Right(logonTime, 2)));
}

void LogonFromClock(CallerRecord& c) {
    c.LogonTime = Left(Sys().clock->TimeText(), 5);
    c.LogonMinute = LogonMinuteOf(c.LogonTime);
}

int CurrentMinuteOfDay() { return LogonMinuteOf(Left(Sys().clock->TimeText(), 5)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

std::string YesNo(int16_t flag, int16_t yes) { return flag == yes ? "Y" : "N"; }

LineRule TextLine(std::string CallerRecord::*field) {
    return {[field](CallerRecord& c, const std::string& line, int16_t) { c.*field = line; },
            [field](const CallerRecord& c) { return c.*field; }};
}

void ReadName(CallerRecord& c, std::string CallerRecord::*field,
              std::string CallerRecord::*asWritten, const std::string& line) {
    c.*asWritten = line;
    c.*field = safetext::Cp437Name(line);
}

std::string WrittenName(const CallerRecord& c, std::string CallerRecord::*field,
                        std::string CallerRecord::*asWritten) {
    // The BBS reads back its own bytes, in its own character set.
    return c.*field == safetext::Cp437Name(c.*asWritten) ? c.*asWritten : c.*field;
}

LineRule NameLine(std::string CallerRecord::*field, std::string CallerRecord::*asWritten) {
    return {[field, asWritten](CallerRecord& c, const std::string& line, int16_t) {
                ReadName(c, field, asWritten, line);
            },
            [field, asWritten](const CallerRecord& c) { return WrittenName(c, field, asWritten); }};
}

LineRule Number16Line(int16_t CallerRecord::*field) {
    return {[field](CallerRecord& c, const std::string& line, int16_t place) {
                c.*field = Number16(line, place);
            },
            [field](const CallerRecord& c) { return NumberText(c.*field); }};
}

LineRule Number32Line(int32_t CallerRecord::*field) {
    return {[field](CallerRecord& c, const std::string& line, int16_t place) {
                c.*field = Number32(line, place);
            },
            [field](const CallerRecord& c) { return NumberText(c.*field); }};
}

LineRule YesNoLine(int16_t CallerRecord::*field, int16_t yes) {
    return {[field, yes](CallerRecord& c, const std::string& line, int16_t) {
                c.*field = IsYes(line) ? yes : 0;
            },
            [field, yes](const CallerRecord& c) { return YesNo(c.*field, yes); }};
}

LineRule MinutesLeftLine() {
    return {[](CallerRecord& c, const std::string& line, int16_t place) {
                c.MinutesLeft = Number16(line, place);
            },
            [](const CallerRecord&) { return NumberText(Door.TimeLeft); }};
}

void ReadTable(const std::vector<LineRule>& rules, const std::vector<std::string>& lines,
               CallerRecord& c, int16_t place) {
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i].read) rules[i].read(c, lines.at(i), place);
}

std::vector<std::string> WriteTable(const std::vector<LineRule>& rules, const CallerRecord& c) {
    std::vector<std::string> out;
    out.reserve(rules.size());
    for (const LineRule& r : rules) out.push_back(r.write ? r.write(c) : std::string());
    return out;
}

TextFileAsRead CutTextFile(const std::string& bytes) {
    TextFileAsRead read;
    const size_t text = files::TextLength(bytes);
    for (size_t pos = 0; pos < text;) {
        size_t end = bytes.find('\n', pos);
        size_t next = end == std::string::npos || end >= text ? text : end + 1;
        read.lines.push_back(bytes.substr(pos, next - pos));
        pos = next;
    }
    read.tail = bytes.substr(text);
    return read;
}

std::string HandBack(const std::vector<std::string>& owned, const TextFileAsRead& read) {
    std::string out = files::JoinCrLf(owned);
    for (size_t i = owned.size(); i < read.lines.size(); ++i) out += read.lines[i];
    return out + read.tail;
}

namespace {
// Each format's file as its reader found it, by the format's tag (a
// USERINFO.DAT start reads DOOR.SYS too).
std::map<int16_t, TextFileAsRead>& FilesAsRead() {
    static std::map<int16_t, TextFileAsRead> kept;
    return kept;
}
}  // namespace

void ReadFormat(int16_t kind, int16_t tag, bool trim, const std::vector<LineRule>& rules) {
    Caller.DropFileKind = kind;
    const std::string bytes = ReadDropFile(Door.DropFilePath, tag, tag);
    FilesAsRead()[tag] = CutTextFile(bytes);
    ReadTable(rules, LineTable(bytes, rules.size(), trim), Caller, tag);
}

void WriteFormat(int16_t tag, const std::vector<LineRule>& rules, size_t lines) {
    std::vector<std::string> out = WriteTable(rules, Caller);
    out.resize(lines);
    auto read = FilesAsRead().find(tag);
    files::WriteAtomic(Door.DropFilePath,
                       HandBack(out, read == FilesAsRead().end() ? TextFileAsRead{} : read->second),
                       tag);
}

}  // namespace dropfile
