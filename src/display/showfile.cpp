// Text and ANSI screen files for the caller and the sysop. Files that move
// the cursor (animations, full-screen drawings) go out in one piece; other
// files page by page, with a prompt every PAGE_LINES lines.
#include "display/showfile.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "display/clreol.h"
#include "display/consdev.h"
#include "display/display.h"
#include "display/outputstep.h"
#include "display/statusline.h"
#include "display/utilities.h"
#include "dropfile/callerrecord.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int PAGE_LINES = 21;
constexpr int16_t PLACE_SHOW_FILE = 3501;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void Trim(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// ESC immediately followed by "[A", "[B", "[C", "[D" or "[S" (any case): a
// sequence with a count, such as ESC "[2A", does not count.
bool MovesCursor(const std::string& line) {
    const std::string upper = Upper(line);
    for (size_t at = upper.find('\x1b'); at != std::string::npos; at = upper.find('\x1b', at + 1)) {
        if (at + 2 < upper.size() && upper[at + 1] == '[' &&
            std::string_view("ABCDS").find(upper[at + 2]) != std::string_view::npos)
            return true;
    }
    return false;
}

// The file's bytes go to the caller as they are, the codes in them included.
void SendRemote(const std::string& text) {
    if (Caller.LocalMode != 0 || !Sys().serial) return;
    Sys().serial->ComSendAsIs(text);
    ServiceCarrierSignal();
}

void ShowWhole(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    if (LocalScreenShown()) WriteConsoleDevice(text + "\r\n");
    SendRemote(text + std::string(1, '\0'));
    Door.CursorRow = static_cast<int16_t>(std::min<size_t>(lines.size(), 32767));
}

void ShowPaged(const std::vector<std::string>& lines, int Mode) {
    int page = 1;
    // A page goes out in one write; the prompt's wait sends it anyway.
    auto step = std::make_unique<OutputStep>();
    for (const std::string& text : lines) {
        if (Mode == 2) {
            DisplayText(text.c_str(), 15, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
        } else {
            if (LocalScreenShown() && Sys().console) {
                Sys().console->SetAttribute(0x0F);
                WriteConsoleDevice(text + "\r\n");
            }
            SendRemote(text + std::string(1, '\0') + Door.CrLf);
        }
        ++Door.CursorRow;
        Door.CursorColumn = 1;
        if (++page == PAGE_LINES + 1) {
            step->End();
            PressEnterOrExit();
            if (Upper(Door.InputResult) == "E") return;
            page = 1;
            step = std::make_unique<OutputStep>();
            ClearScreen(0);
        }
    }
    step->End();
}

// A file that clears the screen itself (ESC [2J) blanks rows 24-25 of the
// sysop's screen too: the status or help line goes back at once.
void RedrawBottomRows() {
    if (Door.HelpLineShown == 1) {
        Door.HelpLineShown = 0;
        HelpLine();
    } else {
        StatusLine();
    }
}

}  // namespace

void ShowFile(std::string& FileName, int PauseAtEnd, int Mode) {
    DoorEntry([&] {
        Trim(FileName);
        // Opened once: a screen that cannot be opened is missing; what went
        // wrong with one that could (a directory by its name, a read error,
        // a file too large) is raised once the screen is cleared for it.
        std::optional<std::string> bytes;
        std::exception_ptr failure;
        if (!FileName.empty() && FileName.size() <= 79 && FileName.find('\0') == std::string::npos) {
            try {
                bytes = files::ReadIfReadable(FileName, PLACE_SHOW_FILE, files::SCREEN_FILE_LIMIT);
            } catch (const DoorFault&) {
                failure = std::current_exception();
            }
        } else if (FileExists(FileName) || files::IsDirectory(FileName)) {
            bytes = files::ReadAll(FileName, PLACE_SHOW_FILE, files::SCREEN_FILE_LIMIT);
        }
        // A directory by the screen's name is no missing screen: it is refused
        // with an error of its own.
        if (!bytes && !failure && !files::IsDirectory(FileName)) {
            NewLines(1);
            DisplayText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
            Pause(2);
            return;
        }
        // The screen, from its clear to the wait at its end (the next page,
        // the press-ENTER prompt, or the caller's next prompt), is one step.
        OutputStep screen;
        if (Mode == 1)
            ClearScreen(0);
        else
            DisplayText("", 15, 0, 0, 0, 1, 1, 0, 0, 0, 0);

        // Read once; the pre-scan and the display both work on the lines.
        // A screen ends at its DOS end-of-file mark (a SAUCE record after it
        // is not shown).
        if (failure) std::rethrow_exception(failure);
        if (!bytes) bytes = files::ReadAll(FileName, PLACE_SHOW_FILE, files::SCREEN_FILE_LIMIT);
        const std::vector<std::string> lines = files::SplitLines(*bytes);
        if (std::any_of(lines.begin(), lines.end(), MovesCursor))
            ShowWhole(lines);
        else
            ShowPaged(lines, Mode);
        RedrawBottomRows();

        if (PauseAtEnd == 1) PressEnter();
        screen.End();
    });
}

void ShowFile(const char* FileName, int PauseAtEnd, int Mode) {
    std::string name = FileName ? FileName : "";
    ShowFile(name, PauseAtEnd, Mode);
}

void PressEnterOrExit() {
    if (Door.CursorRow == 23)
        NewLines(1);
    else
        ClrEol(23, 1, 0);

    const bool ansi = Caller.AnsiActive == -1;
    const int16_t row = Door.CursorRow, column = Door.CursorColumn;
    if (ansi) {
        DisplayText(" Press (%}ENTER}) to Continue or (%}E}) to Exit ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
    } else {
        if (Door.CursorRow < 23) NewLines(1);
        DisplayText(std::string(20, ' ').append("Press (ENTER) to Continue or (E) to Exit").c_str(), 15,
                    0, 0, 0, 0, 0, 1, 0, 0, 0);
    }

    Door.NoInputNewline = 1;
    InputLine(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);

    if (ansi) {
        ClrEol(23, 1, 0);
        Door.CursorRow = row;
        Door.CursorColumn = column;
    }
}
