// The top-ten list and its bulletins.
#include "game/bltsubs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>

#include "display/display.h"
#include "display/namecas2.h"
#include "display/outputstep.h"
#include "dropfile/callerrecord.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "os/safetext.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

std::string TopTenBulletinName;

namespace {

constexpr int16_t PLACE_LOAD = 1401;
constexpr int16_t PLACE_CREATE = 1402;
constexpr int16_t PLACE_LOCK = 1403;
constexpr int16_t PLACE_WRITE = 1404;
constexpr int16_t PLACE_PROMPT = 1405;
constexpr int16_t PLACE_SCORE = 1406;

// A data file shorter than this is damaged.
constexpr size_t DATA_FILE_MINIMUM = 10;
constexpr int BULLETIN_LINES = 14;
constexpr int RULE_WIDTH = 79;

const std::string ESC = "\x1b";

std::string FreshDataFile() {
    std::string bytes = FreshBulletinName() + "\r\n";
    for (int k = 0; k < TOP_TEN; ++k) bytes += "0,NO NAME\r\n";
    return bytes;
}

// Between two tries at a lock another node holds: a pause of its own
// length each time, so that nodes that came to the lock together do not all
// try again at the same moment and let it lie free between them.
constexpr int LOCK_PAUSE_MIN_MS = 20;
constexpr int LOCK_PAUSE_MAX_MS = 100;
// A wait this long is logged, once.
constexpr int LOCK_NOTICE_MS = 5000;

int LockPause() {
    static std::minstd_rand spread(static_cast<unsigned>(::getpid()));
    return std::uniform_int_distribution<int>(LOCK_PAUSE_MIN_MS, LOCK_PAUSE_MAX_MS)(spread);
}

// Another node holds the list only while it rewrites it, but one stopped or
// stuck there may hold it for long. The lock is tried again after each short
// pause rather than waited for in one call, so that a stop signal or the
// caller's hang-up ends this door at once (the drop file goes back) and a
// long wait reaches the sysop.
void WaitForLock(int fd, const std::string& name) {
    bool told = false;
    // Tried once: after that the node keeps its place in the queue for the
    // lock (LockWithin), and a try of its own could take it past the node's
    // place.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) RaiseErrno(errno, PLACE_LOCK, "lock " + name);
    // The caller sees what the door has shown while it waits.
    FlushBeforeBlocking();
    for (int waited = 0;;) {
        Platform& p = Sys();
        if (p.waiter) p.waiter->TakeStops();
        ServiceCarrierSignal();
        if (Caller.LocalMode == 0 && p.serial && p.serial->ComCarrierLost()) CarrierLossHandler();
        if (!told && waited >= LOCK_NOTICE_MS) {
            told = true;
            LogNotice(err::PermissionDenied, PLACE_LOCK,
                      name + " held elsewhere for over " + std::to_string(LOCK_NOTICE_MS / 1000) +
                          " seconds; still waiting to update the top ten");
        }
        // The pause is a wait for the lock itself: taken the moment its
        // holder lets go, so it never lies free while nodes wait for it.
        int slept = 0;
        errno = 0;
        const bool taken = p.clock->LockWithin(fd, LockPause(), slept);
        if (!taken && errno != 0 && errno != EINTR && errno != EWOULDBLOCK)
            RaiseErrno(errno, PLACE_LOCK, "lock " + name);
        waited += slept;
        if (taken) {
            // A stop or a hang-up that came meanwhile is still taken first.
            if (p.waiter) p.waiter->TakeStops();
            return;
        }
    }
}

// An flock on a file beside the data file that nothing ever replaces, so
// every node locks the same file however often the files it guards are
// renamed over. The top ten's lock is waited for (WaitForLock); the
// bulletins' lock is only tried, since its holder makes them again from the
// newest list before it is done.
class FileLock {
public:
    enum class Mode { Wait, Try };
    FileLock(const std::string& name, Mode mode) {
        const std::string path = files::Resolve(name);
        do {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) RaiseErrno(errno, PLACE_LOCK, "open " + name);
        if (mode == Mode::Try) {
            int r;
            do {
                r = ::flock(fd_, LOCK_EX | LOCK_NB);
            } while (r != 0 && errno == EINTR);
            if (r != 0) {
                const int e = errno;
                ::close(fd_);
                fd_ = -1;
                if (e != EWOULDBLOCK) RaiseErrno(e, PLACE_LOCK, "lock " + name);
            }
            return;
        }
        try {
            WaitForLock(fd_, name);
        } catch (...) {
            // A fault, or the door's end from inside the wait.
            Sys().clock->EndLockWait(fd_);
            ::close(fd_);
            throw;
        }
    }
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The lock for one node's whole read-modify-write of the data file.
class TopTenLock : public FileLock {
public:
    TopTenLock() : FileLock(TopTenLockFileName(), Mode::Wait) {}
};

// A name as the top ten holds it: no control character, and no comma or
// line end that could end its item or its line.
std::string TopTenName(const std::string& name) { return safetext::ListName(name); }

// The list from the data file's bytes; raises 62 for fewer than 11 lines and
// 6 for a score that does not fit.
TopTenList ParseDataFile(const std::string& bytes, const std::string& name) {
    std::vector<std::string> lines = files::SplitLines(bytes, TOP_TEN + 1);
    if (lines.size() < TOP_TEN + 1)
        RaiseFault(err::InputPastEnd, PLACE_LOAD, name + " has fewer than 11 lines");
    TopTenBulletinName = BulletinNameIn(bytes);
    TopTenList list;
    for (int k = 0; k < TOP_TEN; ++k) {
        const std::string& line = lines[static_cast<size_t>(k) + 1];
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        list.TopScores[k] = dropfile::Number32(line.substr(0, comma), PLACE_SCORE);
        list.TopNames[k] = TopTenName(line.substr(comma + 1));
    }
    return list;
}

// "brimval.BUL.damaged-2026-12-22-103000-4242": sortable, and never the name
// of an earlier one (a number is added until the name is free).
std::string DamagedName(const std::string& path) {
    const std::string date = Sys().clock->DateText();  // MM-DD-YYYY
    std::string time = Sys().clock->TimeText();        // HH:MM:SS
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    std::string stamp = date.size() == 10 ? date.substr(6, 4) + "-" + date.substr(0, 5) : date;
    return path + ".damaged-" + stamp + "-" + time + "-" + std::to_string(::getpid());
}

// Moves a data file that cannot be read aside, without ever replacing a file
// already there; gives the name it now has.
std::string MoveAside(const std::string& dosPath) {
    const std::string path = files::Resolve(dosPath);
    const std::string base = DamagedName(path);
    for (int k = 1; k < 1000; ++k) {
        const std::string aside = k == 1 ? base : base + "-" + std::to_string(k);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) RaiseErrno(errno, PLACE_LOAD, "move aside " + dosPath);
            return aside;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: under the lock, a rename to a
        // name found free is as safe.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
            RaiseErrno(errno, PLACE_LOAD, "move aside " + dosPath);
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0)
            RaiseErrno(errno, PLACE_LOAD, "move aside " + dosPath);
        return aside;
    }
    RaiseFault(err::PermissionDenied, PLACE_LOAD, "no free name to move " + dosPath + " aside");
}

