// DOS-style paths on a POSIX file system: "\\" separators, and names found
// without regard to letter case, searched for once a run.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/files.h"
#include "files/filescommon.h"
#include "os/doorfault.h"
#include "os/stopsignal.h"

namespace files {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

using detail::Join;
using detail::RaisePathErrno;
using detail::RequireRegular;

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// How many directories FindFolded has read, for tests of the search's cost.
int directorySearches = 0;

// Which directory the working one is: a relative path's answer holds for
// the directory it was looked for in.
struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<DirectoryId> WorkingDirectory() {
    struct stat st;
    if (::stat(".", &st) != 0) return std::nullopt;
    return DirectoryId{st.st_dev, st.st_ino};
}

// Walks the path's components, matching each without regard to case;
// `matched` says whether every one was found. `missing` says the whole path
// is known not to be there as spelled.
std::string Search(const std::string& path, bool& matched, bool missing);

// The entry of `dir` whose name equals `name` without regard to letter case,
// or empty when there is none. An exact match wins over a case-folded one.
std::string FindFolded(const std::string& dir, const std::string& name) {
    ++directorySearches;
    std::string found;
    detail::ForEachName(dir, [&](const char* entry) {
        if (found == name || ::strcasecmp(entry, name.c_str()) != 0) return;
        found = entry;
    });
    return found;
}

// The path as spelled, with DOS separators made Linux ones.
std::string Slashed(const std::string& dosPath) {
    std::string path = dosPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// What the searches found. A path is searched for once a run (a node
// directory may hold thousands of names). One found under another case is
// searched for again only when nothing is at the place found any more. One
// with no match keeps its answer: the door's own files appear under the
// spelling every node uses, which the first look finds.
struct Found {
    std::string path;
    bool matched;
};
std::unordered_map<std::string, Found> found;
// The spellings (as given) that were found under another case, so that an
// open goes there first instead of failing on the spelling every time.
std::unordered_set<std::string> foundElsewhere;
// How the sysop wrote paths the door upper-cases.
std::unordered_map<std::string, std::string> writtenAs;
// The settings that gave paths, for messages.
std::unordered_map<std::string, std::string> givenBy;

// A relative path's answer holds for the directory it was looked for in,
// known by its identity (the door never changes directory, but its tests
// do): no name of the working directory is asked for.
std::string FoundKey(const std::string& path, const std::optional<DirectoryId>& here) {
    if (path[0] == '/' || !here) return path;
    return std::to_string(here->device) + ':' + std::to_string(here->inode) + '\0' + path;
}

// Where a path that is not there as spelled was written or found before;
// nothing when it never was.
std::optional<std::string> KnownPlace(const std::string& spelled) {
    if (auto written = writtenAs.find(spelled); written != writtenAs.end()) return written->second;
    if (!foundElsewhere.count(spelled)) return std::nullopt;
    auto known = found.find(FoundKey(spelled, spelled[0] == '/' ? std::nullopt : WorkingDirectory()));
    if (known == found.end() || !known->second.matched) return std::nullopt;
    return known->second.path;
}

// Resolve for a slashed path; `missing` says it was just found not to be
// there as spelled, so that is not looked at again.
std::string ResolveMissing(const std::string& path, bool missing, detail::Look* look = nullptr);

// Makes `attempt` (an open or a stat: >= 0, or -1 with errno set) at the
// place a DOS path names. Nearly every file is where it is spelled, so that
// is tried at once, after any place the path was written or found under
// before; only a name that is not there is looked for under other letter
// cases. `tried` gets the place tried last: where a missing file belongs.
template <typename Attempt>
int AtFoundPlace(const std::string& dosPath, Attempt attempt, std::string* tried = nullptr) {
    const std::string spelled = Slashed(dosPath);
    std::string place;
    int result = -1;
    // True when the attempt at `at` settles it: done, or failed for a reason
    // other than nothing being there.
    auto settled = [&](const std::string& at) {
        place = at;
        result = attempt(at);
        return result >= 0 || errno != ENOENT;
    };
    const std::optional<std::string> known = KnownPlace(spelled);
    if (!(known && settled(*known)) && !settled(spelled)) {
        const std::string found = ResolveMissing(spelled, true);
        if (found == spelled)
            errno = ENOENT;
        else
            settled(found);
    }
    if (tried) *tried = place;
    return result;
}

}  // namespace

namespace detail {

int OpenFound(const std::string& dosPath, int flags, std::string* tried) {
    return AtFoundPlace(
        dosPath, [flags](const std::string& at) { return detail::OpenRetrying(at, flags); }, tried);
}

int StatFound(const std::string& dosPath, struct stat& st) {
    return AtFoundPlace(dosPath, [&st](const std::string& at) { return ::stat(at.c_str(), &st); });
}

int OpenForReading(const std::string& dosPath) {
    return OpenFound(dosPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}


int OpenExisting(const std::string& dosPath, int16_t place, struct stat* found) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        RaiseErrno(errno, place, "open " + Shown(dosPath));
    }
    const struct stat st = RequireRegular(fd, dosPath, place);
    if (found) *found = st;
    return fd;
}

}  // namespace detail

