// DoorError: the end after a run-time failure. The sysop sees the error's
// name under a large banner, ZUDEZU.ERR gets one line, and the program ends
// at once: the drop file is not written back and the caller is told nothing.
#include <cstdio>
#include <exception>
#include <string>

#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/errornames.h"
#include "zudezu/localscreen.h"
#include "zudezu/notices.h"
#include "zudezu/zudezu.h"

namespace {

constexpr const char* ErrorLog = "ZUDEZU.ERR";
constexpr int TicksPerSecond = 18;
constexpr int TickMs = 55;

// While one report is being made, a failure inside it (the banner, the
// pause, the log) only ends the program; it does not report again.
bool reporting = false;

struct ReportGuard {
    ReportGuard() { reporting = true; }
    ~ReportGuard() { reporting = false; }
};

// A number as the log writes it: a sign place (blank when not negative),
// the digits, a blank.
std::string LogNumber(int n) {
    return (n < 0 ? "" : " ") + std::to_string(n) + " ";
}

void ShowError(int code) {
    const std::string name = ErrorName(code);
    localscreen::Clear();
    localscreen::ErrorBanner();
    localscreen::PrintAt(20, 20, name, 0x8C);  // colour 28 on 0: blinking bright red
    localscreen::PrintAt(20, 20 + static_cast<int>(name.size()), "  Aborting.......", 0x0F);
    localscreen::PrintLine("");
    FlushConsole();
}

// Two seconds counted in clock ticks; a key on the sysop's keyboard ends the
// wait early.
void PauseUnlessKey() {
    Platform& p = Sys();
    for (int tick = 0; tick < 2 * TicksPerSecond; ++tick) {
        if (p.keys && p.keys->ReadKey() != 0) return;
        p.clock->SleepMilliseconds(TickMs);
    }
}

// "ReruDirar: <kind> # <code> in Line <line> ON <date> AT <time>", then any
// further text.
void AppendToLog(const std::string& kind, int code, int line, const std::string& more = "") {
    Platform& p = Sys();
    const std::string entry = "ReruDirar: " + kind + " # " + LogNumber(code) + " in Line" +
                              LogNumber(line) + " ON " + p.clock->DateText() + " AT " +
                              p.clock->TimeText() + more + "\r\n";
    files::AppendOnce(ErrorLog, entry, 0);
}

// The same failure in one plain line for standard error, with what failed.
void SayOnErrorStream(int code, int line) {
    std::string text = "error " + std::to_string(code) + " (" + ErrorName(code) + ") in line " +
                       std::to_string(line);
    const std::string what = TakeFaultText();
    if (!what.empty()) text += ": " + what;
    SysopNotice(text);
}

}  // namespace

void DoorError(int ErrorCode, int ErrorLine) {
    if (reporting) EndDoorProgram();
    ReportGuard guard;
    SayOnErrorStream(ErrorCode, ErrorLine);
    try {
        ShowError(ErrorCode);
        PauseUnlessKey();
    } catch (...) {
        // The screen is a courtesy; the log line still has to be written.
    }
    std::string note;
    try {
        AppendToLog("ERROR", ErrorCode, ErrorLine);
    } catch (const std::exception& e) {
        note = std::string("error ") + std::to_string(ErrorCode) +
               " could not be logged in " + ErrorLog + ": " + e.what();
    } catch (...) {
        note = std::string("error ") + std::to_string(ErrorCode) +
               " could not be logged in " + ErrorLog;
    }
    EndDoorProgram(note);
}

void LogDoorNotice(int ErrorCode, int ErrorLine, const std::string& Text) {
    // Control characters from a file name or a message stay out of the log.
    try {
        AppendToLog("NOTICE", ErrorCode, ErrorLine, ": " + safetext::Printable(Text));
    } catch (...) {
        // The door goes on; a log that cannot take the line changes nothing.
    }
}
