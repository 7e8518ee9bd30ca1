// A run-time failure: the error number (the BASIC-style numbers that the
// error log and the banner use) and the place where it arose.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace err {
constexpr int16_t IllegalFunctionCall = 5;
constexpr int16_t SubscriptOutOfRange = 9;
constexpr int16_t Overflow = 6;
constexpr int16_t OutOfMemory = 7;
constexpr int16_t FileNotFound = 53;
constexpr int16_t DeviceIoError = 57;
constexpr int16_t DiskFull = 61;
constexpr int16_t InputPastEnd = 62;
constexpr int16_t BadRecordNumber = 63;
constexpr int16_t BadFileName = 64;
constexpr int16_t DeviceUnavailable = 68;
constexpr int16_t PermissionDenied = 70;
constexpr int16_t PathFileAccess = 75;
constexpr int16_t PathNotFound = 76;
// The caller's line the host names is not there (not a socket it handed over).
constexpr int16_t NoCallerLine = 80;
// A drop file holds a field the door cannot use.
constexpr int16_t BadDropFile = 81;
}  // namespace err

class DoorFault : public std::runtime_error {
public:
    DoorFault(int16_t number, int16_t place, const std::string& what)
        : std::runtime_error(what), number_(number), place_(place) {}
    int16_t Number() const { return number_; }
    int16_t Place() const { return place_; }

private:
    int16_t number_;
    int16_t place_;
};

// ENOENT 53, EACCES/EPERM/EROFS 70, ENOSPC/EDQUOT/EFBIG 61, ENOTDIR 76,
// EISDIR/ENXIO 75, others 57.
int16_t ErrorNumberForErrno(int e);

[[noreturn]] void RaiseFault(int16_t number, int16_t place, const std::string& what);
// Raises the mapped number for errno `e`, naming the operation and path.
[[noreturn]] void RaiseErrno(int e, int16_t place, const std::string& what);
