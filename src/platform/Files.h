// Files on a POSIX file system as the door's DOS-style paths name them.
// Every failure raises a DoorFault with the mapped error number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files {

// "\" is a separator; a path spelled in another letter case than the file on
// disk still finds it. Gives the existing path when there is one, else the
// path as spelled (with "/" separators), so a new file is created as spelled.
std::string Resolve(const std::string& dosPath);

bool Exists(const std::string& dosPath);  // openable for reading

// Whole file as bytes; raises 53 when missing.
std::string ReadAll(const std::string& dosPath, int16_t place);
std::optional<std::string> ReadIfExists(const std::string& dosPath, int16_t place);

// Lines ended by CR LF or a bare LF, without their ends; at most maxLines
// (0 = all). A last line without an end counts.
std::vector<std::string> SplitLines(const std::string& bytes, size_t maxLines = 0);
std::vector<std::string> ReadLines(const std::string& dosPath, int16_t place, size_t maxLines = 0);

// Replaces the file atomically: temporary file in the same directory, written,
// flushed, renamed over the old one. A failure leaves the old file whole.
void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place);

// WriteAtomic in two steps, so that several files can all be written and
// flushed before the first of them is replaced: a full disk then fails
// before anything changes. The constructor writes and flushes the temporary
// file (raising as WriteAtomic does); Commit renames it over the file. A
// replacement never committed removes its temporary file.
class PendingReplace {
public:
    PendingReplace(const std::string& dosPath, const std::string& bytes, int16_t place);
    ~PendingReplace();
    PendingReplace(const PendingReplace&) = delete;
    PendingReplace& operator=(const PendingReplace&) = delete;
    void Commit();

private:
    std::string dosPath_, path_, temp_;
    int16_t place_;
};

// Removes the temporary files that WriteAtomic left in `dir` (".name.<pid>.
// <n>.tmp") when their process is gone and they are older than minAgeSeconds
// (a process id can be reused). Best effort; gives how many it removed.
int RemoveStaleTemporaries(const std::string& dir, int minAgeSeconds);

// Appends to a log that several processes share, under an exclusive flock
// for the whole append: an entry starts on a new line even after a torn
// last line, and an entry that cannot be written whole is cut back off, so
// the file never holds half an entry. Creates the file when missing.
void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place);

// Lines joined with CR LF after each.
std::string JoinCrLf(const std::vector<std::string>& lines);

void Remove(const std::string& dosPath, int16_t place);

}  // namespace files
