// Notices on standard error, as the door's start decided: written at once
// (a log file or pipe), held until the sysop's terminal is given back (the
// error stream is that terminal, which the screen occupies), or dropped
// (the error stream is the caller's connection).
#pragma once
#include <string>
#include <vector>

#include "os/notices.h"

class StderrNotices : public Notices {
public:
    // HoldUntilKnown: standard error may be the caller's line (it is the
    // same pipe or socket as the standard streams), which only the drop file
    // tells: held until Settle, dropped if that never comes.
    enum class Mode { Immediate, HoldUntilRelease, HoldUntilKnown, Off };
    explicit StderrNotices(Mode mode) : mode_(mode) {}
    ~StderrNotices() override { Release(); }

    void Say(const std::string& line) override;
    void Release() override;
    // The caller's line is known: whether standard error is part of it.
    void Settle(bool callersLine);

private:
    void Write(const std::string& line);
    Mode mode_;
    std::vector<std::string> held_;
};