// LoadTopTen's work, with the lock already held. A fresh list is written
// out at once unless the caller replaces the data file under the same lock
// anyway (rewritten), when that first write would only cost a sync.
// `standing` gets the data file's bytes when the list came from them.
TopTenList LoadLocked(bool rewritten = false, std::string* standing = nullptr) {
    const std::string data = TopTenDataFileName();
    std::optional<DoorFault> damage;
    std::optional<std::string> bytes;
    try {
        bytes = files::ReadKept(data, PLACE_LOAD);
    } catch (const DoorFault& f) {
        // More than the reader holds (error 7): far larger than any list the
        // door writes, so as damaged as one that cannot be parsed.
        if (f.Number() != err::OutOfMemory) throw;
        damage = f;
    }
    if (!damage) {
        if (!bytes || bytes->size() < DATA_FILE_MINIMUM) {
            // Missing, or too short to be a list: a fresh one.
            bytes = FreshDataFile();
            if (!rewritten) files::WriteAtomic(data, *bytes, PLACE_CREATE);
        }
        try {
            TopTenList list = ParseDataFile(*bytes, data);
            if (standing) *standing = *bytes;
            return list;
        } catch (const DoorFault& f) {
            damage = f;
        }
    }
    // A list that cannot be read must not stop every later game: it is
    // kept for the sysop under a new name and the list starts again.
    const std::string aside = MoveAside(data);
    LogDoorNotice(damage->Number(), damage->Place(),
                  data + " could not be read (" + damage->what() + "); kept as " + aside +
                      ", a new list starts");
    if (!rewritten) files::WriteAtomic(data, FreshDataFile(), PLACE_CREATE);
    return ParseDataFile(FreshDataFile(), data);
}

