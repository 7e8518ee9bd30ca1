/*
 * Stops a check run as root in another user's directory and prints the command that repeats it as
 * the owner. False lets the check go on: the user is not root, root owns the directory, or the
 * directory cannot be examined.
 */
#include "check/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "check/access.h"

namespace check {

namespace {

// A word as a shell takes it: quoted unless it is plain.
std::string ShellWord(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               "_-./=:,+%@") == std::string::npos)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'. An empty word becomes '' and is not lost.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

bool NeedsDoorUser(const commandline::Arguments& a, const std::string& program) {
    if (::geteuid() != 0) return false;
    struct stat st;
    if (::stat(".", &st) != 0 || st.st_uid == 0) return false;
    // The entry lies in storage a later getpwuid may overwrite, so the name is copied straight
    // away.
    const passwd* pw = ::getpwuid(st.st_uid);
    const std::string owner = pw ? pw->pw_name : "#" + std::to_string(st.st_uid);
    std::string command = "runuser -u " + ShellWord(owner) + " -- " + ShellWord(program);
    for (const std::string& word : a.given) command += " " + ShellWord(word);
    std::printf("brimval --check: run as root, which may write everything, so it cannot tell what "
                "the door's user may; the door directory %s belongs to %s: run the check as that "
                "user: %s\n",
                DoorDirectory().c_str(), owner.c_str(), command.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace check
