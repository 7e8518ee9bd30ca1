// InputLine: the door's one way of waiting for the caller. Each pass of its
// loop keeps the door alive (time limits, status line, carrier) and takes at
// most one character from the caller's line and one key from the sysop's
// keyboard. A pass that found neither blocks until input arrives or the
// clock reaches the next second at which a pass can do anything else (a
// limit, a line reset, a status refresh), so the checks run on the second
// they are due without the loop waking for nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/statusline.h"
#include "display/timecheck.h"
#include "display/utilities.h"
#include "dropfile/callerrecord.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/sysopconsole.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int BackspaceCode = 8;
constexpr int EnterCode = 13;
constexpr size_t MaxWrappedLines = 20;
constexpr int LastColumn = 80;
// Bounds a wait whose figures went wrong (the clock stepped, midnight).
constexpr int32_t MaxWaitSeconds = 60;
constexpr unsigned BusyPassesPerStopCheck = 64;

// The PC's letters above 127 (é, ü, £, ...) are text too: a caller's
// UTF-8 arrives as them, and a CP437 terminal sends them as they are.
bool IsPrintable(int code) { return code >= 32 && code <= 255; }

// The door's own terminal first, then the watchers; the key's origin is
// kept, since a shell or a chat belongs to the sysop who asked for it.
int NextSysopKey() {
    if (const int key = Sys().keys->ReadKey(); key != 0) {
        Door.SysopKeyFrom = 0;
        return key;
    }
    WatchPoint* watch = Sys().watch;
    const int key = watch ? watch->ReadKey() : 0;
    if (key != 0) Door.SysopKeyFrom = static_cast<int16_t>(watch->LastKeyWatcher());
    return key;
}

// How one pass ended.
enum class PassEnd { Idle, Busy, Enter, Return };

class LineInput {
public:
    LineInput(int maxLength, int32_t timeout, int fore, int back, int autoEnter, int echo)
        : maxLength_(maxLength), timeout_(timeout < 0 ? -timeout : timeout), fore_(fore),
          back_(back), autoEnter_(autoEnter), echo_(echo) {}

    void Run(const std::string& prompt, int promptFore, int promptBack, int row, int column) {
        Sys().console->SetCursorVisible(true);
        Door.InputResult.clear();
        startTime_ = SecondsOfDay();
        Door.LastKeyTime = startTime_;
        startColumn_ = Door.CursorColumn;

        std::string shown = prompt;
        DisplayText(shown, promptFore, promptBack, 0, 0, row, column, 0, 0, 0, 1);

        for (;;) {
            switch (Pass()) {
                case PassEnd::Return:
                    return;
                case PassEnd::Enter:
                    Finish();
                    return;
                case PassEnd::Idle:
                    WaitForNextPass();
                    break;
                case PassEnd::Busy:
                    // Input that never stops never reaches the wait, where
                    // a stop is taken: it is asked for every so often.
                    if (++busyPasses_ % BusyPassesPerStopCheck == 0) Sys().waiter->TakeStops();
                    break;
            }
        }
    }

private:
    PassEnd Pass() {
        ServiceCarrierSignal();
        CheckTime(Door.LastKeyTime);

        now_ = SecondsOfDay();
        // Once in each half-minute second, however many passes it has.
        if (now_ % 30 == 0 && refreshedAt_ != now_) {
            StatusLine();
            refreshedAt_ = now_;
        }

        int remote = 0;
        bool received = false;
        if (Caller.LocalMode == 0) {
            if (Sys().serial->ComCarrierLost()) CarrierLossHandler();
            remote = Sys().serial->ComReadChar();
            received = remote != 0;
            if (Door.UseFossil == 1 && remote == '*') remote = 0;
            Door.LastKeyCode = static_cast<int16_t>(remote);
        }

        int local = NextSysopKey();
        int localChar = local > 0 && local < 256 ? local : 0;

        if (remote == BackspaceCode || localChar == BackspaceCode) {
            Backspace();
        } else if (remote == EnterCode || localChar == EnterCode) {
            return PassEnd::Enter;
        } else if (IsPrintable(localChar) || IsPrintable(remote)) {
            if (Printable(IsPrintable(localChar) ? localChar : remote)) return PassEnd::Enter;
        }

        if (local != 0) {
            Door.LastKeyTime = now_;
            Door.LastKeyCode = static_cast<int16_t>(local);
            if (DispatchSysopKey(local) == KeyOutcome::EndInput) return PassEnd::Return;
        }

        if (timeout_ != 0 && now_ - startTime_ > timeout_) {
            Door.InputResult = "-1";
            return PassEnd::Return;
        }
        return received || local != 0 ? PassEnd::Busy : PassEnd::Idle;
    }

