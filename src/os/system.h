// The operating system services the door uses besides files.
#pragma once
#include <string>

class System {
public:
    virtual ~System() = default;
    // Major and minor version of the DOS-like layer; reports 3 or later.
    virtual void Version(int& major, int& minor) = 0;
    // Empty when unset.
    virtual std::string Getenv(const std::string& name) = 0;
    // Runs the sysop's interactive shell on the sysop terminal and waits.
    virtual void RunShell() = 0;
    // One line in the system log (syslog, tag "brimval"), for what no file
    // of the door's could take.
    virtual void SystemLog(const std::string& line) { (void)line; }
    // The user the door runs as, "name (uid N)", for the sysop's messages.
    virtual std::string UserName() { return ""; }
    // The current directory's full path, for the sysop's messages.
    virtual std::string WorkingDirectory() { return "."; }
};
