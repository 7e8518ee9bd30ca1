// The rules every text drop-file format shares: the capped line table, the
// number rule, the yes/no test, the port rule, the logon minute and writing
// lines with CR LF. Each format file describes its lines with a table of
// LineRule entries and reads or writes them through ReadTable / WriteTable.
//
// Failures are DoorFault exceptions; the start-up and shutdown code route
// them to DoorError. `place` is the error line they carry: the format's tag
// (DOOR.SYS 30, CALLINFO.BBS 20, ...), the same number its missing file is
// reported with.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfile/callerrecord.h"

namespace dropfile {

// Error tags: the error line of a missing drop file, and of every other
// failure of that format's reader and writer.
namespace tag {
constexpr int16_t CallInfo = 20;
constexpr int16_t DoorSys = 30;
constexpr int16_t Door32Sys = 31;
constexpr int16_t BbsDevDrp = 32;
constexpr int16_t Dorinfo = 40;
constexpr int16_t GtUser = 45;
constexpr int16_t PcboardSys = 50;
constexpr int16_t TribbsSys = 73;
constexpr int16_t UserInfo = 75;
constexpr int16_t SfDoors = 120;
}  // namespace tag

// ---- Texts -----------------------------------------------------------------

// Blanks (spaces) only, as the BBS pads its lines.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string Upper(const std::string& s);
// The same letters without regard to case ("utf8" and "UTF8").
bool SameLetters(std::string_view a, std::string_view b);
// Up to n characters from the start / from the end.
std::string Left(const std::string& s, size_t n);
std::string Right(const std::string& s, size_t n);

// ---- Reading ---------------------------------------------------------------

// Exactly `capacity` entries: the file's first lines (CR LF or LF ended),
// trimmed of blanks at both ends when `trim`; lines the file lacks are empty,
// lines past the capacity are ignored.
std::vector<std::string> ReadLineTable(const std::string& path, size_t capacity, bool trim,
                                       int16_t place);
// The same table from a file's bytes already read.
std::vector<std::string> LineTable(const std::string& bytes, size_t capacity, bool trim);

// The number rule: the leading number of the text (blanks before it skipped;
// optional sign, digits, optional fraction), 0 when there is none, rounded to
// the nearest integer with halves to even.
double LeadingNumber(const std::string& text);
// The same, fitted to a field's width: a value outside it raises DoorFault
// err::Overflow (6) at `place`.
int16_t Number16(const std::string& text, int16_t place);
int32_t Number32(const std::string& text, int16_t place);
// Rounds and range-checks a computed value the same way.
int16_t Fit16(double value, int16_t place);
int32_t Fit32(double value, int16_t place);

// The "Y" test: the line is exactly "Y" (capital); anything else is no.
bool IsYes(const std::string& line);

// The port rule: the number of `portText` after its first three characters
// (COM2: gives 2); 1 to 15 is the port, anything else makes the session
// local (ComPort 0, ConnectRate "LOCAL").
void ApplyPortRule(CallerRecord& c, const std::string& portText);

// Hours (first two characters) x 60 + minutes (last two characters).
int16_t LogonMinuteOf(const std::string& logonTime);
// LogonTime = HH:MM of the clock now, LogonMinute from it.
void LogonFromClock(CallerRecord& c);
// The clock's minute of the day now.
int CurrentMinuteOfDay();

// ---- Writing ---------------------------------------------------------------

// Decimal, no leading blank, minus sign when negative.
std::string NumberText(int64_t value);
// "Y" when the flag holds the format's value for yes, else "N".
std::string YesNo(int16_t flag, int16_t yes);

// ---- Handing the file back -------------------------------------------------

// A text drop file as its reader found it: every line of its text with its
// own end (CR LF, LF, or none on a last line), and the bytes from a DOS
// end-of-file mark on (empty without one).
struct TextFileAsRead {
    std::vector<std::string> lines;
    std::string tail;
};
TextFileAsRead CutTextFile(const std::string& bytes);

// What a writer puts back: the `owned` lines the format's rules give, each
// ended by CR LF; then every further line the file had, as it was read, at
// its own line number (lines past the count rule, lines past the format's
// table, comments); then the file's tail. So the BBS gets back at least the
// lines it wrote, and every byte the door does not write.
std::string HandBack(const std::vector<std::string>& owned, const TextFileAsRead& read);

// ---- Line tables -----------------------------------------------------------

// One line of a format: how it is read into the record and how it is written
// back. `read` gets the line as the table holds it (trimmed or not, per
// format) and the place for number failures.
struct LineRule {
    std::function<void(CallerRecord&, const std::string& line, int16_t place)> read;
    std::function<std::string(const CallerRecord&)> write;
};

// The common kinds of line.
LineRule TextLine(std::string CallerRecord::*field);
// A name the BBS wrote: read into `field` in the door's character set
// (safetext::Cp437Name: a UTF-8 name decoded, a CP437 one as it is), the
// line itself kept in `asWritten`. Written back as the BBS wrote it, unless
// the session changed the name.
LineRule NameLine(std::string CallerRecord::*field, std::string CallerRecord::*asWritten);
// The two halves of NameLine, for lines that hold more than the name.
void ReadName(CallerRecord& c, std::string CallerRecord::*field,
              std::string CallerRecord::*asWritten, const std::string& line);
std::string WrittenName(const CallerRecord& c, std::string CallerRecord::*field,
                        std::string CallerRecord::*asWritten);
LineRule Number16Line(int16_t CallerRecord::*field);
LineRule Number32Line(int32_t CallerRecord::*field);
// Read: yes → `yes`, no → 0. Written "Y"/"N".
LineRule YesNoLine(int16_t CallerRecord::*field, int16_t yes);
// Read into MinutesLeft; written as Door.TimeLeft, the minutes left at exit.
LineRule MinutesLeftLine();

// Applies rules[i] to lines[i], in line order (lines has at least as many
// entries as rules).
void ReadTable(const std::vector<LineRule>& rules, const std::vector<std::string>& lines,
               CallerRecord& c, int16_t place);
// Every rule's line, in order. Built completely before anything is written,
// so a failure leaves the old file alone.
std::vector<std::string> WriteTable(const std::vector<LineRule>& rules, const CallerRecord& c);

// A whole text format's reader: sets DropFileKind, reports a missing file
// (CheckDropFile with the tag), reads the line table of rules.size() lines
// and applies the rules to Caller in line order. The file as read is kept
// for the format's writer.
void ReadFormat(int16_t kind, int16_t tag, bool trim, const std::vector<LineRule>& rules);
// Its writer: the first `lines` lines of the table, from Caller, and after
// them the rest of the file as the reader found it (HandBack), written to
// Door.DropFilePath in one replacement.
void WriteFormat(int16_t tag, const std::vector<LineRule>& rules, size_t lines);

}  // namespace dropfile
