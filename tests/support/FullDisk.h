// A full disk as a test can make one: the work runs in a child process
// whose files may not grow past a limit (SIGXFSZ ignored, so a write past it
// fails as on a full disk), and the test learns what the work raised.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace e2e {

enum class FullDiskEnd {
    DiskFull,    // the full-disk fault (at the place asked for, if any)
    OtherFault,  // another fault, or the full-disk one at another place
    NoFault,     // the work ended without a fault
    Died,        // the child did not exit normally
};

// `place` -1 accepts the full-disk fault at any place.
FullDiskEnd UnderFileSizeLimit(size_t limit, const std::function<void()>& work, int place = -1);

}  // namespace e2e
