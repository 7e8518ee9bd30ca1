// The sysop's status line and key-help line on rows 24-25 of the local
// screen (never sent to the caller), and the time bookkeeping every status
// line update does.
#include "display/display.h"
#include "display/statusline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"

namespace {

constexpr uint8_t BAR = 0x70;         // black on white
constexpr uint8_t NODE = 0x4E;        // yellow on red
constexpr uint8_t BAR_BLINK = 0xF0;   // blinking black on white
constexpr int TEXT_ROWS = 23;

// Hours and minutes of "HH:MM:SS" as the minute of the day.
int MinuteOfDay(const std::string& time) {
    auto field = [&](size_t at) {
        int v = 0;
        for (size_t i = at; i < at + 2 && i < time.size(); ++i)
            if (time[i] >= '0' && time[i] <= '9') v = v * 10 + (time[i] - '0');
        return v;
    };
    return field(0) * 60 + field(3);
}

// Writes text from (row, column) in one attribute; returns the next column.
int Put(ConsoleModel& c, int row, int column, const std::string& text, uint8_t attr) {
    for (unsigned char ch : text) {
        if (column > ConsoleModel::Columns) break;
        c.PutCell(row, column++, ch, attr);
    }
    return column;
}

// Takes rows 24-25 for drawing: cursor hidden, window over the whole screen,
// both rows blank black on white.
void BeginBar(ConsoleModel& c) {
    c.SetCursorVisible(false);
    c.SetWindow(1, ConsoleModel::Rows);
    for (int row = 24; row <= 25; ++row)
        for (int col = 1; col <= ConsoleModel::Columns; ++col) c.PutCell(row, col, ' ', BAR);
}

void EndBar(ConsoleModel& c) {
    c.SetWindow(1, TEXT_ROWS);
    c.SetAttribute(0x0F);
    c.GotoXY(Door.CursorRow, Door.CursorColumn);
    c.SetCursorVisible(true);
}

int PutNode(ConsoleModel& c) {
    std::string node = std::to_string(Caller.Node);
    if (Caller.Node < 10) node += ' ';
    return Put(c, 24, 1, node, NODE);
}

// Right-aligned to end at column 73: four places from column 70 above 999,
// three from column 71 otherwise. Five digits would run on towards the clock
// at column 75, so more than 9999 shows as "9999+" from column 69.
void PutMinutes(ConsoleModel& c, int row, int value) {
    char buf[16];
    if (value > 9999) {
        Put(c, row, 69, "9999+", BAR);
    } else if (value > 999) {
        std::snprintf(buf, sizeof buf, "%4d", value);
        Put(c, row, 70, buf, BAR);
    } else {
        std::snprintf(buf, sizeof buf, "%3d", value);
        Put(c, row, 71, buf, BAR);
    }
}

std::string TimesOnText(int n) {
    char buf[16];
    if (n > 9999)
        std::snprintf(buf, sizeof buf, "%2d,%03d", n / 1000, n % 1000);
    else if (n >= 1000)
        std::snprintf(buf, sizeof buf, "%d,%03d", n / 1000, n % 1000);
    else if (n >= 100)
        std::snprintf(buf, sizeof buf, "%3d", n);
    else if (n >= 10)
        std::snprintf(buf, sizeof buf, "%2d", n);
    else
        std::snprintf(buf, sizeof buf, " %d ", n);
    return buf;
}

void DrawStatus(ConsoleModel& c) {
    BeginBar(c);
    Door.HelpLineShown = 0;

    int col = PutNode(c);
    const std::string title = Door.ProgramTitle + Door.ProgramVersion;
    std::string who = "(" + safetext::Printable(Caller.ConnectRate);
    if (Caller.LocalMode == 0 && Caller.ErrorCorrecting != 0) who += "E";
    // The name's field ends where the title, pushed two columns after it,
    // would still end before the minutes at column 70.
    const int nameRoom = 70 - 1 - static_cast<int>(title.size()) - 2 - col - static_cast<int>(who.size()) - 2;
    who += ") " + safetext::Name(Caller.UserName, nameRoom > 0 ? static_cast<size_t>(nameRoom) : 0);
    col = Put(c, 24, col, who, BAR);

    const int spare = 79 - static_cast<int>(title.size());
    int titleColumn = spare >= 0 ? spare / 2 : 0;
    // A long user name pushes the title to two columns after it.
    if (col > titleColumn) titleColumn = col + 2;
    Put(c, 24, titleColumn, title, BAR);

    PutMinutes(c, 24, Caller.MinutesUsed);
    if (Caller.DropFileKind == 1 || Caller.DropFileKind == 2)
        Put(c, 24, 74, safetext::Printable(Caller.SysopNext), BAR_BLINK);
    Put(c, 24, 75, safetext::Printable(Caller.LogonTime), BAR);

    Put(c, 25, 1, Caller.AnsiActive == -1 ? "G" : "A", BAR);
    Put(c, 25, 3, "(" + safetext::Printable(Caller.LastCallDate) + ")  ", BAR);
    // No drop-file value belongs between "Sec(" and ")": it shows 0.
    Put(c, 25, 15, "Sec(0)=" + std::to_string(Caller.SecurityLevel), BAR);
    Put(c, 25, 27,
        "Times On=" + TimesOnText(Caller.TimesOn) + "  Up:Dn=" + std::to_string(Caller.Uploads) +
            ":" + std::to_string(Caller.Downloads),
        BAR);
    Put(c, 25, 60, "HOME=Help", BAR);
    PutMinutes(c, 25, Door.TimeLeft);
    Put(c, 25, 75, Sys().clock ? Sys().clock->TimeText().substr(0, 5) : std::string(), BAR);

    EndBar(c);
}


// Minutes in the door, minutes used and time left, at the clock's minute.
struct Minutes {
    int16_t inDoor, used, left;
    bool operator==(const Minutes&) const = default;
};

// The caller's minutes less those taken and those spent in the door, before
// the time left is held to its field.
int64_t MinutesLeftAfter(int inDoor) { return int64_t{Caller.MinutesLeft} - Door.TimeAdjust - inDoor; }

Minutes MinutesNow() {
    int now = MinuteOfDay(Sys().clock ? Sys().clock->TimeText() : std::string());
    if (now < Door.DoorStartMinute) now += 1440;
    Minutes m;
    m.inDoor = static_cast<int16_t>(now - Door.DoorStartMinute);
    int used = now - Caller.LogonMinute;
    if (used < 0) used += 1440;
    m.used = static_cast<int16_t>(used);
    // Given time stops at the field's top instead of wrapping to a negative
    // count that would end the session.
    m.left = static_cast<int16_t>(std::clamp<int64_t>(MinutesLeftAfter(m.inDoor), 0, INT16_MAX));
    return m;
}

bool StatusDrawn() { return LocalScreenShown() && Sys().console; }

}  // namespace

