// BRIMAINT: the nightly reset. Clears the daily-play log so that every caller
// may play again. Run from the door's directory, normally by the BBS's event.
// The door finds the log in any letter case (PLAYER.DAT copied from a DOS
// directory), so every spelling of it goes; what was deleted is said on
// standard output for the event's log.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "usage/usage.h"

namespace {

const char* const Log = "player.dat";

// The directory's entries named like the log without regard to case.
std::vector<std::string> Spellings() {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d))
            if (::strcasecmp(e->d_name, Log) == 0) found.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool Delete(const std::string& name) {
    if (::unlink(name.c_str()) != 0) {
        std::fprintf(stderr, "brimaint: cannot remove %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::printf("brimaint: deleted %s\n", name.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (usage::AskedForHelp(argc, argv)) {
        std::fputs(usage::Brimaint, stdout);
        return 0;
    }
    std::vector<std::string> names = Spellings();
    if (names.empty()) {
        // Creating it first makes the removal succeed on a day nobody played,
        // and fails in the same way as the removal would on a read-only place.
        int fd = ::open(Log, O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "brimaint: cannot open %s: %s\n", Log, std::strerror(errno));
            return 1;
        }
        ::close(fd);
        if (::unlink(Log) != 0) {
            std::fprintf(stderr, "brimaint: cannot remove %s: %s\n", Log, std::strerror(errno));
            return 1;
        }
        std::printf("brimaint: no %s today, nothing to delete\n", Log);
        return 0;
    }
    bool ok = true;
    for (const std::string& n : names) ok = Delete(n) && ok;
    return ok ? 0 : 1;
}
