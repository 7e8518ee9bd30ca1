// ExitDoor: the orderly end. Says goodbye, hands the drop file back to the
// BBS through the writer that matches the reader, closes the line and ends
// the program with exit code 0.
#include <algorithm>
#include <string>

#include "display/display.h"
#include "display/outputstep.h"
#include "display/statusline.h"
#include "display/utilities.h"
#include "dropfile/callerrecord.h"
#include "dropfile/formats.h"
#include "dropfile/textrules.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/commandline.h"
#include "zudezu/localscreen.h"
#include "zudezu/notices.h"
#include "zudezu/zudezu.h"

namespace {

// Blanks that centre a text of visible length L on a screen that cannot be
// positioned: (80 - L) / 2, L taken at most 78.
std::string CentringBlanks(size_t visibleLength) {
    size_t length = std::min<size_t>(visibleLength, 78);
    return std::string((80 - length) / 2, ' ');
}

void SayGoodbye() {
    const bool ansi = Caller.AnsiActive == -1;
    const std::string bbs = dropfile::Trim(Door.BbsName);
    std::string farewell = "Thank you for using ^" + Door.ProgramTitle + "^";
    std::string reload = "Please wait while |" + bbs + "| reloads.";
    if (!ansi) {
        farewell = CentringBlanks(("Thank YOU FOR USING " + Door.ProgramTitle).size()) + farewell;
        reload = CentringBlanks(("PLEASE WAIT WHILE " + bbs + " RELOADS.").size()) + reload;
    }
    const int centre = ansi ? 1 : 0;
    OutputStep step;
    NewLines(1);
    DisplayText(farewell, 14, 0, 0, 0, 0, 0, 1, centre, 0, 1);
    NewLines(1);
    DisplayText(reload, 11, 0, 0, 0, 0, 0, 0, centre, 0, 1);
    DisplayText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    step.End();
}

void WriteDropFileBack() {
    const DropFormat* format = FindDropFormatByKind(Caller.DropFileKind);
    if (format) {
        if (format->write) format->write();
        return;
    }
    LogOutsideErrorLog(err::PathFileAccess, 0, "Error writing System File!!: no writer for the drop file " + files::Shown(Door.DropFilePath),
                       true);
    localscreen::Clear();
    localscreen::ErrorBanner();
    localscreen::PrintAt(20, 20, "Error writing System File!!", 0x0F);
    FlushConsole();
    Pause(4);
}

}  // namespace

void ExitDoor(const std::string& ExitCode) {
    DoorEntry([&] {
        // Ended inside a wait that slept through minute turns: the drop
        // file gets the minutes those turns would have counted.
        CatchUpStatus();
        if (commandline::IsLocal(Door.CommandLine)) {
            localscreen::PrintLine("");
            localscreen::PrintLine("Returning you to DOS");
            return;
        }
        if (dropfile::Upper(ExitCode) == "Y") SayGoodbye();
        WriteDropFileBack();
    });
    EndDoorProgram();
}
