// The operating system services on POSIX.
#pragma once
#include "os/system.h"

class PosixSystem : public System {
public:
    // The sysop's terminal, where the shell runs; -1 when the door has none
    // (headless), and then there is no shell.
    explicit PosixSystem(int terminalIn = -1, int terminalOut = -1)
        : terminalIn_(terminalIn), terminalOut_(terminalOut) {}

    // The DOS level the door was written for; every check for 3 or later
    // passes.
    void Version(int& major, int& minor) override {
        major = 6;
        minor = 22;
    }
    std::string Getenv(const std::string& name) override;
    // $SHELL (else /bin/sh) with the sysop terminal as its standard input,
    // output and error. The door core suspends the console mirror around it.
    void RunShell() override;
    void SystemLog(const std::string& line) override;
    std::string UserName() override;
    std::string WorkingDirectory() override;

    // The sysop's terminal once it is known.
    void UseTerminal(int in, int out) {
        terminalIn_ = in;
        terminalOut_ = out;
    }

    // Exit status of the last shell, or -1 when none could run.
    int LastShellStatus() const { return lastStatus_; }

private:
    int terminalIn_;
    int terminalOut_;
    int lastStatus_ = -1;
};
