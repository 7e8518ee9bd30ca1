// DISPLAY: colour text to the caller and the sysop's screen.
//
// Every call produces two copies of one line: the remote copy for the serial
// line (only for a remote caller) and the local copy, written through the
// console model's ANSI interpreter as the PC's console device would render
// it, so both screens show the same picture. The tracked cursor in Door is
// kept in step with what was written.
#include "display/display.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "display/consdev.h"
#include "display/outputstep.h"
#include "display/statusline.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int TEXT_ROWS = 23;
constexpr int SCREEN_COLUMNS = 80;
constexpr char ESC = '\x1b';
const std::string RESET = "\x1b[0m";

// The in-text colour-code characters and their colours; "*" takes 8 off.
int CodeColour(char c) {
    switch (c) {
    case '~': return 9;
    case '`': return 10;
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    default: return -1;
    }
}

bool IsCodeChar(char c) { return CodeColour(c) >= 0; }

bool IsPrefix(char c) { return c == '*' || c == '%'; }

// "%*" or "*%".
bool IsDoublePrefix(char a, char b) { return (a == '%' && b == '*') || (a == '*' && b == '%'); }

// Removes the prefixed opening codes ("*}", "%}", "%*}", "*%}") from the
// plain copy. Positions are those of the text before any removal.
void RemovePrefixedCodes(std::string& plain) {
    if (plain.find_first_of("*%") == std::string::npos) return;
    const size_t length = plain.size();
    for (size_t p = 0; p < length; ++p) {
        if (p + 2 < plain.size() && IsDoublePrefix(plain[p], plain[p + 1]) &&
            IsCodeChar(plain[p + 2]))
            plain.erase(p, 3);
        if (p + 1 < plain.size() && IsPrefix(plain[p]) && IsCodeChar(plain[p + 1]))
            plain.erase(p, 2);
    }
}

void EraseFirst(std::string& text, char c) {
    size_t at = text.find(c);
    if (at != std::string::npos) text.erase(at, 1);
}

// Turns the code sections of `out` into colour sequences and takes the code
// characters out of `plain`.
void ExpandCodeSections(std::string& out, std::string& plain, int Fore, int Back, int Blink) {
    size_t i = 0;
    while (i < out.size()) {
        const char c = out[i];
        if (!IsCodeChar(c)) {
            ++i;
            continue;
        }
        const size_t k = out.find(c, i + 1);
        if (k == std::string::npos) {
            ++i;
            continue;
        }
        int colour = CodeColour(c);
        EraseFirst(plain, c);
        EraseFirst(plain, c);

        bool blinks = false;
        size_t beforeLength = i;
        if (i >= 2 && IsDoublePrefix(out[i - 2], out[i - 1])) {
            beforeLength = i - 2;
            colour -= 8;
            blinks = true;
        } else if (i >= 1 && out[i - 1] == '*') {
            beforeLength = i - 1;
            colour -= 8;
        } else if (i >= 1 && out[i - 1] == '%') {
            beforeLength = i - 1;
            blinks = true;
        }
        std::string rebuilt = out.substr(0, beforeLength);
        rebuilt += RESET;
        rebuilt += ColourSequence(colour, Back, blinks ? 1 : 0);
        rebuilt.append(out, i + 1, k - i - 1);
        rebuilt += RESET;
        rebuilt += ColourSequence(Fore, Back, Blink);
        rebuilt.append(out, k + 1, std::string::npos);
        out = std::move(rebuilt);

        if (Door.LiteralText) break;
        // The next place lies inside the sequences just inserted, so the
        // section's own text is scanned again for codes of another character.
        i = i + 1;
    }
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

void SendRemote(const std::string& text) {
    SerialLine* line = Sys().serial;
    if (!line) return;
    line->ComSendText(text);
    ServiceCarrierSignal();
}

}  // namespace

namespace {
// The console driver keeps its own colour between writes, apart from the
// colour of direct output (which DisplayText leaves at 15 on 0).
const ConsoleModel* deviceConsole = nullptr;
uint8_t deviceAttribute = 0x07;
}  // namespace

void WriteConsoleDevice(std::string_view bytes) {
    ConsoleModel* console = Sys().console;
    if (!console) return;
    if (console != deviceConsole) {
        deviceConsole = console;
        deviceAttribute = 0x07;
    }
    const uint8_t direct = console->Attribute();
    const int top = console->WindowTop(), bottom = console->WindowBottom();
    console->SetWindow(1, ConsoleModel::Rows);
    console->SetAttribute(deviceAttribute);
    console->Write(bytes);
    deviceAttribute = console->Attribute();
    console->SetAttribute(direct);
    console->SetWindow(top, bottom);
}

bool LocalScreenShown() { return Caller.LocalDisplay == -1 || Door.KeepScreenModel == 1; }

void AnsiColour(int Fore, int Back, std::string& ForePart, std::string& BackPart) {
    if (Caller.AnsiGraphics == 0) {
        ForePart = "\x1b[1;37;";
        BackPart = "40m";
        return;
    }
    // PC colour order (blue before red) against the ANSI digits.
    static constexpr char ansiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    const int f = (Fore >= 0 && Fore <= 15) ? Fore : 15;
    const char fore[] = {ESC, '[', f > 7 ? '1' : '0', ';', '3', ansiDigit[f & 7], ';'};
    ForePart.assign(fore, sizeof fore);
    const int b = (Back >= 0 && Back <= 7) ? Back : 0;
    const char back[] = {'4', ansiDigit[b], 'm'};
    BackPart.assign(back, sizeof back);
}

