// Helpers for end-to-end runs that involve the sysop at the PC: the keys as
// an xterm sends them, a clock the test can move while the door runs
// (libfaketime reading its time from a file), waits on either screen, and
// the few steps of a game that the tests need to reach a prompt.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/PtyDoor.h"

namespace e2e {

// What an xterm (TERM=xterm, normal cursor mode) sends for a key.
namespace xterm {
inline const std::string Up = "\x1b[A";
inline const std::string Down = "\x1b[B";
inline const std::string Right = "\x1b[C";
inline const std::string Left = "\x1b[D";
inline const std::string Home = "\x1b[H";
inline const std::string F3 = "\x1bOR";
inline const std::string F4 = "\x1bOS";
inline const std::string F5 = "\x1b[15~";
inline const std::string F7 = "\x1b[18~";
inline const std::string F8 = "\x1b[19~";
inline const std::string F9 = "\x1b[20~";
inline const std::string F10 = "\x1b[21~";
inline const std::string AltX = "\x1bx";
inline const std::string AltN = "\x1bn";
inline const std::string Esc = "\x1b";
}  // namespace xterm

// The door's clock under libfaketime, read from a file on every call so
// that the test can move it while the door runs. The clock starts at
// `start` ("YYYY-MM-DD HH:MM:SS") and runs on in real time from there.
class MovableClock {
public:
    MovableClock(const std::string& dir, const std::string& start);
    // Puts the clock at `when`; it runs on from there.
    void Set(const std::string& when);
    // The environment a run needs to use this clock (instead of fakeTime).
    void Apply(DoorRun& run) const;

private:
    std::string path_;
};

// Waits until done() holds, pumping both terminals; false at the deadline
// or when the program ended without it.
template <typename F>
bool WaitUntil(PtyDoor& door, F done, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        if (!door.Running()) {
            door.Pump(0);
            door.Pump(0);
            return done();
        }
        door.Pump(50);
    }
    return true;
}

// Row (1-based) of the sysop's terminal, the right blanks removed.
std::string SysopRow(PtyDoor& door, int row);
std::string CallerRow(PtyDoor& door, int row);
// The whole screen as rows joined by "\n", for comparisons.
std::string ScreenText(const VtScreen& screen);

// True when rows 1-23 of the sysop's terminal show what the caller's show.
bool SysopMirrorsCaller(PtyDoor& door);
::testing::AssertionResult WaitMirror(PtyDoor& door, int ms = 10000);

// True when the sysop's row shows `text` from `column`.
bool SysopShowsAt(PtyDoor& door, int row, int column, const std::string& text);
::testing::AssertionResult WaitSysopAt(PtyDoor& door, int row, int column,
                                       const std::string& text, int ms = 10000);

// The press-ENTER prompt on the caller's row 23, drawn whole and waiting.
bool PromptWaiting(PtyDoor& door);
// The caller answers the prompt; the door must answer with output.
::testing::AssertionResult ContinuePrompt(PtyDoor& door);
// From the start through the opening screen and the instructions.
::testing::AssertionResult OpenGame(PtyDoor& door);
// Waits for a question other than `previous` on the caller's row 7 and its
// choice prompt; gives the row's text and the right letter.
::testing::AssertionResult NextQuestion(PtyDoor& door, const std::string& previous,
                                        std::string& shown, char& right);
// After the last question: the top-ten list declined, the farewell, the end.
::testing::AssertionResult FinishGame(PtyDoor& door);

}  // namespace e2e
