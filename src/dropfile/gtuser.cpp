// GTUSER.BBS: one line of blank-separated fields; never written back. The
// port and node come from the door configuration (start-up fills them).
#include <algorithm>
#include <array>

#include "dropfile/getsys.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"

using namespace dropfile;

namespace {

constexpr int16_t kIllegalFunctionCall = 5;

// The privilege character's security level: "0"-"9" 62-53, "A"-"Z" 52-27,
// "a"-"z" 26-1, anything else 63.
int32_t SecurityOf(char ch) {
    if (ch >= '0' && ch <= '9') return 110 - ch;
    if (ch >= 'A' && ch <= 'Z') return 117 - ch;
    if (ch >= 'a' && ch <= 'z') return 123 - ch;
    return 63;
}

// Fields 1 to 8: field k runs from blank k up to blank k+1, trimmed. The
// search for blank 7 skips the character after blank 6.
std::array<std::string, 9> CutFields(const std::string& line) {
    std::array<size_t, 10> blank{};  // 0-based positions, blank[1] ... blank[9]
    size_t from = 0;
    for (int k = 1; k <= 9; ++k) {
        if (k == 7) from = blank[6] + 2;
        size_t at = from < line.size() ? line.find(' ', from) : std::string::npos;
        if (at == std::string::npos)
            RaiseFault(kIllegalFunctionCall, tag::GtUser, "GTUSER.BBS line has too few fields");
        blank[k] = at;
        from = at + 1;
    }
    std::array<std::string, 9> field;
    for (int k = 1; k <= 8; ++k)
        field[k] = Trim(line.substr(blank[k], blank[k + 1] - blank[k]));
    return field;
}

}  // namespace

void ReadGtUser() {
    Caller.DropFileKind = 9;
    std::string line = LineTable(ReadDropFile(Door.DropFilePath, tag::GtUser, tag::GtUser), 1, true)[0];

    Caller.SecurityLevel = SecurityOf(line.empty() ? ' ' : line[0]);
    std::array<std::string, 9> field = CutFields(line);
    Caller.FirstName = safetext::Cp437Name(field[1]);
    Caller.LastName = field[2] == ";" ? " " : safetext::Cp437Name(field[2]);
    Caller.UserName = Caller.FirstName + " " + Caller.LastName;

    // "9600,2400": port rate, then connect rate; or one rate.
    const std::string& rates = field[4];
    size_t comma = rates.find(',');
    if (comma != std::string::npos) {
        Caller.LockedRate = TrimLeft(rates.substr(0, comma));
        Caller.ConnectRate = TrimRight(rates.substr(comma + 1));
    } else {
        Caller.ConnectRate = rates;
    }
    if (rates.find("LOCAL") != std::string::npos) Caller.ConnectRate = "LOCAL";

    if (field[5] == "ANSI") Caller.AnsiGraphics = -1;
    Caller.LastCallDate = field[6];

    Caller.LogonTime = Right(line, 5);
    Caller.LogonMinute = LogonMinuteOf(Caller.LogonTime);

    // The smaller allowance less the minutes since logon; a logon before
    // midnight has a negative difference and wraps by a day.
    int16_t allowed = std::min(Number16(field[7], tag::GtUser), Number16(field[8], tag::GtUser));
    int elapsed = CurrentMinuteOfDay() - Caller.LogonMinute;
    if (elapsed < 0) elapsed += 1440;
    Caller.MinutesLeft = Fit16(allowed - elapsed, tag::GtUser);

    Caller.LocalDisplay = -1;
}