// The temporary file of one bulletin. A bulletin that cannot be written
// (its directory gone, no permission) is not worth a game: it is logged and
// skipped. A full disk fails the whole update before anything is replaced.
// Quiet (the mending at start): nothing is logged or raised, the game's end
// tells the sysop.
std::unique_ptr<files::PendingReplace> PrepareBulletin(const std::string& name,
                                                       const std::string& bytes, bool quiet) {
    try {
        return std::make_unique<files::PendingReplace>(name, bytes, PLACE_WRITE);
    } catch (const DoorFault& f) {
        if (quiet) return nullptr;
        if (f.Number() == err::DiskFull) throw;
        LogDoorNotice(f.Number(), f.Place(),
                      "bulletin " + name + " not written (" + f.what() + ")");
        return nullptr;
    }
}

// Where the door may not make a file beside one of the three, that file is
// rewritten in place, and a BBS showing it at that moment may find it torn.
// The sysop hears of it in one line for the update (a game makes one): the
// directory needs the door's write.
void TellOfRewritesInPlace(const std::vector<std::string>& inPlace) {
    std::string names;
    for (const std::string& name : inPlace) names += (names.empty() ? "" : ", ") + name;
    if (names.empty()) return;
    // Standard error too: a directory that takes no new file may not take
    // a new ZUDEZU.ERR either.
    LogNotice(err::PermissionDenied, PLACE_WRITE,
              "no new file can be made beside " + names +
                  ": rewritten in place, so a reader at that moment may find it torn; let the "
                  "door create files in that directory");
}

// The data file, replaced and the replacement made durable: all that the
// next node must find. Gives its name when it was rewritten in place.
std::vector<std::string> WriteTopTenData(const TopTenList& List);
// The same replacement, its directory not synced yet: under the top ten's
// lock the next node needs the new file in place, and the rename is made
// durable (SyncTopTenData) once the lock is let go, so no node waits for
// another's directory sync.
std::unique_ptr<files::PendingReplace> ReplaceTopTenData(const TopTenList& List);
std::vector<std::string> SyncTopTenData(const std::unique_ptr<files::PendingReplace>& data);

