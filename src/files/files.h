// Files on a POSIX file system as the door's DOS-style paths name them.
// Every failure raises a DoorFault with the mapped error number.
#pragma once
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The most a reader holds of a whole file: a text file (drop file,
// configuration, bulletin) and a screen file. A larger file is refused with
// err::OutOfMemory before anything is read.
inline constexpr size_t TEXT_FILE_LIMIT = 64 * 1024;
inline constexpr size_t SCREEN_FILE_LIMIT = 1024 * 1024;

// DOS's end-of-file mark: a text file ends at its first Ctrl-Z.
inline constexpr char DOS_EOF = '\x1a';

// "\" is a separator; a path spelled in another letter case than the file on
// disk still finds it. Gives the existing path when there is one, else the
// path as spelled (with "/" separators), so a new file is created as spelled.
std::string Resolve(const std::string& dosPath);
// Notes how the sysop wrote a path that the door upper-cases, so that the
// file is found under that spelling without reading any directory. Ignored
// unless `written` is `dosPath` in other letter cases.
void WrittenAs(const std::string& dosPath, const std::string& written);
// How a message names a path: as the sysop wrote it (see WrittenAs) and,
// when one was noted, the setting that gave it: "/bbs/node1/door.sys
// (brimval.cfg line 1)".
std::string Shown(const std::string& dosPath);
// Notes the setting that gave a path ("brimval.cfg line 1", "--dropfile").
void GivenBy(const std::string& dosPath, const std::string& setting);
// The directory part of a Linux path: "." when it has none, "/" for the root.
std::string DirectoryOf(const std::string& path);

// 0 when this process may make, replace and remove files in the directory,
// else the errno that says why not (EACCES, EROFS).
int DirectoryWritable(const std::string& dir);

bool Exists(const std::string& dosPath);  // openable for reading, not a directory
bool IsDirectory(const std::string& dosPath);

// Opens an existing file without ever blocking (a FIFO or a device cannot
// hold the door) and refuses anything that is not a regular file with
// err::PathFileAccess (75). Raises on every failure; the caller closes the
// descriptor.
int OpenRegular(const std::string& dosPath, int flags, int16_t place);

// Whole file as bytes; raises 53 when missing, 75 when not a regular file and
// 7 when it is larger than `limit`.
std::string ReadAll(const std::string& dosPath, int16_t place, size_t limit = TEXT_FILE_LIMIT);
std::optional<std::string> ReadIfExists(const std::string& dosPath, int16_t place,
                                        size_t limit = TEXT_FILE_LIMIT);
// ReadIfExists for a file read again and again in a run (the top-ten
// list): the bytes are kept, and a later read gives them again after one
// look at the path finds the same file, unchanged.
std::optional<std::string> ReadKept(const std::string& dosPath, int16_t place,
                                    size_t limit = TEXT_FILE_LIMIT);
// Whole file as bytes, or nullopt when it cannot be opened for reading
// (missing, not allowed: what Exists calls not there); a directory or
// another file that is not a regular one raises 75, a longer file 7. One
// open instead of Exists and then ReadAll.
std::optional<std::string> ReadIfReadable(const std::string& dosPath, int16_t place,
                                          size_t limit = TEXT_FILE_LIMIT);

// Up to `length` bytes from `offset` (fewer, or none, past the end of the
// file); nullopt when the file is missing. Reads only those bytes.
std::optional<std::string> ReadAt(const std::string& dosPath, int16_t place, off_t offset,
                                  size_t length);

// The bytes before the first DOS end-of-file mark (all of them without one).
size_t TextLength(const std::string& bytes);

// Lines ended by CR LF or a bare LF, without their ends; at most maxLines
// (0 = all). A last line without an end counts; the text stops at a DOS
// end-of-file mark.
std::vector<std::string> SplitLines(const std::string& bytes, size_t maxLines = 0);
std::vector<std::string> ReadLines(const std::string& dosPath, int16_t place, size_t maxLines = 0);

// Reads a text file a line at a time through a small buffer, so a log of any
// length is read in the same memory. Lines as SplitLines gives them; a line
// longer than maxLine keeps its first maxLine bytes. A missing file reads as
// no lines.
class LineReader {
public:
    LineReader(const std::string& dosPath, int16_t place, size_t maxLine = 4096);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool Found() const { return fd_ >= 0; }
    // The next line into `line`; false at the end of the text.
    bool Next(std::string& line);

private:
    bool Fill();

    std::string dosPath_;
    int16_t place_;
    size_t maxLine_;
    int fd_ = -1;
    bool ended_ = false;
    std::string buffer_;
    size_t pos_ = 0;
};

// Follows a log that other processes append to. The first Follow reads the
// whole file; each later one only the bytes appended since, unless the file
// at the path is another one now (deleted and made anew), is shorter than
// what was read, cut back and written again past it, or is gone: then it reads from the beginning
// again (nothing when missing). The file read is held open, so its identity
// cannot pass to a new file in between. Raises as LineReader does.
class LogFollower {
public:
    LogFollower(const std::string& dosPath, int16_t place);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // `restart` first when the bytes given start the file anew, then the
    // new bytes to `piece`, a buffer at a time.
    void Follow(const std::function<void()>& restart,
                const std::function<void(std::string_view)>& piece);
    // Lets the file go; the next Follow reads it whole.
    void Close();

private:
    std::string dosPath_;
    int16_t place_;
    int fd_ = -1;
    off_t offset_ = 0;
    std::string tail_;         // the last bytes given
    struct timespec mtime_{};  // the file's time when last read
    dev_t device_ = 0;         // the held file, as the path's stat shows it
    ino_t inode_ = 0;
};

// Replaces the file with `bytes`. Through a symbolic link it writes the file
// the link names and keeps the link. Normally a temporary file beside the
// file, written, flushed and renamed over it with the old file's permission
// bits (and owner and group where the door may set them); a failure leaves
// the old file whole. When no temporary file can be made there (a directory
// the door may not write) but the file itself is writable, the file is
// rewritten in place: all of it in one write, then flushed. A file the door
// may not write raises err::PermissionDenied and stays as it was.
void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place);

