// PCBOARD.SYS, the node's binary drop file of one 128-byte record, and the
// kind-1 reader and writer built on it (PCBOARD.DAT and the user file beside).
#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/pcbbinary.h"
#include "dropfile/pcboard.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "zudezu/doorstate.h"
#include "zudezu/localscreen.h"

namespace pcb {
namespace {

// The file as read (record 1 is its first 128 bytes; anything after it is
// carried along untouched) and where it came from.
std::string kept;
std::string keptPath;

int16_t SwitchValue(const std::string& rec, size_t at) {
    return GetChars(rec, at, 2) == "-1" ? -1 : 0;
}

}  // namespace

std::string SiblingPath(const std::string& path, size_t cut, const std::string& name) {
    return path.substr(0, path.size() > cut ? path.size() - cut : 0) + name;
}

void LoadPcboardSys(const std::string& path, const std::string& bytes, int16_t kind) {
    using dropfile::Trim;
    const std::string& r = bytes;
    CallerRecord& c = Caller;

    c.ConnectRate = dropfile::Upper(Trim(GetChars(r, 18, 5)));
    c.LockedRate = Trim(GetChars(r, 13, 5));
    // PCBoard leaves the connect rate blank when there is no caller to serve:
    // nothing to show and nothing to write back.
    if (c.ConnectRate.empty()) EndDoorProgram();

    c.LocalDisplay = SwitchValue(r, 0);
    c.PrinterOn = SwitchValue(r, 2);
    c.PageBell = SwitchValue(r, 4);
    c.CallerAlarm = SwitchValue(r, 6);
    c.SysopNext = Trim(GetChars(r, 8, 1));
    c.ErrorCorrecting = GetChars(r, 9, 2) == "-1" ? 1 : 0;
    bool ansi = GetChars(r, 11, 1) == "Y";
    c.GraphicsMode = ansi ? "Y" : "N";
    c.AnsiGraphics = ansi ? -1 : 0;
    c.PcbSysByte12 = GetChars(r, 12, 1);
    c.UserRecordNumber = GetInt16(r, 23);
    c.FirstName = Trim(GetChars(r, 25, 15));
    c.LogonMinute = GetInt16(r, 52);
    c.LogonTime = GetChars(r, 56, 5);
    c.TimeAllowed = GetInt16(r, 61);
    c.DownloadBytesAllowed = GetInt16(r, 63) * 1024;
    c.CurrentConference = GetChars(r, 65, 1);
    c.MinutesLeft = GetInt16(r, 109);
    c.Node = GetByte(r, 111);
    c.ComPort = dropfile::Number16(GetChars(r, 125, 1), PLACE_PCBOARD_SYS);
    if (kind == 1) {
        c.Password = Trim(GetChars(r, 40, 12));
        c.MinutesUsed = GetInt16(r, 54);
        c.PcbSysBytes80 = GetChars(r, 80, 4);
        c.UserName = Trim(GetChars(r, 84, 25));
    }

    kept = bytes;
    keptPath = path;
}

std::string BuildPcboardSys(int16_t kind) {
    if (kept.size() < PCBOARD_SYS_LENGTH)
        RaiseFault(52, PLACE_PCBOARD_SYS, "no PCBOARD.SYS record was read");
    const CallerRecord& c = Caller;
    std::string r = kept;
    PutChars(r, 0, 2, SwitchText(c.LocalDisplay));
    PutChars(r, 2, 2, SwitchText(c.PrinterOn));
    PutChars(r, 4, 2, SwitchText(c.PageBell));
    PutChars(r, 6, 2, SwitchText(c.CallerAlarm));
    PutChars(r, 8, 1, c.SysopNext);
    PutChars(r, 11, 1, c.GraphicsMode);
    PutChars(r, 12, 1, c.PcbSysByte12);
    PutInt16(r, 54, c.MinutesUsed, PLACE_PCBOARD_SYS, "minutes used");
    PutInt16(r, 63, c.DownloadBytesAllowed / 1024, PLACE_PCBOARD_SYS, "kilobytes allowed");
    if (kind == 1) PutChars(r, 80, 4, dropfile::Trim(c.PcbSysBytes80));
    PutInt16(r, 109, Door.TimeLeft, PLACE_PCBOARD_SYS, "minutes left");
    return r;
}

void StorePcboardSys(const std::string& bytes) {
    files::WriteAtomic(keptPath, bytes, PLACE_PCBOARD_SYS);
    kept = bytes;
}

}  // namespace pcb

void ReadPcboardSys() {
    using namespace pcb;
    Caller.DropFileKind = 1;
    std::string bytes = ReadDropFile(Door.DropFilePath, dropfile::tag::PcboardSys, PLACE_PCBOARD_SYS);
    if (bytes.size() < PCBOARD_SYS_LENGTH)
        RaiseFault(err::InputPastEnd, PLACE_PCBOARD_SYS,
                   files::Shown(Door.DropFilePath) + " holds " + std::to_string(bytes.size()) +
                       " bytes, less than one 128-byte record");
    LoadPcboardSys(Door.DropFilePath, bytes, 1);
    ReadPcboardDat();
    LoadUserRecord(1);
}

void WritePcboardSys() {
    using namespace pcb;
    std::string user = BuildUserRecord();
    std::string sys = BuildPcboardSys(1);
    StoreUserRecord(user);
    StorePcboardSys(sys);
}
