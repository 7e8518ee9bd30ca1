// Fixtures for the PCBoard drop-file tests: a fresh directory per test and
// binary records built field by field from the layout tables. Every byte a
// table leaves uninterpreted holds a non-blank pattern, so a writer that
// touches it is caught by comparing whole files.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/FakePlatform.h"

// A record under construction.
struct Rec {
    std::string b;
    Rec(size_t size, int seed) : b(size, '\0') {
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 37 + seed * 11 + 0x81) & 0xFF);
    }
    Rec& Chars(size_t at, size_t width, const std::string& text) {
        std::string f = text.substr(0, width);
        f.resize(width, ' ');
        b.replace(at, width, f);
        return *this;
    }
    Rec& Raw(size_t at, const std::string& bytes) {
        b.replace(at, bytes.size(), bytes);
        return *this;
    }
    Rec& I16(size_t at, int32_t v) {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Rec& I32(size_t at, int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    Rec& Byte(size_t at, int v) {
        b[at] = static_cast<char>(v);
        return *this;
    }
};

class PcboardTest : public DoorTest {
protected:
    PcboardTest() {
        char templ[] = "/tmp/pcboard-test-XXXXXX";
        dir = ::mkdtemp(templ);
    }
    ~PcboardTest() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A PCBOARD.DAT of 119 lines whose line 29 names the user file (padded
    // with blanks the reader must trim).
    void PutPcboardDat(const std::string& name, const std::string& usersPath, int lines = 119) const {
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += (i == 29 ? "  " + usersPath + "  " : "line " + std::to_string(i)) + "\r\n";
        Put(name, text);
    }

    std::string dir;
};

// Expected record after a write: `b` with a field of `bytes` at `at`.
inline std::string With(std::string b, size_t at, const std::string& bytes) {
    return b.replace(at, bytes.size(), bytes);
}

// Two little-endian bytes.
inline std::string Le16(int32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}
