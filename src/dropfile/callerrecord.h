// Everything a drop-file reader learns about the caller and the session;
// the matching writer copies it back when the door ends.
#pragma once
#include <cstdint>
#include <string>

struct CallerRecord {
    // Caller identity. The names are in the door's character set, CP437
    // (dropfile::NameLine); the ...AsWritten fields hold each name's line as
    // the BBS wrote it, which the writers hand back.
    std::string UserName, FirstName, LastName, Alias, City;
    std::string UserNameAsWritten, FirstNameAsWritten, LastNameAsWritten, AliasAsWritten;
    std::string HomePhone, DataPhone, Password, BirthDate;
    int16_t UserRecordNumber = 0;
    int32_t SecurityLevel = 0;
    int16_t TimesOn = 0;
    std::string ExpertMode, DefaultProtocol;
    int16_t ScreenLength = 0;
    std::string GraphicsMode;
    int16_t AnsiGraphics = 0;  // -1 / 0
    int16_t AnsiActive = 0;    // -1 / 0
    // The caller's character set where the drop file names one: 0 it says
    // nothing, 1 CP437, 2 UTF-8. Set by a reader whose format carries it.
    int16_t DropFileCharset = 0;
    std::string Comment, ExpirationDate, LastCallDate, LastCallTime, LastScanDate;
    std::string ConferencesJoined, CurrentConference;
    int16_t LastConference = 0;
    int16_t DefaultColour = 0;
    int16_t UsersSysByte236 = 0;

    // Connection and node.
    int16_t LocalMode = 0;  // 1 / 0
    int16_t ComPort = 0;
    std::string ComPortText, ConnectRate, LockedRate, DoorSysRate, DorinfoRateLine;
    int16_t DataBits = 0;
    int16_t ErrorCorrecting = 0;
    int16_t Node = 0;
    int16_t DropFileKind = 0;
    // The caller's line as a drop file hands it over (DropLine below);
    // start-up picks the line from it.
    int16_t DropLine = 0;
    int32_t DropLineHandle = -1;   // a descriptor number
    std::string DropLineDevice;    // a serial device's path
    // The caller's screen where the drop file gives it; 0 unknown.
    int16_t ScreenColumns = 0;
    int16_t ScreenRows = 0;

    // Session time.
    int16_t MinutesLeft = 0;
    std::string LogonTime;
    int16_t LogonMinute = 0;
    int16_t MinutesUsed = 0;
    std::string SecondsLeftText;
    int16_t TimeCredits = 0;
    int16_t TimeAllowed = 0;
    int16_t ElapsedTimeOn = 0;
    std::string EventTime;

    // Sysop toggles and local display.
    int16_t LocalDisplay = 0;  // -1 / 0
    int16_t PrinterOn = 0;
    int16_t PageBell = 0;
    int16_t CallerAlarm = 0;
    std::string SysopNext;

    // Account statistics.
    int32_t Uploads = 0, Downloads = 0, DailyDownloadK = 0, MaxDailyK = 0;
    int32_t FilesToday = 0, MaxDailyFiles = 0, TotalUploadK = 0, TotalDownloadK = 0;
    int32_t DownloadBytesAllowed = 0, DailyDownloadBytes = 0, TotalDownloadBytes = 0;
    int32_t TotalUploadBytes = 0, MessagesRead = 0, MessagesLeft = 0;
    int16_t DoorsOpened = 0;

    // BBS and system.
    std::string SysopFirstName, SysopLastName, SysopName, DropSysopName;
    std::string SysopNameAsWritten;  // TRIBBS.SYS line 18, for its writer
    std::string DorinfoSysopFirst, DorinfoSysopLast, DropBbsName;
    std::string MainDirectory, GenDirectory, NetworkText, AnsiNgText, OptionalLastLine;
    std::string UsersFilePath, PcbSysByte12, PcbSysBytes80;
    int16_t UsersSysVersion = 0;

    // Lines a format carries through unchanged.
    std::string LogonTimeText, LastCallText, ConnectionText, ErrorCorrectionText;
    std::string CallInfoLine10;
    int32_t CallInfoLine16 = 0;
    std::string CallInfoLine24, CallInfoLine27, CallInfoLine32, CallInfoLine34, CallInfoLine36;
    std::string TribbsLine15;
    std::string UserInfoLine9;
    int16_t UserInfoLine11 = 0;
    std::string UserInfoLine12;
    int16_t UserInfoLine13 = 0;
    int32_t UserInfoLine17 = 0, UserInfoLine18 = 0;
    std::string UserInfoLine16;
    int32_t SfDoorsLine8 = 0;
    std::string SfDoorsLine9, AnsiText;
    int32_t LogonSeconds = 0;
    int32_t SfDoorsLine16 = 0;
    std::string SfDoorsLine17, SfDoorsLine18, SfDoorsLine19, SfDoorsLine20;
    std::string SfDoorsLine22, SfDoorsLine23;
    int32_t SfDoorsLine25 = 0;
};

// How a drop file hands the caller's line over.
namespace dropline {
constexpr int16_t ByPort = 0;         // the older formats: the COM port rule
constexpr int16_t Door32Local = 1;    // DOOR32.SYS comm type 0
constexpr int16_t Door32Serial = 2;   // DOOR32.SYS comm type 1, a serial handle
constexpr int16_t Door32Telnet = 3;   // DOOR32.SYS comm type 2, a socket handle
constexpr int16_t Stdio = 4;          // BBSDEV.DRP stdio
constexpr int16_t Socket = 5;         // BBSDEV.DRP socket
constexpr int16_t SerialDevice = 6;   // BBSDEV.DRP serial, DropLineDevice
}  // namespace dropline

// The program-wide instance.
extern CallerRecord Caller;
