#include "support/E2eSysop.h"

#include <cstdio>
#include <filesystem>

#include "support/E2eFiles.h"

namespace e2e {

namespace {
const char* const EnterPrompt = "Press (ENTER) to Continue";
}  // namespace

MovableClock::MovableClock(const std::string& dir, const std::string& start)
    : path_(dir + "/faketime.rc") {
    Set(start);
}

void MovableClock::Set(const std::string& when) {
    // Replaced whole: the door may read the file at any moment.
    const std::string part = path_ + ".new";
    WriteFile(part, "@" + when + "\n");
    std::filesystem::rename(part, path_);
}

void MovableClock::Apply(DoorRun& run) const {
    run.fakeTime.clear();
    run.env["LD_PRELOAD"] = FaketimeLibrary();
    run.env["FAKETIME_TIMESTAMP_FILE"] = path_;
    run.env["FAKETIME_NO_CACHE"] = "1";
    // Waits and time-outs of the door keep real time.
    run.env["DONT_FAKE_MONOTONIC"] = "1";
}

std::string SysopRow(PtyDoor& door, int row) { return door.SysopScreen().TrimmedRow(row); }
std::string CallerRow(PtyDoor& door, int row) { return door.CallerScreen().TrimmedRow(row); }

std::string ScreenText(const VtScreen& screen) {
    std::string out;
    for (int row = 1; row <= screen.Rows(); ++row) out += screen.TrimmedRow(row) + "\n";
    return out;
}

bool SysopMirrorsCaller(PtyDoor& door) {
    for (int row = 1; row <= 23; ++row)
        if (door.SysopScreen().TrimmedRow(row) != door.CallerScreen().TrimmedRow(row)) return false;
    return true;
}

::testing::AssertionResult WaitMirror(PtyDoor& door, int ms) {
    if (WaitUntil(door, [&] { return SysopMirrorsCaller(door); }, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sysop's screen differs from the caller's\n"
                                         << door.Dump();
}

bool SysopShowsAt(PtyDoor& door, int row, int column, const std::string& text) {
    return door.SysopScreen().RowText(row).substr(static_cast<size_t>(column - 1), text.size()) ==
           text;
}

::testing::AssertionResult WaitSysopAt(PtyDoor& door, int row, int column,
                                       const std::string& text, int ms) {
    if (WaitUntil(door, [&] { return SysopShowsAt(door, row, column, text); }, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sysop's row " << row << " column " << column
                                         << " never showed \"" << text << "\"\n"
                                         << door.Dump();
}

bool PromptWaiting(PtyDoor& door) {
    const VtScreen& screen = door.CallerScreen();
    size_t at = screen.RowText(23).find(EnterPrompt);
    // The cursor placed after the prompt is the last thing the door sends
    // before it waits.
    return at != std::string::npos && screen.CursorRow() == 23 &&
           screen.CursorColumn() == static_cast<int>(at) + 27;
}

::testing::AssertionResult ContinuePrompt(PtyDoor& door) {
    if (!WaitUntil(door, [&] { return PromptWaiting(door); }))
        return ::testing::AssertionFailure() << "no press-ENTER prompt\n" << door.Dump();
    // The next screen may put its own prompt on the same row at once, so
    // what shows that the door took the ENTER is the prompt being erased
    // (an erase to the end of the line); the colour codes that close the
    // prompt itself may still be on their way.
    const size_t sent = door.CallerBytes().size();
    door.Type("\r");
    auto erased = [&] {
        const std::string& bytes = door.CallerBytes();
        return bytes.find("\x1b[0K", sent) != std::string::npos ||
               bytes.find("\x1b[K", sent) != std::string::npos;
    };
    if (!WaitUntil(door, erased))
        return ::testing::AssertionFailure() << "the prompt was not erased after ENTER\n"
                                             << door.Dump();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenGame(PtyDoor& door) {
    if (!door.WaitForText("OPENING")) return ::testing::AssertionFailure() << door.Dump();
    if (auto r = ContinuePrompt(door); !r) return r;
    if (!door.WaitForText("INSTRUCTIONS")) return ::testing::AssertionFailure() << door.Dump();
    return ContinuePrompt(door);
}

::testing::AssertionResult NextQuestion(PtyDoor& door, const std::string& previous,
                                        std::string& shown, char& right) {
    bool asked = WaitUntil(door, [&] {
        std::string text = CallerRow(door, 7);
        return text.rfind("  Question ", 0) == 0 && text != previous &&
               text.find("right?") != std::string::npos &&
               door.CallerScreen().RowText(13).substr(19, 16) == "[ ] Enter Choice";
    });
    if (!asked) return ::testing::AssertionFailure() << "no new question\n" << door.Dump();
    shown = CallerRow(door, 7);
    int file = 0, record = 0;
    if (std::sscanf(shown.c_str(), "  Question %d-%d", &file, &record) != 2)
        return ::testing::AssertionFailure() << "unreadable question: " << shown;
    right = RightLetter(file, record);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FinishGame(PtyDoor& door) {
    if (!door.WaitForText("Sorry, you're out of questions for today!"))
        return ::testing::AssertionFailure() << door.Dump();
    if (auto r = ContinuePrompt(door); !r) return r;
    if (!door.WaitForText("Would you like to see the Top Ten List? [Y/n]"))
        return ::testing::AssertionFailure() << door.Dump();
    door.Type("n");
    if (!door.WaitForText("Thank you for using Brimvale Trivia"))
        return ::testing::AssertionFailure() << door.Dump();
    if (!door.WaitForExit()) return ::testing::AssertionFailure() << "still running\n" << door.Dump();
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
