// Terminal detection (the cursor-position request) and the press-ENTER prompt.
#include <algorithm>
#include <cstdint>
#include <string>

#include "display/clreol.h"
#include "display/display.h"
#include "display/timecheck.h"
#include "dropfile/CallerRecord.h"
#include "platform/Platform.h"
#include "zudezu/DoorState.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int AnswerWaitMs = 2000;
// The waiter wakes on input anyway; the step only bounds how long a wait
// goes without looking at the carrier signal.
constexpr int WaitStepMs = 100;
constexpr int Attempts = 2;

// Milliseconds since midnight, read so that a second that ticks over between
// the two reads is not mistaken for a jump back.
int64_t NowMs() {
    Clock& clock = *Sys().clock;
    for (;;) {
        int before = clock.MillisecondsIntoSecond();
        int32_t seconds = SecondsOfDay();
        int after = clock.MillisecondsIntoSecond();
        if (after >= before) return seconds * 1000LL + after;
    }
}

// Reads what has arrived; true as soon as one of the characters is the "["
// that opens a cursor-position answer. Everything else is dropped.
bool AnswerArrived() {
    SerialLine& line = *Sys().serial;
    while (line.ComCharWaiting()) {
        if (line.ComReadChar() == '[') return true;
    }
    return false;
}

// Waits up to two seconds for the answer, ending as soon as its "[" is in.
bool AwaitAnswer() {
    const int64_t start = NowMs();
    for (;;) {
        if (AnswerArrived()) return true;
        ServiceCarrierSignal();
        int64_t elapsed = NowMs() - start;
        if (elapsed < 0) elapsed += 24LL * 3600 * 1000;  // midnight passed
        if (elapsed >= AnswerWaitMs) return false;
        Sys().waiter->WaitForInput(
            static_cast<int>(std::min<int64_t>(WaitStepMs, AnswerWaitMs - elapsed)));
    }
}

}  // namespace

void DetectTerminal() {
    DoorEntry([] {
        if (Caller.LocalMode == 1) {
            Caller.AnsiActive = -1;
            return;
        }
        SerialLine& line = *Sys().serial;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            line.ComPurgeInput();
            line.ComSendText(Door.EscChar + "[6n");
            ServiceCarrierSignal();
            if (AwaitAnswer()) {
                Caller.AnsiActive = -1;
                line.ComPurgeInput();
                return;
            }
        }
    });
}

void PressEnter() {
    DoorEntry([] {
        if (Door.CursorRow == 23) NewLines(1);
        int16_t row = Door.CursorRow, column = Door.CursorColumn;
        if (Caller.AnsiActive == -1) {
            ClrEol(23, 1, 0);
            DisplayText(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
        } else {
            if (Door.CursorRow < 23) NewLines(1);
            std::string prompt = std::string(27, ' ') + " Press (ENTER) to Continue ";
            DisplayText(prompt, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        Door.NoInputNewline = 1;
        InputLine(80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
        if (Caller.AnsiActive == -1) {
            ClrEol(23, 1, 0);
            Door.CursorRow = row;
            Door.CursorColumn = column;
        }
    });
}
