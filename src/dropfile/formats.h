// The table of drop-file formats: start-up searches it by the end of the
// drop-file path, shutdown by DropFileKind. Each format registers one entry
// in its own file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DropFormat {
    int16_t kind;               // DropFileKind
    const char* name;           // e.g. "DOOR.SYS"
    // Does the upper-cased path name this format?
    bool (*matches)(const std::string& upperPath);
    void (*read)();             // fills Caller
    void (*write)();            // null when the format is not written back
};

const std::vector<DropFormat>& DropFormats();
const DropFormat* FindDropFormatByPath(const std::string& upperPath);
const DropFormat* FindDropFormatByKind(int16_t kind);