    // Blocks until the line or the keyboard has input, or the second at
    // which the next pass has something due. The small margin makes the pass
    // run after the second has turned even when the wait comes back a little
    // early.
    void WaitForNextPass() {
        // The fraction first: should the second turn between the two reads,
        // the wait ends early (one pass for nothing), never late.
        const int intoSecond = Sys().clock->MillisecondsIntoSecond();
        const int32_t now = SecondsOfDay();
        int32_t due = std::min(NextTimeCheckDue(Door.LastKeyTime, now), NextStatusDue(now));
        if (timeout_ != 0) due = std::min(due, startTime_ + timeout_ + 1);
        const int32_t seconds = std::clamp<int32_t>(due - now, 1, MaxWaitSeconds);
        Sys().waiter->WaitForInput(seconds * 1000 - intoSecond + SecondTurnMarginMs);
        CatchUpStatus();
    }

    void Backspace() {
        std::string& text = Door.InputResult;
        if (!text.empty()) {
            // Only what was echoed is taken off the screens; a hidden input
            // leaves the prompt and the tracked cursor alone.
            if (echo_ == 1) EraseLastEcho();
            text.pop_back();
        }
        if (text.empty() && !wrapped_.empty()) {
            text = wrapped_.back();
            int length = static_cast<int>(text.size());
            Door.CursorColumn =
                static_cast<int16_t>(wrapped_.size() == 1 ? length + startColumn_ : length + 1);
            --Door.CursorRow;
            wrapped_.pop_back();
            wrappedLength_ -= length;
            DisplayText("", 15, 0, 0, 0, Door.CursorRow, Door.CursorColumn, 0, 0, 0, 0);
        }
    }

    // The tracked cursor goes back with the erased character whether or not
    // the local screen shows it, so both screens stay where it says.
    void EraseLastEcho() {
        int row = Door.CursorRow, column = Door.CursorColumn;
        if (LocalScreenShown()) {
            LocalBackspace(row, column);
        } else if (column > 1) {
            --column;
        } else if (row > 1) {
            --row;
            column = LastColumn;
        }
        Door.CursorRow = static_cast<int16_t>(row);
        Door.CursorColumn = static_cast<int16_t>(column);
        if (Caller.LocalMode == 0) Sys().serial->ComSendText("\b" + Door.SpaceChar + "\b");
        Sys().console->GotoXY(Door.CursorRow, Door.CursorColumn);
    }

    // Takes one printable character; true when auto-enter ends the input.
    bool Printable(int code) {
        Door.LastKeyTime = now_;
        Door.LiteralText = 1;
        int typed = static_cast<int>(Door.InputResult.size()) + wrappedLength_;
        if (maxLength_ > 0 && autoEnter_ == 0 && typed == maxLength_) {
            DisplayText("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
            return false;
        }
        std::string character(1, static_cast<char>(code));
        if (echo_ == 1) DisplayText(character, fore_, back_, 0, 0, 0, 0, 0, 0, 0, 0);
        Door.LiteralText = 0;
        Door.InputResult += character;

        if (Door.CursorColumn >= LastColumn) WrapAtLastBlank();

        typed = static_cast<int>(Door.InputResult.size()) + wrappedLength_;
        return maxLength_ > 0 && autoEnter_ == 1 && typed >= maxLength_;
    }

    // Moves the word being typed to the next line; the text up to the last
    // blank becomes a wrapped line. A line without a blank stays as it is.
    void WrapAtLastBlank() {
        std::string& text = Door.InputResult;
        size_t blank = text.rfind(' ');
        if (blank == std::string::npos) return;
        if (wrapped_.size() == MaxWrappedLines) {
            RaiseFault(err::SubscriptOutOfRange, place::InputLineWrap,
                       "more than 20 wrapped lines in one input");
        }
        std::string partial = text.substr(blank + 1);
        wrapped_.push_back(text.substr(0, blank + 1));
        wrappedLength_ += static_cast<int>(blank + 1);
        Door.CursorColumn = static_cast<int16_t>(Door.CursorColumn - text.size() + blank + 1);

        Door.LiteralText = 1;
        std::string blanks(partial.size(), ' ');
        DisplayText(blanks, fore_, back_, 0, 0, Door.CursorRow, Door.CursorColumn, 1, 0, 0, 0);
        Door.LiteralText = 1;
        DisplayText(partial, fore_, back_, 0, 0, 0, 0, 0, 0, 0, 0);
        text = partial;
    }

    void Finish() {
        if (Door.NoInputNewline == 1) {
            Door.NoInputNewline = 0;
        } else {
            NewLines(1);
        }
        std::string whole;
        for (const std::string& line : wrapped_) whole += line;
        Door.InputResult = whole + Door.InputResult;
    }

    const int maxLength_;
    const int32_t timeout_;
    const int fore_, back_, autoEnter_, echo_;

    int32_t startTime_ = 0;
    int startColumn_ = 1;
    int32_t now_ = 0;
    int32_t refreshedAt_ = -1;  // second of the day of the last refresh
    std::vector<std::string> wrapped_;
    int wrappedLength_ = 0;
    unsigned busyPasses_ = 0;
};

}  // namespace

void InputLine(int MaxLength, int32_t Timeout, int Fore, int Back, int AutoEnter,
               const std::string& Prompt, int PromptFore, int PromptBack, int Row, int Column,
               int Echo) {
    DoorEntry([&] {
        LineInput input(MaxLength, Timeout, Fore, Back, AutoEnter, Echo);
        input.Run(Prompt, PromptFore, PromptBack, Row, Column);
    });
}
