#include "os/posixsystem.h"

#include <cstdlib>

#include "os/interactiveshell.h"

std::string PosixSystem::Getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

void PosixSystem::RunShell() {
    lastStatus_ = -1;
    if (terminalIn_ < 0 || terminalOut_ < 0) return;
    lastStatus_ = RunInteractiveShell(terminalIn_, terminalOut_);
}
