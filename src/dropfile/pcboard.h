// What the PCBoard drop-file modules share: PCBOARD.SYS (pcboardsys.cpp),
// the PCBoard user file (pcbuserfile.cpp), USERS.SYS (pcbuserssys.cpp) and
// PCBOARD.DAT (pcboarddat.cpp). Each binary file's record is kept, as read,
// by the module that owns it until the door ends; the writers change only the
// fields the door interprets, so every other byte goes back unchanged.
//
// Writing is in two steps: Build* makes the complete new record (and raises
// DoorFault when a value does not fit its field) without touching any file;
// Store* writes it. The writers build every record first, then store them,
// so a refused value leaves all files as they were.
#pragma once
#include <cstdint>
#include <string>

namespace pcb {

// Error lines (places) of failures in each file.
constexpr int16_t PLACE_PCBOARD_SYS = 50;  // also the missing-file tag
constexpr int16_t PLACE_PCBOARD_DAT = 51;
constexpr int16_t PLACE_USER_FILE = 52;
constexpr int16_t PLACE_USERS_SYS = 53;

constexpr size_t PCBOARD_SYS_LENGTH = 128;
constexpr size_t USER_RECORD_LENGTH = 400;
constexpr size_t USERS_SYS_SHORT_LENGTH = 258;
constexpr size_t USERS_SYS_LONG_LENGTH = 285;
constexpr int16_t USERS_SYS_LONG_VERSION = 1500;

// `path` without its last `cut` characters, followed by `name`.
std::string SiblingPath(const std::string& path, size_t cut, const std::string& name);

// PCBOARD.SYS. Load keeps the file's bytes (at least one whole record) and
// fills the fields the kind reads; it ends the program silently when the
// connect rate is empty.
void LoadPcboardSys(const std::string& path, const std::string& bytes, int16_t kind);
std::string BuildPcboardSys(int16_t kind);
void StorePcboardSys(const std::string& bytes);

// The caller's record of the user file (Caller.UsersFilePath, record
// Caller.UserRecordNumber, first record 1).
void LoadUserRecord(int16_t kind);
std::string BuildUserRecord();
void StoreUserRecord(const std::string& record);

// Day number of a YYMMDD date (1 January 1900 is day 1; empty gives 0).
int32_t DayNumber(const std::string& yymmdd);

}  // namespace pcb
