// The PCBoard user file: records of 400 bytes, one per user, shared by every
// node of the BBS. The door reads and rewrites only the caller's record, in
// place: replacing the whole file would undo what other nodes write into
// other records meanwhile. The record goes out in one positioned write of all
// 400 bytes and is flushed to disk before the door goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dropfile/callerrecord.h"
#include "dropfile/pcbbinary.h"
#include "dropfile/pcboard.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"

namespace pcb {
namespace {

// The caller's record as read, and where it lives.
std::string kept;
std::string keptPath;
off_t keptOffset = 0;
int16_t keptNumber = 0;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int OpenUserFile(const std::string& path, int flags) {
    return files::OpenRegular(path, flags, PLACE_USER_FILE);
}

// Raises "Bad record number" unless the record lies wholly inside the file:
// reading past the end would give an empty record, and writing it back would
// plant that empty user in the file.
off_t RecordOffset(int fd, const std::string& path, int16_t number) {
    struct stat st;
    if (::fstat(fd, &st) != 0) RaiseErrno(errno, PLACE_USER_FILE, "examine user file " + path);
    off_t records = st.st_size / static_cast<off_t>(USER_RECORD_LENGTH);
    if (number < 1 || number > records)
        RaiseFault(err::BadRecordNumber, PLACE_USER_FILE,
                   "user record " + std::to_string(number) + " is not in " + path + " (" +
                       std::to_string(records) + " records)");
    return static_cast<off_t>(number - 1) * static_cast<off_t>(USER_RECORD_LENGTH);
}

}  // namespace

void LoadUserRecord(int16_t kind) {
    using dropfile::Trim;
    const std::string path = Caller.UsersFilePath;
    const int16_t number = Caller.UserRecordNumber;
    Fd fd(OpenUserFile(path, O_RDONLY));
    off_t offset = RecordOffset(fd.get(), path, number);

    std::string r(USER_RECORD_LENGTH, '\0');
    size_t done = 0;
    while (done < r.size()) {
        ssize_t n = ::pread(fd.get(), r.data() + done, r.size() - done,
                            offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseErrno(errno, PLACE_USER_FILE, "read user file " + path);
        if (n == 0)
            RaiseFault(err::InputPastEnd, PLACE_USER_FILE, "user file " + path + " ended early");
        done += static_cast<size_t>(n);
    }

    CallerRecord& c = Caller;
    const std::string lastCall = GetChars(r, 87, 6);  // YYMMDD
    c.LastCallDate =
        lastCall.substr(2, 2) + "-" + lastCall.substr(4, 2) + "-" + lastCall.substr(0, 2);
    c.LastScanDate = GetChars(r, 101, 6);
    c.ExpirationDate = GetChars(r, 185, 6);
    if (kind == 1) {
        c.City = Trim(GetChars(r, 25, 24));
        c.DataPhone = Trim(GetChars(r, 61, 13));
        c.HomePhone = Trim(GetChars(r, 74, 13));
        c.ExpertMode = GetChars(r, 98, 1);
        c.DefaultProtocol = GetChars(r, 99, 1);
        c.SecurityLevel = GetByte(r, 107);
        c.TimesOn = GetInt16(r, 108);
        c.ScreenLength = GetByte(r, 110);
        c.Uploads = GetInt16(r, 111);
        c.Downloads = GetInt16(r, 113);
        c.Comment = GetChars(r, 123, 30);
        c.ElapsedTimeOn = GetInt16(r, 183);
    }

    kept = r;
    keptPath = path;
    keptOffset = offset;
    keptNumber = number;
}

std::string BuildUserRecord() {
    if (kept.size() != USER_RECORD_LENGTH)
        RaiseFault(52, PLACE_USER_FILE, "no user record was read");
    const CallerRecord& c = Caller;
    std::string r = kept;
    PutChars(r, 25, 24, c.City);
    PutChars(r, 61, 13, c.DataPhone);
    PutChars(r, 74, 13, c.HomePhone);
    // MM-DD-YY back to YYMMDD.
    const std::string& d = c.LastCallDate;
    PutChars(r, 87, 6,
             dropfile::Right(d, 2) + dropfile::Left(d, 2) + (d.size() > 3 ? d.substr(3, 2) : ""));
    PutChars(r, 98, 1, c.ExpertMode);
    PutChars(r, 99, 1, c.DefaultProtocol);
    PutChars(r, 101, 6, c.LastScanDate);
    PutByte(r, 107, c.SecurityLevel, PLACE_USER_FILE, "security level");
    PutInt16(r, 108, c.TimesOn, PLACE_USER_FILE, "times on");
    PutByte(r, 110, c.ScreenLength, PLACE_USER_FILE, "page length");
    PutInt16(r, 111, c.Uploads, PLACE_USER_FILE, "uploads");
    PutInt16(r, 113, c.Downloads, PLACE_USER_FILE, "downloads");
    PutChars(r, 123, 30, c.Comment);
    PutChars(r, 185, 6, c.ExpirationDate);
    return r;
}

void StoreUserRecord(const std::string& record) {
    Fd fd(OpenUserFile(keptPath, O_WRONLY));
    // The file may have been cut short since the door read it; never write
    // the record into a gap past its end.
    RecordOffset(fd.get(), keptPath, keptNumber);
    ssize_t n;
    do {
        n = ::pwrite(fd.get(), record.data(), record.size(), keptOffset);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(record.size()))
        RaiseErrno(n < 0 ? errno : ENOSPC, PLACE_USER_FILE, "write user file " + keptPath);
    if (::fdatasync(fd.get()) != 0) RaiseErrno(errno, PLACE_USER_FILE, "flush user file " + keptPath);
    if (::close(fd.release()) != 0)
        RaiseErrno(errno, PLACE_USER_FILE, "close user file " + keptPath);
    kept = record;
}

}  // namespace pcb
