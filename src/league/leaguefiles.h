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

// Earlier releases named their temporary files .brimleague-XXXXXX; what a
// killed run of one left behind is swept at the next start. Temporaries are
// now the files layer's (".name.<pid>.<n>.tmp"), swept as the door sweeps
// them: only when their process is gone.
inline const std::string TEMP_PREFIX = ".brimleague-";
bool IsTemporaryName(const std::string& name);

// Replaced whole, by the files layer's replacement (a link is followed and
// kept, an old file keeps its permission bits): a temporary file in
// `stagingDir` (which must be on the file system of `path`; empty: beside
// `path`), flushed, renamed onto path, so that the directory of `path` never
// holds anything but whole files. `mode` is used when the file is new (key
// files are created 0600).
void ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode = 0644,
                 const std::string& stagingDir = "");

// Removes the temporary files of brimleague's old pattern in `dir`, and the
// files layer's whose process is gone (none there, or no such directory:
// nothing), and returns how many went. Only under the
// board's lock, when no other brimleague can be writing one.
int SweepTemporaries(const std::string& dir);

// The board's lock: an flock on a lock file that is never replaced or
// removed, so every brimleague of the board directory locks the same file.
// Waits at most `waitMs`; past that, a line in the activity log and a
// LeagueError naming the process that holds it.
class BoardLock {
public:
    BoardLock(const std::string& lockPath, long waitMs, const std::string& logPath,
              long long unixTime);
    ~BoardLock();
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

private:
    int fd_ = -1;
};

// Lines split at LF, a CR before it dropped; a last line without LF counts.
std::vector<std::string> SplitLines(const std::string& text);

// Appends one line to the activity log brimleague.log, with the time.
void LogLine(const std::string& logPath, long long unixTime, const std::string& text);

}  // namespace league
