// File helpers of brimleague: bounded reads, atomic replacement, the
// activity log. Every failure is a LeagueError naming the file.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace league {

struct LeagueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A regular file's bytes, at most `limit` of them (a larger file, or anything
// but a regular file, raises). nullopt when it does not exist.
std::optional<std::string> ReadFileIfExists(const std::string& path, size_t limit);
std::string ReadFile(const std::string& path, size_t limit);

// Replaced whole: temporary file beside it, flushed, renamed. `mode` is used
// when the file is new (key files are created 0600).
void ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// Lines split at LF, a CR before it dropped; a last line without LF counts.
std::vector<std::string> SplitLines(const std::string& text);

// Appends one line to the activity log brimleague.log, with the time.
void LogLine(const std::string& logPath, long long unixTime, const std::string& text);

}  // namespace league
