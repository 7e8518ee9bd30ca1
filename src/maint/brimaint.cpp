// BRIMAINT: the nightly reset. Clears the daily-play log so that every caller
// may play again. Run from the door's directory, normally by the BBS's event.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "usage/usage.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage::Brimaint, stdout);
            return 0;
        }
    }
    const char* log = "player.dat";
    // Creating it first makes the removal succeed on a day nobody played, and
    // fails in the same way as the removal would on a read-only place.
    int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "brimaint: cannot open %s: %s\n", log, std::strerror(errno));
        return 1;
    }
    ::close(fd);
    if (::unlink(log) != 0) {
        std::fprintf(stderr, "brimaint: cannot remove %s: %s\n", log, std::strerror(errno));
        return 1;
    }
    return 0;
}