std::string ColourSequence(int Fore, int Back, int Blink) {
    std::string forePart, backPart;
    AnsiColour(Fore, Back, forePart, backPart);
    std::string seq = std::move(forePart);
    seq += backPart;
    if (!Blink) return seq;
    std::string blinking = seq;
    blinking[2] = '5';
    // A bright colour keeps its intensity: the first copy sets it.
    return Fore <= 7 ? blinking : seq + blinking;
}

void DisplayText(std::string& Text, int Fore, int Back, int Blink, int Beep, int Row, int Column,
                 int NewLine, int Centre, int CaseMode, int UseCodes) {
    OutputStep step;
    if (Row != 0) Door.CursorRow = static_cast<int16_t>(Clamp(Row, -32768, 32767));
    if (Column != 0) Door.CursorColumn = static_cast<int16_t>(Clamp(Column, -32768, 32767));

    if (CaseMode == 1)
        for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (CaseMode == -1)
        for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::string out = ColourSequence(Fore, Back, Blink);
    out += Text;
    std::string plain = Text;
    if (UseCodes) {
        RemovePrefixedCodes(plain);
        if (!Door.LiteralText) ExpandCodeSections(out, plain, Fore, Back, Blink);
    }

    Door.CursorRow = static_cast<int16_t>(Clamp(Door.CursorRow, 1, TEXT_ROWS));
    Door.CursorColumn = static_cast<int16_t>(Clamp(Door.CursorColumn, 1, SCREEN_COLUMNS));

    if (Centre == 1 && plain.size() <= SCREEN_COLUMNS) {
        const int spare = SCREEN_COLUMNS - static_cast<int>(plain.size());
        Door.CursorColumn = static_cast<int16_t>(spare > 1 ? spare / 2 : 1);
    }

    std::string line;
    if (Caller.AnsiActive == -1) {
        const std::string& shown = Caller.AnsiGraphics == -1 ? out : plain;
        line.reserve(shown.size() + 16);
        line += ESC;
        line += '[';
        line += std::to_string(Door.CursorRow);
        line += ';';
        line += std::to_string(Door.CursorColumn);
        line += 'f';
        line += shown;
        line += RESET;
    } else {
        line = plain;
    }

    ConsoleModel* console = Sys().console;
    if (LocalScreenShown() && console) {
        console->GotoXY(Door.CursorRow, Door.CursorColumn);
        WriteConsoleDevice(line);
    }
    if (Caller.LocalMode == 0) {
        if (Beep) line += '\x07';
        SendRemote(line);
    }

    Door.CursorColumn = static_cast<int16_t>(
        std::min<int>(SCREEN_COLUMNS, Door.CursorColumn + static_cast<int>(plain.size())));
    if (NewLine) NewLines(1);
    if (console) console->SetAttribute(0x0F);
    Door.LiteralText = 0;
    step.End();
}

void DisplayText(const char* Text, int Fore, int Back, int Blink, int Beep, int Row, int Column,
                 int NewLine, int Centre, int CaseMode, int UseCodes) {
    std::string copy = Text ? Text : "";
    DisplayText(copy, Fore, Back, Blink, Beep, Row, Column, NewLine, Centre, CaseMode, UseCodes);
}

void ClearScreen(int& Back) {
    OutputStep step;
    Door.CursorRow = 1;
    Door.CursorColumn = 1;
    if (Back >= 8 && Back <= 15)
        Back -= 8;
    else if (Back >= 16 && Back <= 23)
        Back -= 16;
    else if (Back >= 24 && Back <= 31)
        Back -= 24;
    else if (Back >= 32)
        Back = 0;

    const std::string seq = ColourSequence(15, Back, 0) + "\x1b[2J";
    if (Caller.LocalMode == 0) SendRemote(Caller.AnsiActive == -1 ? seq : std::string("\x0c"));

    ConsoleModel* console = Sys().console;
    if (LocalScreenShown() && console) {
        console->SetWindow(1, TEXT_ROWS);
        console->GotoXY(1, 1);
        if (Caller.AnsiActive == -1) {
            WriteConsoleDevice(seq + "\r\n");
        } else {
            const int back = (Back >= 0 && Back <= 7) ? Back : 0;
            console->SetAttribute(static_cast<uint8_t>(back << 4 | 0x0F));
            console->ClearWindow();
        }
        StatusLine();
    }
    step.End();
}

void ClearScreen(int&& Back) {
    int value = Back;
    ClearScreen(value);
}

void NewLines(int Count) {
    if (Count < 1) return;
    OutputStep step;
    ConsoleModel* console = Sys().console;
    for (int n = 0; n < Count; ++n) {
        if (Caller.LocalMode == 0) SendRemote(Door.CrLf);
        if (LocalScreenShown() && console) {
            // From the tracked cursor: a text that filled its row to column
            // 80 has already moved the PC's cursor on, the caller's not.
            console->GotoXY(Clamp(Door.CursorRow, 1, TEXT_ROWS), Clamp(Door.CursorColumn, 1, SCREEN_COLUMNS));
            console->Write("\r\n");
        }
        ++Door.CursorRow;
        if (Door.CursorRow > TEXT_ROWS) {
            Door.CursorRow = TEXT_ROWS;
            if (Door.InputResult != "\r" && Caller.LocalMode == 0) SendRemote(Door.CrLf);
        }
    }
    Door.CursorColumn = 1;
    step.End();
}
