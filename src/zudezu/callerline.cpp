#include "zudezu/callerline.h"

#include <string>

#include "dropfile/callerrecord.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/commandline.h"
#include "zudezu/doorstate.h"

namespace {

constexpr int16_t LinePlace = 0;

LineChoice Line(LineBackend backend, int fd) { return {backend, fd, ""}; }

HandedOver Inherited(int fd) {
    return Sys().lines ? Sys().lines->Inherited(fd) : HandedOver::Nothing;
}

// The standard streams: a socket there is a socket line.
LineChoice Streams() {
    Door.UseFossil = 1;
    if (Inherited(0) == HandedOver::Socket) return Line(LineBackend::Socket, 0);
    return Line(LineBackend::Streams, -1);
}

[[noreturn]] void NoSocket(const std::string& who, long handle) {
    RaiseFault(err::NoCallerLine, LinePlace,
               who + " names descriptor " + std::to_string(handle) +
                   " as the caller's socket, but the door was not started with a socket there");
}

bool IsDescriptor(long handle) { return handle >= 0 && handle <= 65535; }

}  // namespace

LineChoice ChooseCallerLine() {
    const long handle = Caller.DropLineHandle;
    const bool fossil = Door.UseFossil == 1;

    // ViSiON/3 names the socket it passes in the environment.
    const std::string named = Sys().system ? Sys().system->Getenv("DOOR_SOCKET_FD") : "";
    if (!named.empty()) {
        const long fd = std::stol("0" + named.substr(0, 6));
        if (named.find_first_not_of("0123456789") != std::string::npos ||
            Inherited(static_cast<int>(fd)) != HandedOver::Socket)
            RaiseFault(err::NoCallerLine, LinePlace,
                       "DOOR_SOCKET_FD=" + named +
                           " names no socket the door was started with");
        Caller.LocalMode = 0;
        return Line(LineBackend::Socket, static_cast<int>(fd));
    }

    switch (Caller.DropLine) {
        case dropline::Door32Telnet:
            if (IsDescriptor(handle) && Inherited(static_cast<int>(handle)) == HandedOver::Socket)
                return Line(LineBackend::Socket, static_cast<int>(handle));
            // A host running the door on its standard streams may write any
            // handle; "/FD" says where the caller is.
            if (fossil) return Streams();
            NoSocket("DOOR32.SYS " + files::Shown(Door.DropFilePath) + " (comm type 2)", handle);
        case dropline::Door32Serial:
            if (IsDescriptor(handle) && Inherited(static_cast<int>(handle)) == HandedOver::Terminal)
                return Line(LineBackend::Device, static_cast<int>(handle));
            break;
        case dropline::Stdio:
            return Streams();
        case dropline::Socket:
            if (IsDescriptor(handle) && Inherited(static_cast<int>(handle)) == HandedOver::Socket)
                return Line(LineBackend::Socket, static_cast<int>(handle));
            NoSocket("BBSDEV.DRP " + files::Shown(Door.DropFilePath), handle);
        case dropline::SerialDevice:
            return {LineBackend::Device, -1, Caller.DropLineDevice};
        default:
            break;
    }
    if (fossil) return Streams();
    return Line(LineBackend::Device, -1);
}

namespace {
LineChoice picked;
bool pickedYet = false;
}

const LineChoice& PickedCallerLine() { return picked; }
bool CallerLinePicked() { return pickedYet; }

LineChoice PickCallerLine() {
    const LineChoice choice = ChooseCallerLine();
    picked = choice;
    pickedYet = true;
    if (Sys().lines) Sys().serial = &Sys().lines->Use(choice);
    if (Sys().serial) {
        const std::string wire = Sys().system ? Sys().system->Getenv("RERUDIRAR_WIRE") : "";
        Sys().serial->SetLiteralWire(commandline::IsLiteral(Door.CommandLine) ||
                                     dropfile::SameLetters(wire, "literal"));
    }
    return choice;
}
