/*
 * Builds the log's lines from Door, Caller and the door's clock and appends them to one file.
 * While the session runs, the outcome calls leave a word in Door.SessionEnd, and
 * Door.SessionEndFixed decides whether a later outcome may replace it. WriteSessionLine turns that
 * state into text through SessionFields and hands it to Append, which puts the stamp and node in
 * front. A failed append comes back as false, and the session line then goes to the system log and
 * standard error.
 */
#include "zudezu/sessionlog.h"

#include <string>

#include "dropfile/callerrecord.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/cp437.h"
#include "os/safetext.h"
#include "zudezu/callerline.h"
#include "zudezu/commandline.h"
#include "zudezu/doorstate.h"
#include "zudezu/notices.h"

namespace sessionlog {
namespace {

constexpr const char* DefaultLog = "brimval.log";
// The log's own failures are reported at this place.
constexpr int16_t LogPlace = 0;

// "MM-DD-YYYY HH:MM:SS" of the door's clock as the log writes it.
std::string Stamp() {
    Clock* clock = Sys().clock;
    if (!clock) return "0000-00-00 00:00:00";
    const std::string d = clock->DateText();
    // A ten-character date is taken as MM-DD-YYYY and turned round so that dates sort as text:
    // 03-07-1994 becomes 1994-03-07. A date of another length is written as it came.
    const std::string date = d.size() == 10 ? d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) : d;
    return date + " " + clock->TimeText();
}

const char* LineWord() {
    if (commandline::IsLocal(Door.CommandLine) || Caller.LocalMode == 1) return "local";
    // Before a line is picked there is no backend to ask, so the command line decides the word.
    if (!CallerLinePicked()) return commandline::IsFossil(Door.CommandLine) ? "stdio" : "serial";
    switch (PickedCallerLine().backend) {
        case LineBackend::Streams: return "stdio";
        case LineBackend::Socket: return "socket";
        case LineBackend::Device: break;
    }
    return "serial";
}

// The caller's name as the sysop's tools read it: UTF-8 (the door holds it
// in CP437), every control a blank, a double quote a single one so the
// field ends where it should.
std::string LogName(const std::string& name) {
    std::string out;
    for (char c : safetext::Printable(name)) {
        // Plain char may be signed; without the cast a CP437 byte such as 0x82 would be negative,
        // pass the ASCII test below and go out raw instead of as UTF-8.
        const auto code = static_cast<uint8_t>(c);
        if (code == '"') {
            out += '\'';
        } else if (code < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, Cp437ToUnicode(code));
        }
    }
    return out;
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

void GameOutcome(const std::string& how) {
    if (Door.SessionEndFixed) return;
    Door.SessionEnd = how;
}

void DoorEnd(const std::string& how) {
    if (Door.SessionEndFixed) return;
    Door.SessionEnd = how;
    Door.SessionEndFixed = 1;
}

// Does not look at SessionEndFixed, so it overrides even a fixed end; setting the flag then makes
// later GameOutcome and DoorEnd calls return without effect.
void ErrorEnd(int code) {
    Door.SessionEnd = "error-" + Number(code);
    Door.SessionEndFixed = 1;
}

std::string Path() {
    const std::string named = Sys().system ? Sys().system->Getenv("RERUDIRAR_LOG") : "";
    return named.empty() ? DefaultLog : named;
}

bool Append(const std::string& rest) {
    const std::string line = Stamp() + " node=" + Number(Caller.Node) + " " + rest + "\n";
    // Any exception from the write becomes false, which leaves the caller to choose where the text
    // goes instead.
    try {
        files::AppendOnce(Path(), line, LogPlace);
        return true;
    } catch (...) {
        return false;
    }
}

std::string Problem(const std::string& kind, int place, const std::string& text) {
    return kind + " place=" + Number(place) + " " + safetext::Printable(text);
}

std::string SessionFields() {
    const std::string end = Door.SessionEnd.empty() ? "stopped" : Door.SessionEnd;
    const bool utf8 = Sys().serial && Sys().serial->Charset() == LineCharset::Utf8;
    return std::string("line=") + LineWord() + " charset=" + (utf8 ? "utf8" : "cp437") + " name=\"" +
           LogName(Caller.UserName) + "\" end=" + end +
           " answered=" + Number(Door.ProgressRight + Door.ProgressWrong) +
           " right=" + Number(Door.ProgressRight) + " wrong=" + Number(Door.ProgressWrong) +
           " score=" + Number(Door.ProgressScore) + " minutes=" + Number(Door.MinutesInDoor);
}

void WriteSessionLine() {
    if (Door.SessionLogged) return;
    // Set before the write, so a second call adds nothing even when this one fails.
    Door.SessionLogged = 1;
    const std::string fields = SessionFields();
    if (Append(fields)) return;
    SystemLog(fields);
    SysopNotice("session ended: node=" + Number(Caller.Node) + " " + fields + " (" + Path() +
                " could not be written)");
}

void SystemLog(const std::string& line) {
    if (Sys().system) Sys().system->SystemLog("node=" + Number(Caller.Node) + " " + safetext::Printable(line));
}

}  // namespace sessionlog
