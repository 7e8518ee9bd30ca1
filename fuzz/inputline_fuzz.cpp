// InputLine fed arbitrary caller bytes, with sysop keys: the first bytes
// choose the call's parameters, the rest (up to a line "--") is typed on the
// line, and what follows are local key codes, two bytes each. The door waits
// for line after line until the caller has typed everything and hangs up,
// which ends it through the carrier-loss route.
#include <cstddef>
#include <cstdint>

#include "dropfile/callerrecord.h"
#include "fuzz/FuzzDoor.h"
#include "fuzz/Samples.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    fuzz::Session session;
    fuzz::RemoteCaller();
    Caller.DropFileKind = 3;
    Door.DropFilePath = "DOOR.SYS";
    const int maxLength = data[0] % 100;
    const int32_t timeout = static_cast<int8_t>(data[1]);
    const int autoEnter = data[2] & 1;
    const int echo = data[2] >> 1 & 1;
    const int row = data[3] % 26;
    const int column = data[4] % 81;
    Caller.LocalDisplay = data[5] & 1 ? -1 : 0;
    Caller.AnsiActive = data[5] & 2 ? -1 : 0;
    Door.UseFossil = data[5] & 4 ? 1 : 0;
    std::vector<std::string> part = fuzz::Parts(data + 6, size - 6, 2);
    for (unsigned char c : part[0]) fuzz::M().line.incoming.push_back(c);
    for (size_t k = 0; k + 1 < part[1].size(); k += 2)
        fuzz::M().keys.codes.push_back(static_cast<unsigned char>(part[1][k]) |
                                       static_cast<unsigned char>(part[1][k + 1]) << 8);
    fuzz::Run([&] {
        for (int k = 0; k < 1000; ++k)
            InputLine(maxLength, timeout, 15, 0, autoEnter, "Answer: ", 14, 0, row, column, echo);
    });
    return 0;
}
