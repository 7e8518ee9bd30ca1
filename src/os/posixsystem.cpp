#include "os/posixsystem.h"

#include <limits.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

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

std::string PosixSystem::UserName() {
    const uid_t uid = ::geteuid();
    const struct passwd* pw = ::getpwuid(uid);
    return (pw ? std::string(pw->pw_name) + " " : std::string()) + "(uid " + std::to_string(uid) + ")";
}

std::string PosixSystem::WorkingDirectory() {
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? here : ".";
}

void PosixSystem::RunShell() {
    lastStatus_ = -1;
    if (terminalIn_ < 0 || terminalOut_ < 0) return;
    lastStatus_ = RunInteractiveShell(terminalIn_, terminalOut_);
}
