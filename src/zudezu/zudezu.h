// The door core: start-up, line input, terminal detection and prompts,
// the sysop console, shutdown and the error log.
#pragma once
#include <cstdint>
#include <string>

#include "os/doorfault.h"
#include "zudezu/commandline.h"
#include "zudezu/notices.h"

// The program's arguments; the line alone is argv joined by blanks.
void InitDoor(const commandline::Arguments& Arguments);
void InitDoor(const std::string& CommandLine);

void InputLine(int MaxLength, int32_t Timeout, int Fore, int Back, int AutoEnter,
               const std::string& Prompt, int PromptFore, int PromptBack, int Row, int Column,
               int Echo);

void DetectTerminal();
void PressEnter();

// Both end the program by throwing DoorExit; neither returns.
[[noreturn]] void ExitDoor(const std::string& ExitCode);
[[noreturn]] void DoorError(int ErrorCode, int ErrorLine);
[[noreturn]] void CarrierLossHandler();

// A failure the door got over and went on from: one line in ZUDEZU.ERR
// beginning "ReruDirar: NOTICE # ", laid out as DoorError's, then ": " and
// the text, and the same in the session log as a notice (an error, when
// IsError: something the sysop must mend, though the caller went on).
// Where neither file takes it, the system log. Never raises and never ends
// the door.
void LogDoorNotice(int ErrorCode, int ErrorLine, const std::string& Text, bool IsError = false);

// Runs the carrier-loss handler when the line has raised its signal: the door
// core's "next step" after a serial operation noticed the loss.
void ServiceCarrierSignal();

// Dispatches one local key (step 7 of InputLine) to the sysop console.
void SysopKey(int KeyCode);

// The exception that unwinds to main() when the door ends.
struct DoorExit {
    int code;
};

// Runs body; a DoorFault it throws goes to DoorError. The one handler each
// door-core entry routine wraps itself in.
template <typename F>
void DoorEntry(F&& body) {
    try {
        body();
    } catch (const DoorFault& f) {
        RememberFaultText(f.what());
        DoorError(f.Number(), f.Place());
    }
}
