// `brimwatch --today`: the day's sessions from the door's session log.
#pragma once
#include <cstdio>
#include <string>

namespace brimwatch {

// --log, else RERUDIRAR_LOG, else brimval.log in the door directory.
std::string SessionLogPath(const std::string& named);

// The local date, YYYY-MM-DD (libfaketime moves it like any program's).
std::string TodaysDate();

// Prints the sessions of `date` in the log at `path` to `out`, problems to
// `err`: the exit status. A log that is not there yet holds no session
// (0); one that cannot be read is a problem (1).
int ShowDay(const std::string& path, const std::string& date, std::FILE* out, std::FILE* err);

}  // namespace brimwatch
