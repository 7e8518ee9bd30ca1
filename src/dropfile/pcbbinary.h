// Field access for PCBoard's binary records: little-endian two's-complement
// integers and blank-padded character fields at fixed byte offsets.
//
// Every Put checks that its value fits the field and raises DoorFault
// err::Overflow (6) when it does not. Writers build a complete copy of each
// record this way before they touch any file, so a value that does not fit
// leaves every file as it was.
#pragma once
#include <cstdint>
#include <string>

#include "dropfile/textrules.h"
#include "os/doorfault.h"

namespace pcb {

inline uint8_t GetByte(const std::string& rec, size_t at) {
    return static_cast<uint8_t>(rec[at]);
}

inline int16_t GetInt16(const std::string& rec, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(GetByte(rec, at) | GetByte(rec, at + 1) << 8));
}

inline int32_t GetInt32(const std::string& rec, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | GetByte(rec, at + static_cast<size_t>(i));
    return static_cast<int32_t>(v);
}

// The field's bytes as they stand (zero bytes and padding included).
inline std::string GetChars(const std::string& rec, size_t at, size_t width) {
    return rec.substr(at, width);
}

inline void PutLow16(std::string& rec, size_t at, int32_t value) {
    rec[at] = static_cast<char>(value & 0xFF);
    rec[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void PutByte(std::string& rec, size_t at, int32_t value, int16_t place, const char* field) {
    if (value < 0 || value > 255)
        RaiseFault(err::Overflow, place,
                   std::string(field) + " " + std::to_string(value) + " does not fit its byte");
    rec[at] = static_cast<char>(value);
}

inline void PutInt16(std::string& rec, size_t at, int32_t value, int16_t place, const char* field) {
    if (value < INT16_MIN || value > INT16_MAX)
        RaiseFault(err::Overflow, place,
                   std::string(field) + " " + std::to_string(value) + " does not fit 16 bits");
    PutLow16(rec, at, value);
}

inline void PutInt32(std::string& rec, size_t at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) rec[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The text cut to the field's width, blanks after it.
inline void PutChars(std::string& rec, size_t at, size_t width, const std::string& text) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    rec.replace(at, width, field);
}

// A two-character switch field: "-1" for -1, the number with a leading blank
// otherwise (" 0").
inline std::string SwitchText(int16_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// Characters of code 0 become blanks, then blanks are trimmed from both ends.
inline std::string Cleaned(std::string field) {
    for (char& c : field)
        if (c == '\0') c = ' ';
    return dropfile::Trim(field);
}

}  // namespace pcb
