// InitDoor: from the command line to a caller the game can talk to. Every
// fatal start-up problem ends the program here; when InitDoor returns, the
// caller record is filled, LocalMode is final, the status line is drawn and,
// for a remote caller, the line is open with carrier loss watched.
#include <string>
#include <vector>

#include "display/display.h"
#include "display/statusline.h"
#include "display/timecheck.h"
#include "display/utilities.h"
#include "dropfile/callerrecord.h"
#include "dropfile/formats.h"
#include "dropfile/textrules.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/callerline.h"
#include "zudezu/commandline.h"
#include "zudezu/hostsettings.h"
#include "zudezu/notices.h"
#include "zudezu/sessionlog.h"
#include "zudezu/localscreen.h"
#include "zudezu/zudezu.h"

namespace {

// The configuration file is reported as line 0, like every other failure of
// start-up itself; the readers carry their own tags.
constexpr int16_t ConfigPlace = 0;
constexpr int16_t FossilSignature = 0x1954;
constexpr size_t GtUserPortLine = 4;  // lines 5 and 6, counted from 0
constexpr size_t GtUserNodeLine = 5;

void CheckOperatingSystem() {
    int major = 0, minor = 0;
    Sys().system->Version(major, minor);
    if (major == 0) major = 1;
    if (major >= 3) return;
    localscreen::Clear();
    localscreen::PrintLine("");
    localscreen::PrintLine("This program requires the use of DOS 3.x and above!!");
    FlushConsole();
    Pause(3);
    ExitDoor("N");
}

// The interrupt line is the number after the mark of its switch word ("/5",
// "*5"), or the environment's IRQ with "/%IRQ%".
void ReadSwitches(const std::string& line) {
    const commandline::IrqSwitch irq = commandline::FindIrq(line);
    if (irq.given) {
        const std::string value = irq.usesEnvironment ? Sys().system->Getenv("IRQ") : irq.digits;
        Door.ComIrq = dropfile::Number16(value, ConfigPlace);
    }
    if (commandline::IsFossil(line)) Door.UseFossil = 1;
}

// The sysop at the keyboard: no drop file, no configuration, no line.
void FillLocalCaller() {
    Caller.UserName = "SysOp";
    Caller.FirstName = "SysOp";
    Caller.MinutesLeft = 999;
    Caller.TimesOn = 1;
    Door.BbsName = "Local";
    Caller.ComPort = 1;
    Caller.Node = 1;
    Caller.LocalMode = 1;
    Caller.LocalDisplay = -1;
    Caller.AnsiActive = -1;
    Caller.AnsiGraphics = -1;
    dropfile::LogonFromClock(Caller);
    const std::string date = Sys().clock->DateText();  // MM-DD-YYYY
    Caller.LastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
    Caller.ConnectRate = "LOCAL";
    Caller.LockedRate = "LOCAL";
}

// The sysop's console, decided once against the caller's line as far as it
// is known: start-up's own end screens come before the drop file names it.
void SettleSysopConsole(const LineChoice* line) {
    if (!Sys().chooseConsole) return;
    const auto choose = std::move(Sys().chooseConsole);
    Sys().chooseConsole = nullptr;
    choose(line);
}

[[noreturn]] void NoConfigurationFile() {
    SettleSysopConsole(nullptr);
    LogEndWithoutError(err::FileNotFound, ConfigPlace,
             "no configuration file given: start the door as \"brimval brimval.cfg\", "
             "or \"brimval LOCAL\" to play at this terminal");
    localscreen::Clear();
    localscreen::ErrorBanner();
    localscreen::PrintAt(20, 20, "No Configuration file has been specified!", 0x0F);
    FlushConsole();
    Pause(3);
    EndDoorProgram();
}

[[noreturn]] void UnknownDropFile() {
    SettleSysopConsole(nullptr);
    LogEndWithoutError(err::BadFileName, ConfigPlace, "configuration error: drop file " + files::Shown(Door.DropFilePath) +
                " is none of USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, "
                "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS, DOOR32.SYS or BBSDEV.DRP");
    localscreen::PrintLine("");
    localscreen::PrintLine(
        "Configuration error!  You must specify the path to one of the following:");
    localscreen::PrintLine("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    localscreen::PrintLine("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS");
    FlushConsole();
    Pause(3);
    EndDoorProgram();
}

// A port or node line of the configuration file for GTUSER.BBS, which names
// neither; below 1 becomes 1.
void GtUserNumber(const std::vector<std::string>& lines, size_t index, int16_t& field) {
    if (index >= lines.size()) return;
    int16_t value = dropfile::Number16(dropfile::Trim(lines[index]), ConfigPlace);
    field = value < 1 ? 1 : value;
}

// The configuration file's name as it was typed, for messages.
std::string configWritten;

void ReadConfiguration(const commandline::Arguments& host) {
    const std::string path = dropfile::Trim(Door.CommandTail);
    if (path.empty()) NoConfigurationFile();
    Door.ConfigPath = path;
    Door.ConfigLines = files::ReadLines(path, ConfigPlace);
    const std::vector<std::string>& lines = Door.ConfigLines;
    if (lines.size() < 4) {
        RaiseFault(err::InputPastEnd, ConfigPlace, "configuration file " + files::Shown(path) +
                                                       " has fewer than four lines");
    }

    System& os = *Sys().system;
    const hostsettings::DropFileLine drop = hostsettings::ExpandDropFileLine(lines[0], os);
    Door.DropFilePath = drop.upper;
    files::WrittenAs(drop.upper, drop.written);
    files::GivenBy(drop.upper, configWritten + " line 1");
    // A drop file named by the host wins over line 1, as the host spelled
    // it: its node directory may hold blanks and lower case.
    if (const hostsettings::HostDropFile named = hostsettings::NamedByHost(host, os);
        !named.path.empty()) {
        Door.DropFilePath = named.path;
        files::GivenBy(named.path, named.setting);
    }
    Door.BbsName = dropfile::Trim(lines[1]);
    Caller.SysopFirstName = dropfile::Trim(lines[2]);
    Caller.SysopLastName = dropfile::Trim(lines[3]);
    Caller.SysopName = Caller.SysopFirstName + " " + Caller.SysopLastName;

    const DropFormat* format = FindDropFormatByPath(dropfile::Upper(Door.DropFilePath));
    if (!format) UnknownDropFile();
    if (format->kind == 9) {
        GtUserNumber(lines, GtUserPortLine, Caller.ComPort);
        GtUserNumber(lines, GtUserNodeLine, Caller.Node);
    }
    format->read();
    if (host.nodeGiven) Caller.Node = static_cast<int16_t>(std::stol(host.node));
}

// A session that is local by its drop file needs someone at the sysop's
// terminal; the caller's connection is never taken for it.
void RequireSysopTerminal() {
    if (!Sys().headless) return;
    RaiseFault(err::DeviceUnavailable, ConfigPlace,
               "a local session needs the sysop's terminal: start the door with LOCAL at a "
               "terminal, or with /FD for a caller on standard input and output");
}

void OpenLine() {
    SerialLine& line = *Sys().serial;
    if (Door.UseFossil == 1) {
        // The standard streams are the line whatever port the drop file
        // names, COM0: included.
        const int16_t port = Caller.ComPort > 0 ? Caller.ComPort : 1;
        line.ComOpen(port, Door.FossilStatus, 0, 0, 0, 3, 1);
        if (Door.FossilStatus != FossilSignature) FossilMissing();
    } else {
        line.ComOpen(Caller.ComPort, Door.ComIrq, 0, 0, 0, 3, 0);
    }
    line.EnableCarrierSignal(true);
}

// The host knows the caller's screen: one that is too small for the game's
// is told so once, and the game goes on.
void WarnSmallScreen() {
    if (Caller.ScreenColumns <= 0 || Caller.ScreenRows <= 0) return;
    if (Caller.ScreenColumns >= 80 && Caller.ScreenRows >= 24) return;
    std::string text = "This game needs a screen of 80 x 24; yours is " +
                       std::to_string(Caller.ScreenColumns) + " x " +
                       std::to_string(Caller.ScreenRows) + ".";
    DisplayText(text, 14, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    Pause(2);
}

}  // namespace

void InitDoor(const std::string& CommandLine) { InitDoor(commandline::FromLine(CommandLine)); }

void InitDoor(const commandline::Arguments& Arguments) {
    const std::string& CommandLine = Arguments.line;
    DoorEntry([&] {
        hostsettings::CheckHostOptions(Arguments);
        CheckOperatingSystem();

        Door.TimeAdjust = 0;
        Door.CrLf = "\r\n";
        Door.EscChar = "\x1b";
        Door.SpaceChar = " ";
        const std::string clock = Sys().clock->TimeText();  // HH:MM:SS
        Door.DoorStartMinute = static_cast<int16_t>(std::stoi(clock.substr(0, 2)) * 60 +
                                                    std::stoi(clock.substr(3, 2)));
        Door.LastKeyTime = SecondsOfDay();
        Door.CursorRow = 1;
        Door.CursorColumn = 1;

        const std::string typed = dropfile::TrimLeft(CommandLine);
        const std::string line = dropfile::Upper(typed);
        Door.CommandLine = line;
        Door.CommandTail = line;
        ReadSwitches(line);
        size_t blank = line.find(' ');
        if (blank != std::string::npos) Door.CommandTail = line.substr(0, blank + 1);
        configWritten = dropfile::Trim(typed.substr(0, Door.CommandTail.size()));
        files::WrittenAs(dropfile::Trim(Door.CommandTail), configWritten);
        files::GivenBy(dropfile::Trim(Door.CommandTail), "the door's command line");

        const bool localWord = commandline::IsLocal(line);
        if (localWord) {
            FillLocalCaller();
        } else {
            ReadConfiguration(Arguments);
        }

        if (Caller.FirstName.empty()) {
            size_t space = Caller.UserName.find(' ');
            if (space != std::string::npos) Caller.FirstName = Caller.UserName.substr(0, space);
        }
        Caller.LocalMode = Caller.ConnectRate == "LOCAL" ? 1 : 0;
        // With "/FD" the caller is on the standard streams, whatever the
        // drop file says.
        if (!localWord && Door.UseFossil == 1) Caller.LocalMode = 0;
        if (!localWord) {
            // Only now is it known what the caller's line is.
            const LineChoice line = PickCallerLine();
            SettleSysopConsole(&line);
        }
        if (Caller.LocalMode == 1) RequireSysopTerminal();
        // A watcher may attach at any time: its screen is always kept.
        if (!localWord && Sys().watch) Door.KeepScreenModel = 1;

        StatusLine();
        Door.CursorRow = static_cast<int16_t>(Sys().console->CursorRow());
        Door.CursorColumn = static_cast<int16_t>(Sys().console->CursorColumn());

        if (Caller.LocalMode != 1) OpenLine();
        WarnSmallScreen();
    });
}
