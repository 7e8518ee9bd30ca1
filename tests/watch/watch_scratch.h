// A scratch directory for the watcher's tests, removed with everything in
// it; short, since socket paths hold at most 107 bytes.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace watchtest {

struct Scratch {
    Scratch() {
        char name[] = "/tmp/brimwatch-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string dir;
};

}  // namespace watchtest
