// What the running user may do to a path, asked of the kernel (faccessat
// with the effective ids, as the door's opens are judged); nothing is
// opened, made or changed.
#pragma once
#include <string>

namespace check {

// 0 when the user may, else the errno the kernel gives.
int ReadRefusal(const std::string& path);
int WriteRefusal(const std::string& path);
// A new entry in the directory (write and search).
int CreateRefusal(const std::string& dir);

// Whether something (a dangling link included) is at the path.
bool Present(const std::string& path);
bool IsDirectoryPath(const std::string& path);

// The running user's name ("uid N" when the system has none).
std::string RunningUser();
// What to do about a refusal of `error` to write `path`.
std::string WriteAdvice(int error, const std::string& path, bool directory);

// The working directory, which is the door directory.
std::string DoorDirectory();
// A directory for a message: "." is the door directory, by its full path.
std::string DirectoryName(const std::string& dir);

}  // namespace check
