// Waiting, file tests, direct local-screen routines and the OS version.
// The local-screen routines write cells of the console model directly and
// never reach the caller's line.
#include "display/utilities.h"

#include <sys/stat.h>

#include "display/blockfont.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"

namespace {

constexpr int TICKS_PER_SECOND = 18;  // of the PC clock's 18.2 per second
constexpr int64_t TICK_LENGTH = 549451;  // 1 / 18.2 s, in tenths of a microsecond

// The name up to any NUL.
std::string UpToNul(const std::string& name) { return name.substr(0, name.find('\0')); }

}  // namespace

void Pause(int Seconds) {
    if (Seconds <= 0) return;
    FlushBeforeBlocking();
    if (!Sys().clock) return;
    const int64_t ticks = static_cast<int64_t>(Seconds) * TICKS_PER_SECOND;
    const int64_t ms = ticks * TICK_LENGTH / 10000;
    Sys().clock->SleepMilliseconds(static_cast<int>(ms));
}

int FileExists(const std::string& Name) {
    std::string name = UpToNul(Name).substr(0, 79);
    if (name.empty()) return 0;
    try {
        return files::Exists(name) ? -1 : 0;
    } catch (const DoorFault&) {
        return 0;  // any failure of the attempt counts as missing
    }
}

int FileMissing(const std::string& Name) {
    std::string name = UpToNul(Name);
    if (name.empty()) return -1;
    try {
        struct stat st;
        return ::stat(files::Resolve(name).c_str(), &st) == 0 ? 0 : -1;
    } catch (const DoorFault&) {
        return -1;
    }
}

void LocalBackspace(int& Row, int& Column) {
    ConsoleModel* c = Sys().console;
    if (!c) return;
    int row = c->CursorRow(), col = c->CursorColumn();
    if (col > 1) {
        --col;
    } else if (row > 1) {
        --row;
        col = ConsoleModel::Columns;
    }
    c->PutCell(row, col, ' ', c->Attribute());
    if (col < ConsoleModel::Columns)
        c->GotoXY(row, col + 1);
    else
        c->GotoXY(row + 1, 1);
    Row = row;
    Column = col;
}

void MakeAttribute(int Fore, int Back, int& Attribute) {
    Attribute = (Fore & 16) * 8 + (Back & 15) * 16 + (Fore & 15);
}

void SplitAttribute(int& Fore, int& Back, int Attribute) {
    Fore = (Attribute & 15) + ((Attribute & 128) ? 16 : 0);
    Back = (Attribute >> 4) & 7;
}

void BlockText(const std::string& Text, const std::string& FillChar, int Row, int Column,
               int Attribute) {
    ConsoleModel* c = Sys().console;
    if (!c) return;
    const uint8_t fill = FillChar.empty() ? 219 : static_cast<uint8_t>(FillChar[0]);
    for (int line = 0; line < 8; ++line) {
        for (size_t n = 0; n < Text.size(); ++n) {
            const uint8_t code = static_cast<uint8_t>(Text[n]);
            if (code >= BLOCK_FONT_CHARS) continue;  // the font has no upper half
            const uint8_t bits = BLOCK_FONT[code][line];
            for (int bit = 0; bit < 8; ++bit)
                if (bits & (0x80 >> bit))
                    c->PutCell(Row + line, Column + static_cast<int>(n) * 8 + bit, fill,
                               static_cast<uint8_t>(Attribute));
        }
    }
}

void CopyTextScreen(uint16_t* Buffer, int /*Page*/, int /*Fast*/) {
    // One display page, read at once: the model has no retrace to wait for.
    if (Sys().console && Buffer) Sys().console->CopyCells(Buffer);
}

void DosVersion(int& Major, int& Minor) {
    Major = 0;
    Minor = 0;
    if (Sys().system) Sys().system->Version(Major, Minor);
    if (Major == 0) Major = 1;
}
