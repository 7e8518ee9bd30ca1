// The shell notice a watcher's F5 puts on the caller's screen: on the row
// after the input it interrupts, without scrolling the caller's screen, on
// terminals of 24 and 25 rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "support/FakePlatform.h"
#include "support/VtScreen.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

constexpr int F1 = 0x3B00, F5 = 0x3F00;
const char* const Notice = "Sysop has exited to DOS ...";

// A watcher that presses F5 at a time and runs its shell at once.
class F5Watch : public WatchPoint {
public:
    explicit F5Watch(FakeClock& clock) : clock_(clock) {}
    int64_t f5AtMs = -1;
    std::function<void()> onShell;
    void Start(int) override {}
    int WaitHandle() const override { return -1; }
    void Service() override {}
    void Draw(const ConsoleModel&) override {}
    int ReadKey() override {
        if (f5AtMs < 0 || clock_.nowMs < f5AtMs) return 0;
        f5AtMs = -1;
        return F5;
    }
    int LastKeyWatcher() const override { return 3; }
    void Hold(int) override {}
    bool RunShell(int) override {
        if (onShell) onShell();
        return true;
    }

private:
    FakeClock& clock_;
};

class ShellNoticeTest : public DoorTest {
protected:
    void SetUp() override {
        RemoteAnsiCaller();
        Caller.UserName = "Ann Caller";
        Caller.LogonMinute = 720;
        Door.DoorStartMinute = 720;
        Door.ProgramTitle = "Brimvale Trivia";
        Sys().watch = &watch;
    }
    void TearDown() override { Sys().watch = nullptr; }

    F5Watch watch{clock};
};

struct Case {
    const char* what;
    bool pressEnter;  // the press-ENTER prompt at row 23; else an input at row 5
    int inputRow;     // the row the interrupted input is on
    int terminalRows;
};

TEST_F(ShellNoticeTest, NoticeGoesOnTheRowAfterTheInputAndNothingScrolls) {
    const Case cases[] = {
        {"an answer at row 5, 25 rows", false, 5, 25},
        {"an answer at row 5, 24 rows", false, 5, 24},
        {"press ENTER, 25 rows", true, 23, 25},
        {"press ENTER, 24 rows", true, 23, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serial.sent.clear();
        ClearScreen(0);
        for (int row = 1; row < c.inputRow; ++row) {
            std::string text = "row " + std::to_string(row);
            DisplayText(text, 15, 0, 0, 0, row, 1, 0, 0, 0, 0);
        }
        // The caller's screen as the caller's terminal shows it while the
        // sysop is in the shell.
        VtScreen screen(c.terminalRows, 80);
        std::vector<std::string> rows;
        int cursorRow = 0;
        watch.onShell = [&] {
            screen.Feed(serial.sent);
            for (int row = 1; row <= c.terminalRows; ++row) rows.push_back(screen.TrimmedRow(row));
            cursorRow = screen.CursorRow();
        };
        watch.f5AtMs = clock.nowMs + 100;
        keys.Press(F1, watch.f5AtMs);  // F1 does nothing; it stops the fake wait there
        serial.Type("\r", clock.nowMs + 1000);  // the press-ENTER after the shell
        serial.Type("ok\r", clock.nowMs + 2000);
        if (c.pressEnter) {
            PressEnter();
        } else {
            DisplayText("Your answer? ", 15, 0, 0, 0, c.inputRow, 1, 0, 0, 0, 0);
            InputLine(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
        }
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.terminalRows)) << "no shell";
        for (int row = 1; row < c.inputRow; ++row)
            EXPECT_EQ(rows[row - 1], "row " + std::to_string(row)) << "row " << row;
        const std::string prompt = c.pressEnter ? "Press (ENTER) to Continue" : "Your answer?";
        EXPECT_NE(rows[c.inputRow - 1].find(prompt), std::string::npos) << rows[c.inputRow - 1];
        EXPECT_EQ(rows[c.inputRow], Notice);
        for (int row = c.inputRow + 2; row <= c.terminalRows; ++row)
            EXPECT_EQ(rows[row - 1], "") << "row " << row;
        EXPECT_GT(cursorRow, c.inputRow);
    }
}

}  // namespace
