// The backends of the caller's line, and which one carries this session:
// picked once at start from what the host handed over. A serial device the
// door opens (or one the host opened), the standard streams, or a socket.
// Only descriptors that were open when the program started are the host's
// to hand over; the door's own (a sysop console it opened) never are.
#pragma once
#include <string>
#include <vector>

#include "line/serialline.h"

enum class LineBackend {
    Device,   // the serial device of the COM port, or an inherited one (fd)
    Streams,  // standard input and output
    Socket,   // an inherited socket (fd)
};

struct LineChoice {
    LineBackend backend = LineBackend::Device;
    int fd = -1;  // Device: an inherited serial descriptor, -1 for the COM port's device
    std::string device;  // Device: the path a host names, empty for the COM port's device
    bool operator==(const LineChoice&) const = default;
};

// What an inherited descriptor number holds.
enum class HandedOver { Nothing, Socket, Terminal, Other };

class LineTable {
public:
    virtual ~LineTable() = default;
    // Nothing for a descriptor that was not open at start.
    virtual HandedOver Inherited(int fd) const = 0;
    // The line for the choice; the same line while the choice stays.
    virtual SerialLine& Use(const LineChoice& choice) = 0;
};