// How the stand-alone tools have a file replaced; the defaults are the door's.
struct ReplaceOptions {
    // The path is a Linux one taken as written (the tools'), not searched
    // for without regard to case.
    bool exactPath = false;
    // Where no temporary file can be made, the file is rewritten in place
    // (a BBS's file in a directory the door may not write); without, that
    // is a failure and the file stays as it was.
    bool inPlace = true;
    // The permission bits of a file made new; unset: 0666 less the umask.
    std::optional<mode_t> newMode;
    // The temporary file is made in this directory, on the file system of
    // the file, instead of beside it, so that the file's directory never
    // holds anything but whole files (a mailer's filebox). Empty: beside.
    std::string stagingDir;
};
void WriteAtomic(const std::string& dosPath, const std::string& bytes, int16_t place,
                 const ReplaceOptions& options);

// WriteAtomic in two steps, so that several files can all be written and
// flushed before the first of them is replaced: a full disk then fails
// before anything changes. The constructor writes and flushes the temporary
// file (raising as WriteAtomic does); Commit puts it in place (a rename, or
// the in-place rewrite where no temporary file can be made). A replacement
// never committed removes its temporary file.
class PendingReplace {
public:
    PendingReplace(const std::string& dosPath, const std::string& bytes, int16_t place,
                   const ReplaceOptions& options = {});
    ~PendingReplace();
    PendingReplace(const PendingReplace&) = delete;
    PendingReplace& operator=(const PendingReplace&) = delete;
    void Commit();
    // Commit without making the rename durable: for several replacements,
    // SyncDirectoriesOf then syncs each directory once.
    void CommitUnsynced();
    // The directory whose entry the commit changed ("" before it, or when
    // the file was rewritten in place and flushed as it was).
    const std::string& RenamedIn() const { return renamedIn_; }
    // No temporary file could be made: Commit rewrites the file in place,
    // and a reader at that moment may find it half old, half new.
    bool InPlace() const { return inPlace_; }
    // The file as the door named it.
    const std::string& Name() const { return dosPath_; }

private:
    std::string dosPath_, target_, temp_, bytes_, renamedIn_;
    int16_t place_;
    bool inPlace_ = false;
    bool done_ = false;
};

