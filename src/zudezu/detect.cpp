// Terminal detection (the cursor-position request, then the character set)
// and the press-ENTER prompt.
#include <algorithm>
#include <cstdint>
#include <string>

#include "display/clreol.h"
#include "display/display.h"
#include "display/outputstep.h"
#include "display/timecheck.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/charset.h"
#include "zudezu/watching.h"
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

// A cursor-position answer, ESC "[" row ";" column "R", read as it arrives.
struct PositionAnswer {
    bool opened = false;  // its "[" has come
    bool complete = false;
    int row = 0, column = 0;
    bool inColumn = false;

    void Take(int c) {
        if (complete) return;
        if (!opened) {
            opened = c == '[';
            return;
        }
        if (c >= '0' && c <= '9') {
            int& n = inColumn ? column : row;
            if (n < 10000) n = n * 10 + (c - '0');
        } else if (c == ';' && !inColumn) {
            inColumn = true;
        } else if (c == 'R' && inColumn) {
            complete = true;
        } else {
            *this = PositionAnswer{};  // not an answer after all
        }
    }
};

// Reads what has arrived into the answer; true when done says so.
template <typename Done>
bool ReadAnswer(PositionAnswer& answer, Done done) {
    SerialLine& line = *Sys().serial;
    while (line.ComCharWaiting()) {
        answer.Take(line.ComReadChar());
        if (done(answer)) return true;
    }
    return false;
}

// Waits up to two seconds until done(answer), ending as soon as it is.
template <typename Done>
bool AwaitAnswer(PositionAnswer& answer, Done done) {
    const int64_t start = NowMs();
    for (;;) {
        if (ReadAnswer(answer, done)) return true;
        ServiceCarrierSignal();
        int64_t elapsed = NowMs() - start;
        if (elapsed < 0) elapsed += 24LL * 3600 * 1000;  // midnight passed
        if (elapsed >= AnswerWaitMs) return false;
        Sys().waiter->WaitForInput(
            static_cast<int>(std::min<int64_t>(WaitStepMs, AnswerWaitMs - elapsed)));
    }
}

// The ANSI request: true when an answer's "[" came. column gets the
// terminal's column when the rest of the answer came with it, else 0. What
// is left of the answer is the caller's to drop (DetectTerminal).
bool AnsiAnswered(int& column) {
    SerialLine& line = *Sys().serial;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        line.ComPurgeInput();
        line.ComSendText(Door.EscChar + "[6n");
        ServiceCarrierSignal();
        // The answer takes a round trip: time enough to make the socket.
        if (attempt == 0) StartWatching();
        PositionAnswer answer;
        if (AwaitAnswer(answer, [](const PositionAnswer& a) { return a.opened; })) {
            // The rest of the answer is normally in already; it is not waited for.
            ReadAnswer(answer, [](const PositionAnswer& a) { return a.complete; });
            column = answer.complete ? answer.column : 0;
            return true;
        }
    }
    return false;
}

// U+00E9 is one column wide everywhere and two bytes in UTF-8: a UTF-8
// terminal moves one column for it, an 8-bit one two. It is written where
// the cursor stands (at column 1 when that is not known or too near the
// edge to leave room for two cells), the position is asked for, and the
// cells are blanked and the cursor put back in the same write, so nothing is
// left to see and the cost is one round trip.
LineCharset ProbeCharset(int column) {
    SerialLine& line = *Sys().serial;
    const int at = column >= 1 && column <= 78 ? column : 1;
    const std::string back =
        "\r" + (at > 1 ? Door.EscChar + "[" + std::to_string(at - 1) + "C" : std::string());
    std::string probe = back + "\xC3\xA9" + Door.EscChar + "[6n" + back + "  " + back;
    if (column > at) probe += Door.EscChar + "[" + std::to_string(column - at) + "C";
    line.ComPurgeInput();
    // Where the terminal put the character is its own: the cursor is not
    // the door's to follow through it.
    line.ComSendAsIs(probe);
    ServiceCarrierSignal();
    PositionAnswer answer;
    const bool answered = AwaitAnswer(answer, [](const PositionAnswer& a) { return a.complete; });
    line.ComPurgeInput();
    return answered && answer.column == at + 1 ? LineCharset::Utf8 : LineCharset::Cp437;
}

}  // namespace

void DetectTerminal() {
    DoorEntry([] {
        if (Caller.LocalMode == 1) {
            Caller.AnsiActive = -1;
            StartWatching();
            return;
        }
        int column = 0;
        const bool answered = AnsiAnswered(column);
        const CharsetChoice configured = ConfiguredCharset();
        const bool probe = answered && configured == CharsetChoice::Auto;
        // The rest of an answer is dropped, by the character-set probe's own
        // first step where one follows.
        if (answered && !probe) Sys().serial->ComPurgeInput();
        // A terminal that keeps quiet may still show ANSI: the BBS knows.
        if (answered || Caller.AnsiGraphics == -1) Caller.AnsiActive = -1;

        LineCharset charset = LineCharset::Cp437;
        switch (configured) {
        case CharsetChoice::Cp437: break;
        case CharsetChoice::Utf8: charset = LineCharset::Utf8; break;
        case CharsetChoice::Auto:
            if (probe) charset = ProbeCharset(column);
            break;
        }
        Sys().serial->SetCharset(charset);
        // The terminal answered for itself: its cursor and colours are not
        // known from here on, and the next codes say them in full.
        Sys().serial->ForgetTerminal();
    });
}

void PressEnter() {
    DoorEntry([] {
        // The prompt and its input field are one step: one write, sent by
        // the input's wait.
        OutputStep step;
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
        step.End();
    });
}
