// Test helpers for the sysop console: a key source that lets a test look at
// the door in the middle of an input, and a mirror that counts hand-overs.
#pragma once
#include <functional>

#include "console/consolemirror.h"
#include "console/keysource.h"
#include "support/FakePlatform.h"

// Passes the scripted keys through; the marker key is not handed on but runs
// the test's look instead, at the moment the door reads it.
class LookingKeys : public KeySource {
public:
    static constexpr int Marker = 0x7F00;  // no sysop key has this code
    explicit LookingKeys(FakeKeys& keys) : keys_(keys) {}
    std::function<void()> look;
    int ReadKey() override {
        int key = keys_.ReadKey();
        if (key != Marker) return key;
        if (look) look();
        return 0;
    }
    int WaitHandle() const override { return -1; }

private:
    FakeKeys& keys_;
};

class CountingMirror : public ConsoleMirror {
public:
    int draws = 0, suspends = 0, resumes = 0;
    bool suspended = false;
    void Draw(const ConsoleModel&) override { ++draws; }
    void Suspend() override {
        ++suspends;
        suspended = true;
    }
    void Resume() override {
        ++resumes;
        suspended = false;
    }
};