using detail::OpenForReading;
using detail::OpenFound;

std::string Resolve(const std::string& dosPath) { return ResolveMissing(Slashed(dosPath), false); }

std::string detail::ResolveLooked(const std::string& dosPath, Look& look) {
    look = {};
    return ResolveMissing(Slashed(dosPath), false, &look);
}

namespace {

std::string ResolveMissing(const std::string& path, bool missing, detail::Look* look) {
    if (path.empty()) return path;
    // Only a look made here (an lstat) tells the caller what is at the path.
    bool lookedMissing = false;
    if (!missing) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (look) *look = {true, true, st};
            return path;
        }
        lookedMissing = errno == ENOENT;
    }
    missing = true;
    if (auto written = writtenAs.find(path);
        written != writtenAs.end() && PathExists(written->second))
        return written->second;

    const std::optional<DirectoryId> here =
        path[0] == '/' ? std::nullopt : WorkingDirectory();
    const std::string key = FoundKey(path, here);
    auto missingAsSpelled = [&](const std::string& resolved) {
        if (look && lookedMissing && resolved == path) *look = {true, false, {}};
        return resolved;
    };
    if (auto known = found.find(key); known != found.end()) {
        if (!known->second.matched) return missingAsSpelled(known->second.path);
        if (PathExists(known->second.path)) return known->second.path;
    }
    bool matched = false;
    std::string resolved = Search(path, matched, missing);
    found[key] = {resolved, matched};
    if (matched && resolved != path) foundElsewhere.insert(path);
    return matched ? resolved : missingAsSpelled(resolved);
}

}  // namespace

std::string Shown(const std::string& dosPath) {
    const std::string path = Slashed(dosPath);
    std::string shown = dosPath;
    if (auto written = writtenAs.find(path); written != writtenAs.end()) shown = written->second;
    if (auto setting = givenBy.find(path); setting != givenBy.end())
        shown += " (" + setting->second + ")";
    return shown;
}

void GivenBy(const std::string& dosPath, const std::string& setting) {
    givenBy[Slashed(dosPath)] = setting;
}

void WrittenAs(const std::string& dosPath, const std::string& written) {
    const std::string path = Slashed(dosPath), spelling = Slashed(written);
    if (path == spelling || path.size() != spelling.size() ||
        ::strcasecmp(path.c_str(), spelling.c_str()) != 0)
        return;
    writtenAs[path] = spelling;
}

int detail::DirectorySearches() { return directorySearches; }

namespace {

std::string Search(const std::string& path, bool& matched, bool missing) {
    // Walk the components, matching each without regard to case; once one is
    // missing, the rest is kept as spelled (a file about to be created).
    std::string built = path[0] == '/' ? "/" : "";
    size_t pos = 0;
    bool matching = true;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        bool last = end == path.size();
        pos = end + 1;
        if (part.empty()) {
            if (last) break;
            continue;
        }
        std::string candidate = Join(built, part);
        // The whole path as spelled was just looked at: its last name, in a
        // directory reached as spelled, is known to be missing.
        const bool knownMissing = missing && last && candidate == path;
        if (matching && part != "." && part != ".." && (knownMissing || !PathExists(candidate))) {
            std::string folded = FindFolded(built, part);
            if (folded.empty())
                matching = false;
            else
                candidate = Join(built, folded);
        }
        built = candidate;
        if (last) break;
    }
    if (path.back() == '/' && !built.empty() && built.back() != '/') built += '/';
    matched = matching;
    return built;
}

}  // namespace

std::optional<std::vector<std::string>> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    const bool read = detail::ForEachName(dir, [&names](const char* name) {
        if (std::string_view(name) != "." && std::string_view(name) != "..") names.push_back(name);
    });
    if (!read) return std::nullopt;
    return names;
}

int DirectoryWritable(const std::string& dir) {
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool Exists(const std::string& dosPath) {
    int fd = OpenForReading(dosPath);
    if (fd < 0) return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return regular;
}

bool IsDirectory(const std::string& dosPath) {
    struct stat st;
    return ::stat(Resolve(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenRegular(const std::string& dosPath, int flags, int16_t place) {
    int fd = OpenFound(dosPath, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, place, "open " + Shown(dosPath));
    RequireRegular(fd, dosPath, place);
    return fd;
}

void Remove(const std::string& dosPath, int16_t place) {
    std::string path = Resolve(dosPath);
    if (::unlink(path.c_str()) != 0) RaisePathErrno(errno, place, "delete " + Shown(dosPath), path);
}

bool RemoveIfThere(const std::string& dosPath, int16_t place) {
    std::string path = Resolve(dosPath);
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    RaisePathErrno(errno, place, "delete " + Shown(dosPath), path);
}

}  // namespace files
