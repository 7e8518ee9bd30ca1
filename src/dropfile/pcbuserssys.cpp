// USERS.SYS, the binary user record PCBoard 15 and later hands a door (258
// bytes, or 285 with the alias from version 1500 on), and the kind-2 reader
// and writer: PCBOARD.SYS from the same directory, PCBOARD.DAT, the user file
// and USERS.SYS.
#include <algorithm>
#include <optional>

#include "dropfile/callerrecord.h"
#include "dropfile/getsys.h"
#include "dropfile/pcbbinary.h"
#include "dropfile/pcboard.h"
#include "dropfile/putsys.h"
#include "dropfile/textrules.h"
#include "display/utilities.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/localscreen.h"

namespace pcb {
namespace {

// The file as read (the record is its first `recordLength` bytes).
std::string kept;
std::string keptPath;
size_t recordLength = 0;

constexpr int32_t MONTH_START[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::string PcboardSysBeside(const std::string& usersSys) {
    return SiblingPath(usersSys, 9, "PCBOARD.SYS");
}

void LoadUsersSys(const std::string& path) {
    std::string r = files::ReadAll(path, PLACE_USERS_SYS);
    if (r.size() < USERS_SYS_SHORT_LENGTH)
        RaiseFault(err::InputPastEnd, PLACE_USERS_SYS,
                   path + " holds " + std::to_string(r.size()) + " bytes, less than one record");
    CallerRecord& c = Caller;
    c.UsersSysVersion = GetInt16(r, 0);
    size_t length = c.UsersSysVersion >= USERS_SYS_LONG_VERSION ? USERS_SYS_LONG_LENGTH
                                                                : USERS_SYS_SHORT_LENGTH;
    if (r.size() < length)
        RaiseFault(err::InputPastEnd, PLACE_USERS_SYS,
                   path + " holds " + std::to_string(r.size()) + " bytes, less than the " +
                       std::to_string(length) + "-byte record of version " +
                       std::to_string(c.UsersSysVersion));

    c.UserName = Cleaned(GetChars(r, 40, 26));
    c.City = Cleaned(GetChars(r, 66, 25));
    c.Password = Cleaned(GetChars(r, 91, 13));
    c.DataPhone = dropfile::Trim(GetChars(r, 104, 14));
    c.HomePhone = dropfile::Trim(GetChars(r, 118, 14));
    c.ExpertMode = GetByte(r, 140) == 1 ? "Y" : "N";
    c.DefaultProtocol = GetChars(r, 141, 1);
    c.SecurityLevel = GetInt16(r, 145);
    c.TimesOn = GetInt16(r, 147);
    c.ScreenLength = GetByte(r, 149);
    c.Uploads = GetInt16(r, 150);
    c.Downloads = GetInt16(r, 152);
    c.DailyDownloadBytes = GetInt32(r, 154);
    c.Comment = Cleaned(GetChars(r, 158, 31));
    c.ElapsedTimeOn = GetInt16(r, 220);
    c.LastConference = GetInt16(r, 226);
    c.TotalDownloadBytes = GetInt32(r, 228);
    c.TotalUploadBytes = GetInt32(r, 232);
    c.UsersSysByte236 = GetByte(r, 236);
    c.MessagesRead = GetInt32(r, 250);
    c.MessagesLeft = GetInt32(r, 254);
    if (length == USERS_SYS_LONG_LENGTH)
        c.Alias = GetChars(r, 258, 1) == "0" ? std::string() : Cleaned(GetChars(r, 259, 26));

    kept = r;
    keptPath = path;
    recordLength = length;
}

std::string BuildUsersSys() {
    if (recordLength == 0) RaiseFault(52, PLACE_USERS_SYS, "no USERS.SYS record was read");
    const CallerRecord& c = Caller;
    std::string r = kept;
    PutByte(r, 39, 1, PLACE_USERS_SYS, "updated marker");
    PutChars(r, 134, 6, dropfile::Left(Sys().clock->TimeText(), 5) + " ");
    PutChars(r, 141, 1, c.DefaultProtocol);
    PutInt16(r, 145, c.SecurityLevel, PLACE_USERS_SYS, "security level");
    PutByte(r, 149, c.ScreenLength, PLACE_USERS_SYS, "page length");
    PutInt16(r, 150, c.Uploads, PLACE_USERS_SYS, "uploads");
    PutInt16(r, 152, c.Downloads, PLACE_USERS_SYS, "downloads");
    PutInt32(r, 154, c.DailyDownloadBytes);
    PutInt16(r, 220, Door.TimeAdjust + c.ElapsedTimeOn, PLACE_USERS_SYS, "elapsed minutes");
    // PCBoard reads the day number as an unsigned word: dates from mid-1989
    // on lie above 32767.
    PutLow16(r, 222, DayNumber(c.ExpirationDate));
    PutInt16(r, 226, c.LastConference, PLACE_USERS_SYS, "last conference");
    PutInt32(r, 228, c.TotalDownloadBytes);
    PutInt32(r, 232, c.TotalUploadBytes);
    PutByte(r, 236, c.UsersSysByte236, PLACE_USERS_SYS, "flag byte 236");
    PutInt32(r, 250, c.MessagesRead);
    PutInt32(r, 254, c.MessagesLeft);
    if (recordLength == USERS_SYS_LONG_LENGTH) PutChars(r, 259, 26, c.Alias);
    return r;
}

void StoreUsersSys(const std::string& bytes) {
    files::WriteAtomic(keptPath, bytes, PLACE_USERS_SYS);
    kept = bytes;
}

}  // namespace

int32_t DayNumber(const std::string& yymmdd) {
    auto part = [&](size_t at) {
        return static_cast<int32_t>(
            dropfile::LeadingNumber(yymmdd.substr(std::min(at, yymmdd.size()), 2)));
    };
    int32_t year = 1900 + part(0), month = part(2), day = part(4);
    int32_t start = month >= 1 && month <= 12 ? MONTH_START[month - 1] : 0;
    return (year - 1900) * 36525 / 100 + day + start;
}

}  // namespace pcb

void ReadUsersSys() {
    using namespace pcb;
    Caller.DropFileKind = 2;
    const std::string sysPath = PcboardSysBeside(Door.DropFilePath);
    std::optional<std::string> sys = files::ReadIfExists(sysPath, PLACE_PCBOARD_SYS);
    if (!sys || sys->size() < PCBOARD_SYS_LENGTH) {
        localscreen::PrintLine("Error reading PCBOARD.SYS");
        Pause(4);
        EndDoorProgram();
    }
    LoadPcboardSys(sysPath, *sys, 2);
    ReadPcboardDat();
    LoadUserRecord(2);
    LoadUsersSys(Door.DropFilePath);
}

void WriteUsersSys() {
    using namespace pcb;
    std::string user = BuildUserRecord();
    std::string sys = BuildPcboardSys(2);
    std::string users = BuildUsersSys();
    StoreUserRecord(user);
    StorePcboardSys(sys);
    StoreUsersSys(users);
}
