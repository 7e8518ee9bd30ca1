// Small helpers that the file modules of files/ share
// (files.cpp, filereplace.cpp); not for use outside it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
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

// ".name.<pid>.<n>.tmp" in `dir` for the file `target` it replaces.
std::string TemporaryName(const std::string& dir, const std::string& target, unsigned counter);
}  // namespace files::detail
