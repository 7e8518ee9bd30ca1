// A remote caller playing with DOOR.SYS while the sysop sits at the sysop
// terminal: the door's directory, a clock the test can move, the door
// started over two pseudo-terminals, and the steps to a question.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"

class SysopDoorTest : public ::testing::Test {
protected:
    static constexpr const char* Start = "2026-12-22 10:00:00";

    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 1);
        doorSys = e2e::DoorSysLines();
        doorSys[43] = "09:58";  // logged on two minutes before the door started
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        clock = std::make_unique<e2e::MovableClock>(dir.Path(), Start);
    }

    // Direct: the caller on COM1, the sysop on the door's own terminal.
    // Stdio: the caller on standard input and output ("/FD"), the sysop on
    // the device RERUDIRAR_CONSOLE names.
    void Launch(e2e::CallerLine line = e2e::CallerLine::Direct) {
        e2e::DoorRun run = extra;
        run.env["SHELL"] = "/bin/sh";  // the sysop's shell (F5)
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        if (line == e2e::CallerLine::Stdio) run.args.push_back("/FD");
        run.line = line;
        run.sysopTerminal = true;
        clock->Apply(run);
        door = std::make_unique<e2e::PtyDoor>(run);
    }

    // Settings a test adds to the run before Launch.
    e2e::DoorRun extra;

    // Launched and waiting for the answer to the first question.
    void ToFirstQuestion(e2e::CallerLine line = e2e::CallerLine::Direct) {
        Launch(line);
        ASSERT_TRUE(e2e::OpenGame(*door));
        ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right));
        // The sysop's copy of the question is drawn too, under a status line
        // that knows the caller has ANSI.
        ASSERT_TRUE(e2e::WaitMirror(*door));
        ASSERT_TRUE(e2e::WaitSysopAt(*door, 25, 1, "G ("));
    }

    // The minutes left as the status line shows them (row 25, to column 73).
    ::testing::AssertionResult WaitTimeLeft(int minutes) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d", minutes);
        return e2e::WaitSysopAt(*door, 25, 71, text);
    }
    ::testing::AssertionResult WaitLevel(int level) {
        return e2e::WaitSysopAt(*door, 25, 15, "Sec(0)=" + std::to_string(level) + " ");
    }

    // The right answer, its verdict, and the rest of the one-question game.
    void AnswerAndFinish() {
        door->Type(std::string(1, right));
        ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(*door));
        ASSERT_TRUE(e2e::FinishGame(*door));
        EXPECT_EQ(door->ExitCode(), 0);
        EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    }

    // DOOR.SYS as the door should have written it: as read but for `lines`
    // (1-based line number, text).
    std::vector<std::string> DoorSysWith(const std::vector<std::pair<int, std::string>>& lines) {
        std::vector<std::string> want = doorSys;
        for (const auto& [number, text] : lines) want[static_cast<size_t>(number - 1)] = text;
        return want;
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    std::unique_ptr<e2e::MovableClock> clock;
    std::unique_ptr<e2e::PtyDoor> door;
    std::string question;
    char right = 'A';
};
