/*
 * Turns the text of the session log into the day's report. DayGatherer takes the lines one at a
 * time, has ReadLogLine sort them into sessions, notices, errors and damage, and hands the result
 * over once in Finish; FormatDay then makes the printed text from it. Reading is strict: a Cursor
 * walks over the line and the first field out of form makes the line damaged. Names stay as logged
 * until they are shown, when they are converted and cleaned.
 */
#include "brimwatch/sessionlog.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "brimwatch/text.h"
#include "os/safetext.h"

namespace brimwatch {

namespace {

// The largest is 999999999, below 2147483647, so even a 32-bit long holds it and its negative.
constexpr size_t MostDigits = 9;  // every count fits a long with room
constexpr size_t NameColumns = 24;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The line read from left to right; each step consumes only on success.
class Cursor {
public:
    // Only a view is kept, so the text must outlive the Cursor.
    explicit Cursor(std::string_view text) : text_(text) {}

    bool Done() const { return at_ == text_.size(); }
    bool Literal(std::string_view word) {
        // Near the end substr gives a shorter piece, which simply does not match.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    // Exactly `count` digits, as a number.
    bool Fixed(size_t count, int& value) {
        // at_ never passes the end, so this subtraction cannot wrap.
        if (text_.size() - at_ < count) return false;
        int n = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (!Digit(c)) return false;
            n = n * 10 + (c - '0');
        }
        at_ += count;
        value = n;
        return true;
    }
    // One to MostDigits digits, a '-' before them where `sign`.
    bool Number(long& value, bool sign = false) {
        size_t i = at_;
        const bool negative = sign && i < text_.size() && text_[i] == '-';
        if (negative) ++i;
        const size_t first = i;
        long n = 0;
        while (i < text_.size() && Digit(text_[i]) && i - first < MostDigits) n = n * 10 + (text_[i++] - '0');
        // Fails when there was no digit, or when a tenth one follows: "1234567890" is refused
        // whole rather than cut to nine digits.
        if (i == first || (i < text_.size() && Digit(text_[i]))) return false;
        at_ = i;
        value = negative ? -n : n;
        return true;
    }
    // The text up to the next blank (or the end), when it is one of `words`
    // or, with `error`, "error-" and a number.
    bool Word(std::initializer_list<std::string_view> words, std::string& out, bool error = false) {
        // With no blank left find gives npos, the largest value, so min picks the end of the text.
        const size_t blank = std::min(text_.find(' ', at_), text_.size());
        const std::string_view word = text_.substr(at_, blank - at_);
        bool known = std::find(words.begin(), words.end(), word) != words.end();
        // One to three digits may follow: "error-7" and "error-255" are known, "error-" and
        // "error-1234" are not.
        if (!known && error && word.size() > 6 && word.substr(0, 6) == "error-" && word.size() - 6 <= 3)
            known = std::all_of(word.begin() + 6, word.end(), Digit);
        if (!known) return false;
        out = std::string(word);
        at_ = blank;
        return true;
    }
    // The quoted text: everything to the next '"'.
    bool Quoted(std::string& out) {
        if (!Literal("\"")) return false;
        const size_t close = text_.find('"', at_);
        // The first quote ends the text, as there is no escape for one inside it. An empty text is
        // accepted.
        if (close == std::string_view::npos) return false;
        out = std::string(text_.substr(at_, close - at_));
        at_ = close + 1;
        return true;
    }
    std::string_view Rest() const { return text_.substr(at_); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

bool DateAndTime(Cursor& c, std::string& date, std::string& time) {
    int year, month, day, hours, minutes, seconds;
    if (!c.Fixed(4, year) || !c.Literal("-") || !c.Fixed(2, month) || !c.Literal("-") || !c.Fixed(2, day) ||
        !c.Literal(" ") || !c.Fixed(2, hours) || !c.Literal(":") || !c.Fixed(2, minutes) || !c.Literal(":") ||
        !c.Fixed(2, seconds))
        return false;
    // The day is held to 31 whatever the month, and a second of 60 is let through, as a leap
    // second has it.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 60) return false;
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    date = text;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    time = text;
    return true;
}

bool SessionFields(Cursor& c, LoggedSession& s) {
    // The chain runs from left to right and stops at the first mismatch, so the fields must come
    // in just this order with single blanks between. Done at the end refuses anything left over.
    // On failure `s` may be half filled, which is why ReadLogLine passes a local one.
    return c.Literal("line=") && c.Word({"stdio", "socket", "serial", "local"}, s.line) &&
           c.Literal(" charset=") && c.Word({"cp437", "utf8"}, s.charset) && c.Literal(" name=") &&
           c.Quoted(s.name) && c.Literal(" end=") &&
           c.Word({"finished", "quit", "hung-up", "out-of-time", "inactive", "sysop", "stopped",
                   "played-today", "no-ansi"},
                  s.end, true) &&
           c.Literal(" answered=") && c.Number(s.answered) && c.Literal(" right=") && c.Number(s.right) &&
           c.Literal(" wrong=") && c.Number(s.wrong) && c.Literal(" score=") && c.Number(s.score, true) &&
           c.Literal(" minutes=") && c.Number(s.minutes) && c.Done();
}

std::string Padded(std::string text, size_t columns) {
    if (text.size() < columns) text.append(columns - text.size(), ' ');
    return text;
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

LogLine ReadLogLine(std::string_view text, std::string& date, LoggedSession& session) {
    date.clear();
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    Cursor c(text);
    std::string time;
    if (!DateAndTime(c, date, time)) {
        date.clear();
        return LogLine::Damaged;
    }
    long node = 0;
    // From here on a damaged line keeps its date, since that much of it was readable.
    if (!c.Literal(" node=") || !c.Number(node) || node > 65535 || !c.Literal(" ")) return LogLine::Damaged;
    const std::string_view rest = c.Rest();
    // The word must end there or be followed by a blank, so "noticed" is not a notice.
    if (rest == "notice" || rest.substr(0, 7) == "notice ") return LogLine::Notice;
    std::string error;
    Cursor e(rest);
    // With no words listed only the error form can match; "error-5 disk full" does, because the
    // word ends at the blank.
    if (e.Word({}, error, true)) return LogLine::Error;
    LoggedSession s;
    if (!SessionFields(c, s)) return LogLine::Damaged;
    s.date = date;
    s.time = time;
    s.node = static_cast<int>(node);
    session = std::move(s);
    return LogLine::Session;
}

void DayGatherer::Take(std::string_view text) {
    // Only the day's lines are read field by field.
    if (text.substr(0, day_.size()) != day_) return;
    std::string date;
    LoggedSession session;
    const LogLine kind = ReadLogLine(text, date, session);
    // Damaged lines skip this test because their date may be empty: for the day 2031-04-05,
    // "2031-04-05 xx" has no readable time but still counts as that day's damage.
    if (kind != LogLine::Damaged && date != day_) return;
    switch (kind) {
    case LogLine::Session: gathered_.sessions.push_back(std::move(session)); break;
    case LogLine::Notice: ++gathered_.notices; break;
    case LogLine::Error: ++gathered_.errors; break;
    case LogLine::Damaged: ++gathered_.damaged; break;
    }
}

DayOfLog DayGatherer::Finish() {
    DayOfLog day = std::move(gathered_);
    // A move leaves the plain counts as they were, so they are reset here for the next gathering.
    gathered_ = DayOfLog{};
    // Reversed first, because the stable sort keeps equal times in the order it finds them: A then
    // B, both at 10:00:00, come out as B, A. Times compare correctly as text since every part has
    // two digits.
    std::reverse(day.sessions.begin(), day.sessions.end());
    std::stable_sort(day.sessions.begin(), day.sessions.end(),
                     [](const LoggedSession& a, const LoggedSession& b) { return a.time > b.time; });
    return day;
}

std::string ShownName(const std::string& logged, bool utf8) {
    // Converted to CP437 first, as that is what ForTerminal expects.
    return ForTerminal(safetext::Printable(safetext::Cp437Name(logged)), utf8);
}

std::string FormatDay(const DayOfLog& day, const std::string& date, const std::string& logName, bool utf8) {
    std::string out;
    if (day.sessions.empty()) {
        out = "No sessions today (" + date + ").\n";
    } else {
        out = Plural(static_cast<int>(day.sessions.size()), "session", "sessions") + " today (" + date +
              "), newest first:\n";
        // The widths match the rows below: 8 for the time, 2 blanks, 4 for the node, 2 blanks, the
        // name, then 8 for the score.
        out += "TIME      NODE  " + Padded("CALLER", NameColumns) + "   SCORE  END\n";
        for (const LoggedSession& s : day.sessions) {
            // Padded by the name's own columns: one CP437 character each.
            const std::string cp437 = safetext::Printable(safetext::Cp437Name(s.name));
            const std::string name = ForTerminal(cp437, utf8);
            // Counted before conversion, since a UTF-8 character may take several bytes. A name of
            // 5 columns gets 19 blanks; one of 24 or more gets none and is not cut.
            const size_t pad = cp437.size() < NameColumns ? NameColumns - cp437.size() : 0;
            char fields[64];
            std::snprintf(fields, sizeof fields, "%s  %4d  ", s.time.c_str(), s.node);
            out += fields + name + std::string(pad, ' ');
            std::snprintf(fields, sizeof fields, " %7ld  ", s.score);
            out += fields + s.end + "\n";
        }
    }
    std::vector<std::string> more;
    // Counts of zero are left out, so 2 notices and 1 error give "2 notices, 1 error", and with
    // none the closing line is dropped.
    if (day.notices) more.push_back(Plural(day.notices, "notice", "notices"));
    if (day.errors) more.push_back(Plural(day.errors, "error", "errors"));
    if (day.damaged) more.push_back(Plural(day.damaged, "damaged line", "damaged lines") + " (skipped)");
    if (!more.empty()) {
        std::string list;
        for (const std::string& item : more) list += (list.empty() ? "" : ", ") + item;
        out += "Also in the log today: " + list + "; see " + ShownName(logName, utf8) + "\n";
    }
    return out;
}

}  // namespace brimwatch
