#include "support/FullDisk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/doorfault.h"

namespace e2e {

FullDiskEnd UnderFileSizeLimit(size_t limit, const std::function<void()>& work, int place) {
    pid_t pid = ::fork();
    if (pid < 0) return FullDiskEnd::Died;
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int code = 1;
        try {
            work();
        } catch (const DoorFault& f) {
            code = f.Number() == err::DiskFull && (place < 0 || f.Place() == place) ? 0 : 2;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return FullDiskEnd::Died;
    switch (WEXITSTATUS(status)) {
        case 0: return FullDiskEnd::DiskFull;
        case 1: return FullDiskEnd::NoFault;
        default: return FullDiskEnd::OtherFault;
    }
}

}  // namespace e2e
