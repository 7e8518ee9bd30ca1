// Notices on standard error, as the door's start decided: written at once
// (a log file or pipe), held until the sysop's terminal is given back (the
// error stream is that terminal, which the screen occupies), or dropped
// (the error stream is the caller's connection).
#pragma once
#include <string>
#include <vector>

#include "platform/Notices.h"

class StderrNotices : public Notices {
public:
    enum class Mode { Immediate, HoldUntilRelease, Off };
    explicit StderrNotices(Mode mode) : mode_(mode) {}
    ~StderrNotices() override { Release(); }

    void Say(const std::string& line) override;
    void Release() override;

private:
    void Write(const std::string& line);
    Mode mode_;
    std::vector<std::string> held_;
};
