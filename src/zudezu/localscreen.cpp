#include "zudezu/localscreen.h"

#include <sys/stat.h>

#include <cstdio>

#include "display/utilities.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/notices.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace localscreen {

void Clear() {
    ConsoleModel* console = Sys().console;
    if (!console) return;
    console->SetAttribute(0x07);
    console->ClearWindow();
}

void PrintAt(int Row, int Column, const std::string& Text, uint8_t Attribute) {
    ConsoleModel* console = Sys().console;
    if (!console) return;
    console->GotoXY(Row, Column);
    console->SetAttribute(Attribute);
    console->Write(Text);
    console->SetAttribute(0x0F);
}

void PrintLine(const std::string& Text) {
    ConsoleModel* console = Sys().console;
    if (!console) return;
    console->Write(Text + "\r\n");
}

void ErrorBanner() {
    int attribute = 0;
    MakeAttribute(31, 4, attribute);
    BlockText("ERROR!", "#", 8, 20, attribute);
}

}  // namespace localscreen

namespace {

// How long the last close waits for the caller's line to take the farewell:
// some hosts stop relaying the moment the door's process ends.
constexpr int FarewellWaitMs = 2000;

}  // namespace

void EndDoorProgram(const std::string& Note) {
    Platform& p = Sys();
    // Each step is tried on its own: the program ends even when one fails.
    try {
        if (p.serial && p.serial->IsOpen()) {
            p.serial->WaitAtClose(FarewellWaitMs);
            p.serial->ComClose();
        }
    } catch (...) {
    }
    // The caller is gone; the sysop learns how the session went.
    try {
        sessionlog::WriteSessionLine();
    } catch (...) {
    }
    try {
        FlushConsole();
        if (p.mirror) p.mirror->Suspend();
    } catch (...) {
    }
    if (!Note.empty()) SysopNotice(Note);
    // The terminal is free: notes held back while the screen was on it.
    if (p.notices) p.notices->Release();
    throw DoorExit{0};
}
