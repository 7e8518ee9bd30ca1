/*
 * Answers permission questions by asking the kernel, and turns a refusal into a remedy the sysop
 * can type. The refusal functions give 0 or an errno; a caller hands that errno to WriteAdvice
 * with the path it asked about. The advice names the effective user, since the effective ids are
 * the ones the kernel was asked to judge.
 */
#include "check/access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"
#include "os/posixsystem.h"

namespace check {

namespace {

// Without AT_EACCESS the real ids would be judged, which differ from the effective ones in a
// set-uid or set-gid run.
int Refusal(const std::string& path, int mode) {
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return 0;
    return errno;
}

}  // namespace

int ReadRefusal(const std::string& path) { return Refusal(path, R_OK); }
int WriteRefusal(const std::string& path) { return Refusal(path, W_OK); }
int CreateRefusal(const std::string& dir) { return files::DirectoryWritable(dir); }

bool Present(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a directory counts as one; a dangling link gives false here
// though Present gives true.
bool IsDirectoryPath(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RunningUser() {
    const uid_t uid = ::geteuid();
    if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
    return "uid " + std::to_string(uid);
}

std::string WriteAdvice(int error, const std::string& path, bool directory) {
    const std::string user = RunningUser();
    const std::string may = directory ? " create files there" : " write it";
    switch (error) {
        case EACCES: {
            struct stat st;
            // An owner can set the missing mode bit itself; anyone else needs a new owner or group
            // access. A failed stat takes the second advice too.
            if (::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid())
                return "let " + user + may + " (chmod u+w " + path + ")";
            return "let " + user + may + " (chown " + user + " " + path +
                   ", or chmod g+w for a group " + user + " is in)";
        }
        case EPERM:
            return "it is marked immutable (lsattr -d " + path + "; chattr -i " + path + ")";
        case EROFS:
            return "it is on a read-only file system: put the door where the door's user can write";
        default:
            return std::strerror(error);
    }
}

std::string DoorDirectory() { return PosixSystem().WorkingDirectory(); }

std::string DirectoryName(const std::string& dir) {
    return dir == "." ? "the door directory " + DoorDirectory() : dir;
}

}  // namespace check
