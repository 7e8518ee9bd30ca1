// Small helpers that the file modules of files/ share
// (paths, reads, appends, locks and the replacement); not for use outside it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace files::detail {

std::string Join(const std::string& dir, const std::string& name);
std::string BaseOf(const std::string& path);

// open() again after EINTR; -1 with errno set on failure.
int OpenRetrying(const std::string& path, int flags, int mode = 0);

// fsync() calls made so far by the file replacements.
int Syncs();

// Directories read so far to find a name without regard to case.
int DirectorySearches();

// Calls `name` for each entry of the directory (with "." and ".."); false
// with errno set when it cannot be read. One open and the reads, no more.
bool ForEachName(const std::string& dir, const std::function<void(const char*)>& name);

// Writes all of `bytes`, retrying short writes; false with errno set on failure.
bool WriteAllTo(int fd, const std::string& bytes);

// ENOENT means error 76 "Path not found" when it is a directory of the path
// that is missing; anything else raises the errno's number.
[[noreturn]] void RaisePathErrno(int e, int16_t place, const std::string& what,
                                 const std::string& path);
// A file that is not a regular one (a FIFO, a device such as /dev/zero, a
// directory) would block the door or never end: error 75, naming what it is.
[[noreturn]] void RaiseNotRegular(const std::string& dosPath, mode_t mode, int16_t place);
// Raises that for a descriptor that is not a regular file, closing it;
// gives what its fstat found.
struct stat RequireRegular(int fd, const std::string& dosPath, int16_t place);

// Opens an existing file where the DOS path is found (as spelled, where it
// was written or found before, else under another letter case); -1 with
// errno set when it cannot be opened. `tried` gets the place tried last:
// where a missing file belongs.
int OpenFound(const std::string& dosPath, int flags, std::string* tried = nullptr);
// The same for a stat of the path.
int StatFound(const std::string& dosPath, struct stat& st);
// Opens for reading without blocking; -1 with errno set when it cannot.
int OpenForReading(const std::string& dosPath);
// An existing regular file opened for reading; -1 when there is none. Any
// other failure, or what is not a regular file, is raised. `found` gets
// what the look at it found.
int OpenExisting(const std::string& dosPath, int16_t place, struct stat* found = nullptr);

// What an lstat of a path found, when one was made.
struct Look {
    bool known = false;  // nothing is known when false
    bool there = false;
    struct stat st {};
};
// Resolve, and what its look at the path it gives found, where it made one.
std::string ResolveLooked(const std::string& dosPath, Look& look);

// ".name.<pid>.<n>.tmp" in `dir` for the file `target` it replaces.
std::string TemporaryName(const std::string& dir, const std::string& target, unsigned counter);
}  // namespace files::detail