// Decimal with one leading blank in place of a plus sign.
std::string SignedText(int64_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

size_t CentreBlanks(const std::string& text) {
    return text.size() < 80 ? (80 - text.size()) / 2 : 0;
}

std::string TitleText() { return Door.ProgramTitle + " Top Ten Scores"; }

std::string DateLine(const std::string& Date, const std::string& Time) {
    return "Last updated on " + Date + " at " + Time;
}

// " 1. Name" .. " 10. Name", the name cut to what the line has room for.
std::string Label(const TopTenList& List, int k) {
    return SignedText(k + 1) + ". " + List.TopNames[k].substr(0, BULLETIN_NAME_WIDTH);
}

std::string ScoreField(const TopTenList& List, int k) {
    return RightAligned(std::to_string(List.TopScores[k]), 10);
}

bool SameName(const std::string& a, const std::string& b) {
    return dropfile::Upper(TopTenName(a)) == dropfile::Upper(TopTenName(b));
}

std::string CallerName() {
    std::string name = TopTenName(Caller.UserName);
    NameCase(name);
    return name;
}

// A bulletin line shown to the caller: the door's own layout, but a name in
// it may come from an older list.
void Show(const std::string& text, int fore) {
    std::string t = safetext::Printable(text);
    DisplayText(t, fore, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void ListNotFound() {
    NewLines(2);
    DisplayText("Sorry, couldn't find the Top Ten List!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    PressEnter();
}

// The bulletin's lines as the list shows them, or nothing when it cannot be
// shown: missing (an update that could not write it has logged that), or
// not what a bulletin is (not a regular file, larger than a text file, cut
// short), which the sysop finds in ZUDEZU.ERR. Either way the caller is told
// the list cannot be found, and the door goes on.
std::optional<std::vector<std::string>> BulletinToShow() {
    std::optional<std::string> bytes;
    try {
        bytes = files::ReadIfExists(TopTenBulletinName, PLACE_PROMPT);
    } catch (const DoorFault& f) {
        LogDoorNotice(f.Number(), f.Place(),
                      "bulletin " + TopTenBulletinName + " not shown (" + f.what() + ")");
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines = files::SplitLines(*bytes, BULLETIN_LINES);
    if (lines.size() < BULLETIN_LINES) {
        LogDoorNotice(err::InputPastEnd, PLACE_PROMPT,
                      "bulletin " + TopTenBulletinName + " not shown (fewer than " +
                          std::to_string(BULLETIN_LINES) + " lines)");
        return std::nullopt;
    }
    return lines;
}

}  // namespace

std::string FreshBulletinName() { return Door.ProgramShortName + ".BLT"; }

std::string BulletinNameIn(const std::string& DataFileBytes) {
    const std::vector<std::string> lines = files::SplitLines(DataFileBytes, 1);
    return lines.empty() ? std::string() : dropfile::Trim(lines[0]);
}

std::string TopTenDataFileName() { return dropfile::Trim(Door.ProgramShortName) + ".BUL"; }

std::string ColourBulletinName(const std::string& PlainName) {
    size_t separator = PlainName.find_last_of("\\/");
    std::string directory =
        separator == std::string::npos ? std::string() : PlainName.substr(0, separator + 1);
    std::string file = separator == std::string::npos ? PlainName : PlainName.substr(separator + 1);
    size_t dot = file.find('.');
    std::string coloured;
    if (dot == std::string::npos)
        coloured = (file.size() < 8 ? file : file.substr(0, 7)) + "G";
    else if (dot + 1 == 9)
        coloured = file.substr(0, 7) + "G" + file.substr(dot);
    else
        coloured = file.substr(0, dot) + "G" + file.substr(dot);
    return directory + coloured;
}

std::vector<std::string> PlainBulletinLines(const TopTenList& List, const std::string& Date,
                                            const std::string& Time) {
    std::string title = TitleText(), date = DateLine(Date, Time);
    std::vector<std::string> lines;
    lines.push_back(std::string(CentreBlanks(title), ' ') + title);
    lines.push_back(std::string(CentreBlanks(date), ' ') + date);
    lines.push_back(std::string(RULE_WIDTH, '='));
    for (int k = 0; k < TOP_TEN; ++k) {
        // Labels start at column 11 (entry 10 at 10); scores at column 57.
        std::string line = std::string(k < 9 ? 10 : 9, ' ') + Label(List, k);
        if (line.size() < 56) line.resize(56, ' ');
        lines.push_back(line + ScoreField(List, k));
    }
    lines.push_back(std::string(RULE_WIDTH, '='));
    return lines;
}

std::vector<std::string> ColourBulletinLines(const TopTenList& List, const std::string& Date,
                                             const std::string& Time) {
    std::string title = TitleText(), date = DateLine(Date, Time);
    std::string rule = ESC + "[1;33;40m" + std::string(RULE_WIDTH, '\xCD');
    std::vector<std::string> lines;
    lines.push_back(ESC + "[1;37;40m" + ESC + "[" + std::to_string(CentreBlanks(title)) + "C" +
                    title);
    lines.push_back(ESC + "[1;32;40m" + ESC + "[" + std::to_string(CentreBlanks(date)) + "C" +
                    date);
    lines.push_back(rule);
    for (int k = 0; k < TOP_TEN; ++k) {
        std::string colour = ESC + (k == 0 ? "[1;31;40m" : "[1;36;40m");
        std::string label = Label(List, k);
        int indent = k < 9 ? 11 : 10;
        int gap = (k < 9 ? 49 : 50) - static_cast<int>(label.size());
        lines.push_back(colour + ESC + "[" + std::to_string(indent) + "C" + label + colour + ESC +
                        "[" + std::to_string(gap) + "C" + ScoreField(List, k));
    }
    lines.push_back(rule);
    return lines;
}

std::vector<std::string> DataFileLines(const TopTenList& List) {
    std::vector<std::string> lines{TopTenBulletinName};
    for (int k = 0; k < TOP_TEN; ++k)
        lines.push_back(SignedText(List.TopScores[k]) + " ," + List.TopNames[k]);
    return lines;
}

std::string TopTenLockFileName() { return TopTenDataFileName() + ".lock"; }

namespace {

std::unique_ptr<files::PendingReplace> ReplaceTopTenData(const TopTenList& List) {
    auto data = std::make_unique<files::PendingReplace>(
        TopTenDataFileName(), files::JoinCrLf(DataFileLines(List)), PLACE_WRITE);
    data->CommitUnsynced();
    return data;
}

std::vector<std::string> SyncTopTenData(const std::unique_ptr<files::PendingReplace>& data) {
    if (!data) return {};
    files::SyncDirectoriesOf({data.get()});
    if (data->InPlace()) return {data->Name()};
    return {};
}

std::vector<std::string> WriteTopTenData(const TopTenList& List) {
    return SyncTopTenData(ReplaceTopTenData(List));
}

}  // namespace

TopTenList LoadTopTen() {
    TopTenLock lock;
    return LoadLocked();
}

std::string BulletinLockFileName() { return TopTenDataFileName() + ".bulletins.lock"; }

namespace {

// The data file's bytes as they stand, and the list in them; nothing when
// there is no list to make bulletins from (missing, too short or damaged:
// the next update, under the top ten's lock, deals with that).
struct StandingList {
    std::string bytes;
    TopTenList list;
};
std::optional<StandingList> ReadStandingList() {
    std::optional<std::string> bytes;
    try {
        bytes = files::ReadKept(TopTenDataFileName(), PLACE_LOAD);
    } catch (const DoorFault&) {
        return std::nullopt;
    }
    if (!bytes || bytes->size() < DATA_FILE_MINIMUM) return std::nullopt;
    try {
        return StandingList{*bytes, ParseDataFile(*bytes, TopTenDataFileName())};
    } catch (const DoorFault&) {
        return std::nullopt;
    }
}

// Both bulletins' lines but the date line: what the list decides.
bool BulletinShows(const std::string& name, const std::vector<std::string>& wanted) {
    std::optional<std::string> bytes;
    try {
        bytes = files::ReadIfExists(name, PLACE_PROMPT);
    } catch (const DoorFault&) {
        return false;
    }
    if (!bytes) return false;
    std::vector<std::string> lines = files::SplitLines(*bytes);
    if (lines.size() != wanted.size()) return false;
    for (size_t k = 0; k < lines.size(); ++k)
        if (k != 1 && lines[k] != wanted[k]) return false;
    return true;
}

bool BulletinsShow(const TopTenList& list) {
    const std::string date = "00-00-0000", time = "00:00";
    return BulletinShows(TopTenBulletinName, PlainBulletinLines(list, date, time)) &&
           BulletinShows(ColourBulletinName(TopTenBulletinName),
                         ColourBulletinLines(list, date, time));
}

// Writes both bulletins from the list: both are written and flushed before
// either is replaced, so a full disk leaves the pair as it was. Gives the
// names rewritten in place.
std::vector<std::string> WriteBulletins(const TopTenList& list, bool quiet) {
    const std::string colour = ColourBulletinName(TopTenBulletinName);
    const std::string date = Sys().clock->DateText();
    const std::string time = Sys().clock->TimeText().substr(0, 5);
    auto plain = PrepareBulletin(TopTenBulletinName,
                                 files::JoinCrLf(PlainBulletinLines(list, date, time)), quiet);
    auto ansi =
        PrepareBulletin(colour, files::JoinCrLf(ColourBulletinLines(list, date, time)), quiet);
    // Each file is whole on disk before its rename; the renames are made
    // durable together, one directory sync for each directory they are in.
    try {
        if (plain) plain->CommitUnsynced();
        if (ansi) ansi->CommitUnsynced();
        files::SyncDirectoriesOf({plain.get(), ansi.get()});
    } catch (const DoorFault&) {
        if (!quiet) throw;
        return {};
    }
    std::vector<std::string> inPlace;
    for (const files::PendingReplace* f : {plain.get(), ansi.get()})
        if (f && f->InPlace()) inPlace.push_back(f->Name());
    return inPlace;
}

// The bulletins from the data file as it stands, under their own lock, so
// that two nodes never write them at once and each writes them from the list
// it read under that lock: an older list never replaces a newer one. A node
// that finds the lock taken leaves them to its holder, who reads the data
// file once more after letting go and makes them again if it changed. So
// the last list written is always published, and no game waits for another's
// bulletins. `onlyIfStale` (at start): left alone when they already show
// the list, and a failure is left for the game's end to tell.
std::vector<std::string> MakeBulletins(bool onlyIfStale) {
    const bool quiet = onlyIfStale;
    std::vector<std::string> inPlace;
    std::optional<std::string> made;
    // Bulletins that show the list need no lock to be seen to: each is
    // replaced whole, so a look sees one list or another, never a mix.
    if (onlyIfStale) {
        std::optional<StandingList> standing = ReadStandingList();
        if (!standing || BulletinsShow(standing->list)) return inPlace;
    }
    // Each round is one more list written meanwhile; a bound keeps a
    // stream of them from holding this node.
    for (int round = 0; round < 100; ++round) {
        FileLock lock(BulletinLockFileName(), FileLock::Mode::Try);
        if (!lock.Held()) break;
        std::optional<StandingList> standing = ReadStandingList();
        if (!standing) break;
        if (!(onlyIfStale && BulletinsShow(standing->list))) {
            for (std::string& name : WriteBulletins(standing->list, quiet))
                if (std::find(inPlace.begin(), inPlace.end(), name) == inPlace.end())
                    inPlace.push_back(name);
        }
        made = standing->bytes;
        lock.Release();
        std::optional<StandingList> now = ReadStandingList();
        if (!now || now->bytes == *made) break;
        onlyIfStale = false;
    }
    return inPlace;
}

}  // namespace

void WriteTopTen(const TopTenList& List) { TellOfRewritesInPlace(WriteTopTenData(List)); }

void RepairBulletins() {
    // Nothing here may keep a caller from the game: the game's end tries
    // again and tells the sysop what fails.
    try {
        TellOfRewritesInPlace(MakeBulletins(true));
    } catch (const DoorFault&) {
    }
}

namespace {

// The list with the caller's score put in its place, when it earns one.
TopTenList WithScore(TopTenList list, int32_t Score) {
    int caller = -1;
    for (int k = 0; k < TOP_TEN && caller < 0; ++k)
        if (SameName(list.TopNames[k], Caller.UserName)) caller = k;

    if (caller < 0 || list.TopScores[caller] < Score) {
        int dropped = caller < 0 ? TOP_TEN - 1 : caller;
        int place = -1;
        for (int g = 0; g < TOP_TEN && place < 0; ++g)
            if (list.TopScores[g] < Score) place = g;
        if (place >= 0) {
            for (int h = dropped; h > place; --h) {
                list.TopScores[h] = list.TopScores[h - 1];
                list.TopNames[h] = list.TopNames[h - 1];
            }
            list.TopScores[place] = Score;
            list.TopNames[place] = CallerName();
        }
    }
    return list;
}

// The replacement made, written and flushed before the lock is taken, from
// the data file as it stood then; nothing when there was no list to make it
// from or no temporary file could be had.
struct ReadyReplace {
    std::string from;
    std::unique_ptr<files::PendingReplace> data;
};
ReadyReplace PrepareTopTenData(int32_t Score) {
    ReadyReplace ready;
    try {
        const std::string name = TopTenDataFileName();
        std::optional<std::string> bytes = files::ReadKept(name, PLACE_LOAD);
        if (!bytes || bytes->size() < DATA_FILE_MINIMUM) return ready;
        const TopTenList list = WithScore(ParseDataFile(*bytes, name), Score);
        ready.data = std::make_unique<files::PendingReplace>(
            name, files::JoinCrLf(DataFileLines(list)), PLACE_WRITE);
        if (ready.data->InPlace()) ready.data.reset();
        ready.from = std::move(*bytes);
    } catch (const DoorFault&) {
        // Made under the lock instead, where a fault is the game's to tell.
        ready.data.reset();
    }
    return ready;
}

}  // namespace

void UpdateTopTen(int32_t Score) {
    std::vector<std::string> inPlace;
    // Most of the work of the replacement (its write and fsync) is done
    // before the lock: under it the data file is read again, and the file
    // made from it is put in place when the list is still the one it was
    // made from, else made anew there. Either way the list replaced is the
    // one the lock found.
    ReadyReplace ready = PrepareTopTenData(Score);
    std::unique_ptr<files::PendingReplace> data;
    {
        TopTenLock lock;
        std::string standing;
        const TopTenList list = LoadLocked(true, &standing);
        if (ready.data && !standing.empty() && standing == ready.from) {
            ready.data->CommitUnsynced();
            data = std::move(ready.data);
        } else {
            ready.data.reset();
            data = ReplaceTopTenData(WithScore(list, Score));
        }
    }
    inPlace = SyncTopTenData(data);
    // The next node needs only the data file; the bulletins are made from
    // it once the lock is let go.
    for (std::string& name : MakeBulletins(false)) inPlace.push_back(name);
    TellOfRewritesInPlace(inPlace);
}

void SetTopTenScore(int32_t Score) {
    std::vector<std::string> inPlace;
    std::unique_ptr<files::PendingReplace> data;
    {
        TopTenLock lock;
        TopTenList list = LoadLocked(true);

        int caller = -1;
        for (int k = 0; k < TOP_TEN && caller < 0; ++k)
            if (SameName(list.TopNames[k], Caller.UserName)) caller = k;
        if (caller >= 0) {
            list.TopScores[caller] = Score;
        } else if (list.TopScores[TOP_TEN - 1] < Score) {
            list.TopScores[TOP_TEN - 1] = Score;
            list.TopNames[TOP_TEN - 1] = CallerName();
        }
        for (int k = 0; k + 1 < TOP_TEN;) {
            if (list.TopScores[k + 1] > list.TopScores[k]) {
                std::swap(list.TopScores[k], list.TopScores[k + 1]);
                std::swap(list.TopNames[k], list.TopNames[k + 1]);
                k = 0;
            } else {
                ++k;
            }
        }
        data = ReplaceTopTenData(list);
    }
    inPlace = SyncTopTenData(data);
    for (std::string& name : MakeBulletins(false)) inPlace.push_back(name);
    TellOfRewritesInPlace(inPlace);
}

void TopTenPrompt(const std::string& Ask) {
    ClearScreen(0);
    if (dropfile::Upper(Ask) == "Y") {
        DisplayText("                Would you like to see the Top Ten List? [Y/n] > ", 14, 0, 0, 0,
                    11, 1, 0, 0, 0, 0);
        InputLine(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
        if (dropfile::Upper(Door.InputResult) == "N") return;
    }

    const std::string data = TopTenDataFileName();
    if (std::optional<std::string> bytes = files::ReadKept(data, PLACE_PROMPT)) {
        if (bytes->size() < DATA_FILE_MINIMUM) {
            files::Remove(data, PLACE_PROMPT);
            ListNotFound();
            return;
        }
        TopTenBulletinName = dropfile::Trim(files::SplitLines(*bytes, 1).at(0));
    }

    std::optional<std::vector<std::string>> lines = BulletinToShow();
    if (!lines) {
        ListNotFound();
        return;
    }
    // The clear and the list are one step: one write.
    OutputStep step;
    ClearScreen(0);
    ShowBulletin(*lines);
}

void ShowBulletin(const std::vector<std::string>& Lines) {
    // The colours of the colour bulletin, line by line.
    static constexpr int COLOURS[BULLETIN_LINES] = {15, 10, 14, 12, 11, 11, 11,
                                                    11, 11, 11, 11, 11, 11, 14};
    // The list is one step: one write (with the clear before it, where the
    // caller began a step for both).
    OutputStep step;
    for (size_t k = 0; k < Lines.size() && k < BULLETIN_LINES; ++k) Show(Lines[k], COLOURS[k]);
    step.End();
    PressEnter();
}
