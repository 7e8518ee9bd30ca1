// Whole-file replacement for the stand-alone tools: the files layer's own
// (the door's), so a link is followed and kept and an old file keeps its
// permission bits, with the tools' paths taken as written and their failures
// given as messages instead of the door's error numbers.
#pragma once
#include <string>
#include <vector>

namespace toolkit {

// Replaces path with bytes through a flushed temporary file renamed over it
// (made in stagingDir when given, else beside the file). A file made new gets
// newMode. A directory that takes no temporary file is a failure, never a
// rewrite in place. On failure returns false with a message naming the file
// in error and leaves any existing file as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error,
                 unsigned newMode = 0644, const std::string& stagingDir = "");

// Several files written and flushed before the first is put in place, so a
// failure anywhere changes none of them; each path as ReplaceFile takes it.
bool ReplaceFiles(const std::vector<std::string>& paths, const std::vector<std::string>& contents,
                  std::string& error);

// Removes the temporary files a killed tool or door left in dir: their
// process gone and, since a process id can be reused, older than
// minAgeSeconds (a tool that holds a lock no other run of it can pass may
// give 0). Gives how many went.
int SweepLeftovers(const std::string& dir, int minAgeSeconds = 300);

}  // namespace toolkit