// Makes the renames of committed replacements durable: one fsync for each
// distinct directory among them (null entries are skipped).
void SyncDirectoriesOf(std::initializer_list<const PendingReplace*> replacements);
void SyncDirectoriesOf(const std::vector<const PendingReplace*>& replacements);

// Removes the temporary files that WriteAtomic left in `dir` (".name.<pid>.
// <n>.tmp") when their process is gone and they are older than minAgeSeconds
// (a process id can be reused). Best effort; gives how many it removed.
int RemoveStaleTemporaries(const std::string& dir, int minAgeSeconds);
// The same in each of `dirs`, each directory once however it is named.
int RemoveStaleTemporaries(const std::vector<std::string>& dirs, int minAgeSeconds);

// The names in directory `dir` (a POSIX path) as it is now, without "." and
// ".."; nothing when it cannot be read. One open and its reads.
std::optional<std::vector<std::string>> NamesIn(const std::string& dir);

// The directory of the file `path` names when it is a symbolic link
// (every link followed); nothing when it is no link.
std::optional<std::string> LinkedDirectory(const std::string& path);

// An exclusive flock on fd. Another node may hold it for long, so a stop
// signal is let in while waiting (only then: the lock is tried first).
// False with errno set when it cannot be had.
bool LockExclusive(int fd);

// Appends to a log that several processes share, under an exclusive flock
// for the whole append: an entry starts on a new line even after a torn
// last line, and an entry that cannot be written whole is cut back off, so
// the file never holds half an entry. Creates the file when missing.
void AppendOnce(const std::string& dosPath, const std::string& bytes, int16_t place);

// A log several processes append to, held open by one process for a stretch
// of work (a game) so that an entry costs no open and no path search: the
// same whole-entry rules as AppendOnce, under the same exclusive flock, and
// what the others appended is read under that lock too. A log deleted
// meanwhile (another node's start) is opened again at its path; one cut back
// below what was read is read again from its start.
class SharedLog {
public:
    SharedLog(const std::string& dosPath, int16_t place);
    ~SharedLog();
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;

    // Takes the lock (opening the log, or making it where it is missing)
    // and gives what is in it beyond what was given before: `restart` first
    // when the bytes start the file anew, then `piece`. Every byte this
    // process appends goes to `piece` too, so that the bytes given are the
    // file's, in order.
    void Lock(const std::function<void()>& restart,
              const std::function<void(std::string_view)>& piece);
    // The same look without the lock, so that the lock's look finds little
    // (an entry being written may show cut short): a log deleted meanwhile
    // is opened again at its path, one cut back read from its start, and a
    // log that is not there is not made.
    void Peek(const std::function<void()>& restart,
              const std::function<void(std::string_view)>& piece);
    // Under the lock: the entry, whole, on a line of its own (after a torn
    // last line, a new one; a DOS end-of-file mark goes), or nothing at all.
    void Append(const std::string& bytes);
    // A log this process made and put nothing in is taken away again.
    void Unlock();
    // Lets the file go (and the lock); the next Lock reads it whole.
    void Close();

private:
    // Where it is missing, made when `create`, else left closed.
    void Open(bool create);
    // Gives what the file of `size` bytes holds past what was given (all of
    // it, after `restart_`, when it was cut back).
    void TakeNew(off_t size);
    // Gives the bytes from offset_ up to `size`.
    void ReadUpTo(off_t size);

    std::string dosPath_;
    std::string path_;  // where it was opened
    int16_t place_;
    int fd_ = -1;
    bool locked_ = false;
    bool created_ = false;  // made by this process, empty then
    off_t offset_ = 0;      // bytes given so far
    std::string last_;      // the last two of them
    std::function<void()> restart_;
    std::function<void(std::string_view)> piece_;
};

// Lines joined with CR LF after each.
std::string JoinCrLf(const std::vector<std::string>& lines);

void Remove(const std::string& dosPath, int16_t place);
// Remove, for a file that may well not be there: false then, and nothing
// raised (a start of the day costs no exception).
bool RemoveIfThere(const std::string& dosPath, int16_t place);

}  // namespace files