void StatusLine() {
    const Minutes m = MinutesNow();
    Door.MinutesInDoor = m.inDoor;
    Caller.MinutesUsed = m.used;
    Door.TimeLeft = m.left;

    if (StatusDrawn()) DrawStatus(*Sys().console);
}

namespace {

// Set by a wait allowed to sleep through minute turns of a line nobody sees.
bool minutesOwed = false;

bool Unseen() { return (Sys().headless || !StatusDrawn()) && Door.HelpLineShown == 0; }

bool FiguresCurrent() {
    return MinutesNow() == Minutes{Door.MinutesInDoor, Caller.MinutesUsed, Door.TimeLeft};
}

}  // namespace

int32_t NextStatusDue(int32_t Now) {
    minutesOwed = false;
    const int32_t halfMinute = (Now / 30 + 1) * 30;
    if (!Unseen() || !FiguresCurrent()) return halfMinute;
    // Nobody sees the line and it holds this minute's figures: the next
    // refresh that changes anything a pass does is the minute the time left
    // falls below 2. The turns before it are caught up when the wait ends.
    const int32_t nextMinute = (Now / 60 + 1) * 60;
    const int64_t left = MinutesLeftAfter(Door.MinutesInDoor);
    if (left <= 2) return nextMinute;
    minutesOwed = true;
    return static_cast<int32_t>(std::min<int64_t>(nextMinute + (left - 2) * 60, INT32_MAX));
}

void CatchUpStatus() {
    if (!std::exchange(minutesOwed, false)) return;
    if (Unseen() && !FiguresCurrent()) StatusLine();
}

void AddTimeAdjust(int Minutes) {
    Door.TimeAdjust = static_cast<int16_t>(
        std::clamp(Door.TimeAdjust + Minutes, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

void HelpLine() {
    if (Door.HelpLineShown == 0) {
        Door.HelpLineShown = 1;
        if (!LocalScreenShown() || !Sys().console) return;
        ConsoleModel& c = *Sys().console;
        BeginBar(c);
        int col = PutNode(c);
        const std::string up(1, '\x18'), down(1, '\x19'), right(1, '\x1a');
        std::string legend;
        if (Caller.DropFileKind == 1 || Caller.DropFileKind == 2)
            legend = "ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " +
                     right + " = Level+   " + Door.EscChar + " = Level-";
        else
            legend = " " + up + " = Add Time     " + down + " = Subtract Time     " + right +
                     " = Add Level     " + Door.EscChar + " = Subtract Level ";
        Put(c, 24, col, legend, BAR);
        Put(c, 25, 1,
            "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat", BAR);
        Put(c, 25, 12, Caller.PrinterOn == -1 ? "Y" : "N", BAR);
        Put(c, 25, 24, Caller.PageBell == -1 ? "Y" : "N", BAR);
        Put(c, 25, 47, Caller.CallerAlarm == -1 ? "Y" : "N", BAR);
        EndBar(c);
        return;
    }
    Door.HelpLineShown = 0;
    if (LocalScreenShown()) StatusLine();
}
