// Whole-file replacement for the stand-alone tools (the installer and the
// question-bank tool share nothing with the door, so they carry their own).
#pragma once
#include <string>

namespace toolkit {

// Writes bytes to a temporary file beside path, flushes it and renames it over
// path. On failure returns false with a message in error and leaves any
// existing file as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);

// Flushes a directory's entries to disk (after renames into it).
void SyncDirectory(const std::string& dir);

}  // namespace toolkit
