// The door's session log (brimval.log) as brimwatch reads it: one line per
// ended session, and the notices and errors the door gave the sysop. The
// log is outside input (another program's file, perhaps edited by hand): a
// line that is not exactly of its form is no session.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brimwatch {

struct LoggedSession {
    std::string date;  // YYYY-MM-DD
    std::string time;  // HH:MM:SS
    int node = 0;
    std::string line;     // stdio, socket, serial, local
    std::string charset;  // cp437, utf8
    std::string name;     // as logged (UTF-8), not yet cleaned
    std::string end;      // finished, quit, ..., error-N
    long answered = 0, right = 0, wrong = 0, score = 0, minutes = 0;
};

enum class LogLine { Session, Notice, Error, Damaged };

// One line of the log, without its line end (a CR before it is allowed).
// `date` is set whenever the line starts with a date and a time, `session`
// only for a Session.
LogLine ReadLogLine(std::string_view text, std::string& date, LoggedSession& session);

// What the log holds for one day.
struct DayOfLog {
    std::vector<LoggedSession> sessions;  // newest first
    int notices = 0, errors = 0, damaged = 0;
};

// Gathers the day's lines as they are read, in the log's order.
class DayGatherer {
public:
    explicit DayGatherer(std::string day) : day_(std::move(day)) {}
    void Take(std::string_view text);
    // Newest first; of two of the same second, the later line first.
    DayOfLog Finish();

private:
    std::string day_;
    DayOfLog gathered_;
};

// The caller's name as the sysop's terminal shows it (`utf8` or not): UTF-8
// decoded into the PC's characters and every control made harmless, so no
// byte of it can act on the terminal.
std::string ShownName(const std::string& logged, bool utf8);

// The day's sessions as `brimwatch --today` prints them; `logName` is named
// in the closing line about notices and errors.
std::string FormatDay(const DayOfLog& day, const std::string& date, const std::string& logName, bool utf8);

}  // namespace brimwatch
