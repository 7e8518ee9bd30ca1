#include "check/doorfiles.h"

#include <optional>
#include <map>
#include <string>
#include <vector>

#include "check/access.h"
#include "files/files.h"
#include "game/bltsubs.h"
#include "game/gamefiles.h"
#include "game/league.h"
#include "game/questions.h"
#include "os/doorfault.h"
#include "zudezu/sessionlog.h"

namespace check {

namespace {

constexpr int16_t TopTenPlace = 1401;

// How the door writes a file: appended under a lock (or opened for its
// lock), or replaced by a new file made beside it.
enum class Writing { Appended, Replaced };

struct DoorFile {
    std::string name;     // as the door names it
    std::string setting;  // what gave the name, when not the door itself
    Writing writing;
};

// The top ten's bulletins as the data file now names them (a missing or
// short one is made afresh, naming the door's own).
std::string PlainBulletin() {
    std::optional<std::string> bytes;
    try {
        bytes = files::ReadIfExists(TopTenDataFileName(), TopTenPlace);
    } catch (const DoorFault&) {
        // Moved aside by the next game, which starts a fresh list.
    }
    if (!bytes || bytes->size() < 10) return FreshBulletinName();
    const std::string named = BulletinNameIn(*bytes);
    return named.empty() ? FreshBulletinName() : named;
}

std::vector<DoorFile> RewrittenFiles(System& os) {
    std::vector<DoorFile> list = {
        {"ZUDEZU.ERR", "", Writing::Appended},
        {PLAY_LOG, "", Writing::Appended},
        {ASKED_LOG, "", Writing::Appended},
        {TopTenDataFileName(), "", Writing::Replaced},
        {TopTenLockFileName(), "", Writing::Appended},
    };
    // The session log, where RERUDIRAR_LOG puts it.
    list.push_back({sessionlog::Path(), os.Getenv("RERUDIRAR_LOG").empty() ? "" : "RERUDIRAR_LOG",
                    Writing::Appended});
    const std::string plain = PlainBulletin();
    list.push_back({plain, "line 1 of " + TopTenDataFileName(), Writing::Replaced});
    list.push_back({ColourBulletinName(plain), "from line 1 of " + TopTenDataFileName(),
                    Writing::Replaced});
    // The league log only where the board plays in a league.
    if (files::Exists(LEAGUE_CONFIG)) list.push_back({LEAGUE_LOG, LEAGUE_CONFIG, Writing::Appended});
    return list;
}

std::string Named(const DoorFile& f) {
    return f.setting.empty() ? f.name : f.name + " (" + f.setting + ")";
}

// Each directory is reported once, whichever files it holds.
class Directories {
public:
    explicit Directories(Report& found) : found_(found) {}
    // True when new files can be made in the directory.
    bool Writable(const std::string& dir, const std::string& why) {
        if (auto known = writable_.find(dir); known != writable_.end()) return known->second;
        bool ok = true;
        if (!IsDirectoryPath(dir)) {
            found_.Problem("directory " + dir + " (for " + why + ") does not exist: make it, or "
                           "correct the setting that names it");
            ok = false;
        } else if (const int e = CreateRefusal(dir); e != 0) {
            found_.Problem((dir == "." ? "door directory " + DoorDirectory() : "directory " + dir) +
                           ": " + RunningUser() + " cannot create files there (needed for " +
                           why + "): " + WriteAdvice(e, dir, true));
            ok = false;
        }
        writable_.emplace(dir, ok);
        return ok;
    }

private:
    Report& found_;
    std::map<std::string, bool> writable_;
};

}  // namespace

void CheckDoorFiles(System& os, Report& found) {
    Directories dirs(found);
    dirs.Writable(".", "the logs, the top ten and its bulletins");
    for (const DoorFile& f : RewrittenFiles(os)) {
        const std::string path = files::Resolve(f.name);
        const std::string dir = files::DirectoryOf(path);
        if (!Present(path)) {
            dirs.Writable(dir, Named(f));
            continue;
        }
        if (IsDirectoryPath(path)) {
            found.Problem(Named(f) + " is a directory: the door needs a file of that name; "
                          "move the directory away");
            continue;
        }
        if (const int e = WriteRefusal(path); e != 0) {
            found.Problem(Named(f) + ": " + RunningUser() + " cannot write it: " +
                          WriteAdvice(e, path, false));
            continue;
        }
        // A file replaced where no new file can be made is rewritten in
        // place, and a reader at that moment may find it torn.
        if (f.writing == Writing::Replaced) dirs.Writable(dir, "replacing " + Named(f) + " whole");
    }
}

}  // namespace check
