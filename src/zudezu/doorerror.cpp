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
#include "zudezu/sessionlog.h"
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

// What failed, as the sysop's lines after the number say it.
std::string ErrorText(int code, const std::string& what) {
    std::string text = ErrorName(code);
    if (!what.empty()) text += ": " + what;
    return text;
}


}  // namespace

void DoorError(int ErrorCode, int ErrorLine) {
    if (reporting) EndDoorProgram();
    ReportGuard guard;
    sessionlog::ErrorEnd(ErrorCode);
    const std::string what = TakeFaultText();
    const std::string text = ErrorText(ErrorCode, what);
    SysopNotice("error " + std::to_string(ErrorCode) + " (" + ErrorName(ErrorCode) + ") in line " +
                std::to_string(ErrorLine) + (what.empty() ? "" : ": " + what));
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
    const std::string line = sessionlog::Problem("error-" + std::to_string(ErrorCode), ErrorLine, text);
    const bool logged = sessionlog::Append(line);
    if (!note.empty() && !logged) {
        // Neither file took it: the system log must.
        sessionlog::SystemLog(line);
        note += ", nor in " + sessionlog::Path() + "; it is in the system log";
    } else if (!note.empty()) {
        note += "; it is in " + sessionlog::Path();
    }
    EndDoorProgram(note);
}

void LogDoorNotice(int ErrorCode, int ErrorLine, const std::string& Text, bool IsError) {
    // Control characters from a file name or a message stay out of the logs.
    bool inErrorLog = true;
    try {
        AppendToLog("NOTICE", ErrorCode, ErrorLine, ": " + safetext::Printable(Text));
    } catch (...) {
        inErrorLog = false;
    }
    const std::string kind = IsError ? "error-" + std::to_string(ErrorCode) : std::string("notice");
    const std::string line = sessionlog::Problem(kind, ErrorLine, Text);
    if (sessionlog::Append(line) || inErrorLog) return;
    sessionlog::SystemLog(line);
    SysopNotice("the line above could not be logged in " + std::string(ErrorLog) + " nor in " +
                sessionlog::Path() + "; it is in the system log");
}
