#include "os/posixsystem.h"

#include <syslog.h>

#include <cstdlib>

#include "os/interactiveshell.h"

std::string PosixSystem::Getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

void PosixSystem::SystemLog(const std::string& line) {
    // Opened for the one line: the door may never need it.
    ::openlog("brimval", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s", line.c_str());
    ::closelog();
}

void PosixSystem::RunShell() {
    lastStatus_ = -1;
    if (terminalIn_ < 0 || terminalOut_ < 0) return;
    lastStatus_ = RunInteractiveShell(terminalIn_, terminalOut_);
}
