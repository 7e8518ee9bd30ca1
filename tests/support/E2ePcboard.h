// PCBoard's binary drop files as a PCBoard BBS leaves them for a door, built
// field by field for end-to-end runs: PCBOARD.SYS, USERS.SYS (258 or 285
// bytes), the user file of 400-byte records and PCBOARD.DAT. Bytes the door
// does not interpret hold a non-blank pattern, so a whole-file comparison
// catches a writer that touches them.
#pragma once
#include <cstdint>
#include <string>

namespace e2e {

// A binary record under construction.
struct Record {
    std::string bytes;
    Record(size_t size, int seed);
    Record& Chars(size_t at, size_t width, const std::string& text);  // blank-padded
    Record& I16(size_t at, int value);                                // little-endian
    Record& I32(size_t at, int32_t value);
    Record& Byte(size_t at, int value);
};

// What the BBS knows about the caller. The clock of the runs stands at
// 10:00 on 22 December 2026; the caller logged on at 09:45.
struct PcbCaller {
    int recordNumber = 2;  // in the user file, first record 1
    int minutesLeft = 60;
    int node = 1;
    char port = '1';
    std::string sysopFlag = " ";
};

Record PcboardSys(const PcbCaller& caller = {});
// The user file: three records, the caller's at caller.recordNumber.
std::string UserFile(const PcbCaller& caller = {});
// USERS.SYS: version 1500 and more gives the 285-byte form with the alias.
Record UsersSys(int version);
// 119 lines; line 29 names the user file.
std::string PcboardDat(const std::string& userFilePath);

// Little-endian 16-bit value as two bytes.
std::string Le16(int value);

}  // namespace e2e
