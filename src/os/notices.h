// Plain one-line messages for the sysop, where a Linux host collects a native
// door's messages: its standard error. Never the caller's line.
#pragma once
#include <string>

class Notices {
public:
    virtual ~Notices() = default;
    virtual void Say(const std::string& line) = 0;
    // The sysop's terminal is the door's no longer: lines held back while the
    // screen was drawn on it go out now.
    virtual void Release() {}
};
