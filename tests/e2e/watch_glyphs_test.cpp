// brimwatch started as a service's environment starts programs (env -i,
// TERM only: no locale) on a real node whose screen holds the PC's blocks
// and arrows. A UTF-8 terminal, asked, shows them as they are; a terminal
// that answers as an 8-bit one gets stand-ins and one line saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"
#include "support/WatcherPty.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CtrlBracket = "\x1d";
// Full block, lower and upper half, shades, the arrows up and down (right is
// DOS's end of file, left is ESC) and the four triangles.
const std::string Glyphs = "\xDB\xDC\xDF\xB0\xB2\x18\x19\x10\x11\x1E\x1F";
constexpr int GlyphRow = 3, GlyphColumn = 30;
constexpr const char* StandIns = "shows the PC's block and arrow characters as stand-ins";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class WatchGlyphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::WriteFile(dir / "open.ans", "\x1b[1;33;40m\x1b[3;30H" + Glyphs + "\x1b[5;20HOPENING\x1b[0m\r\n");
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
        e2e::DoorSysCaller caller;
        caller.node = 2;
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(caller)));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg", "/FD"};
        run.line = e2e::CallerLine::Stdio;
        door = std::make_unique<e2e::PtyDoor>(run);
        ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return fs::exists(dir / "run/node2.sock"); }))
            << door->Dump();
        ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    }

    std::unique_ptr<e2e::WatcherPty> Watch(VtScreen::Setup screen) {
        e2e::WatchRun w;
        w.workDir = dir.Path();
        w.args = {"2"};
        w.screen = screen;
        w.bareEnvironment = true;
        return std::make_unique<e2e::WatcherPty>(w, door.get());
    }

    bool ShowsOpening(e2e::WatcherPty& w) {
        return w.WaitFor([&] { return w.Screen().RowText(5).find("OPENING") != std::string::npos; });
    }

    e2e::ScratchDir dir;
    std::unique_ptr<e2e::PtyDoor> door;
};

TEST_F(WatchGlyphsTest, AUtf8TerminalWithoutALocaleShowsTheBlocksAndArrows) {
    auto w = Watch(VtScreen::Xterm());
    ASSERT_TRUE(ShowsOpening(*w)) << w->Dump();
    std::string shown;
    for (size_t i = 0; i < Glyphs.size(); ++i)
        shown += static_cast<char>(w->Screen().Char(GlyphRow, GlyphColumn + static_cast<int>(i)));
    EXPECT_EQ(shown, Glyphs) << w->Dump();
    // Keys still reach the node: the terminal's answer was not taken for one.
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS")) << door->Dump();
    ASSERT_TRUE(w->WaitForText("INSTRUCTIONS")) << w->Dump();
    w->Type(CtrlBracket);
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0);
    EXPECT_EQ(w->Bytes().find(StandIns), std::string::npos) << w->Bytes();
}

TEST_F(WatchGlyphsTest, An8BitTerminalGetsStandInsAndOneLineSayingWhy) {
    VtScreen::Setup eightBit{false, false, false, false};
    auto w = Watch(eightBit);
    ASSERT_TRUE(ShowsOpening(*w)) << w->Dump();
    EXPECT_EQ(w->Screen().Char(GlyphRow, GlyphColumn), '#') << w->Dump();
    w->Type(CtrlBracket);
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0);
    EXPECT_EQ(Count(w->Bytes(), StandIns), 1u) << w->Bytes();
    EXPECT_NE(w->Bytes().find("LANG=C.UTF-8"), std::string::npos) << "says what to do";
}

// The brimwatch a remote session's door starts on the sysop's console
// (RERUDIRAR_CONSOLE) under the door's own environment (LC_ALL=C): the same
// question of the terminal, and on an 8-bit one the door logs the one line.
TEST(WatchGlyphsOnTheConsole, TheDoorsWatcherAsksTooAndTheDoorLogsTheAnswer) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8 console" : "8-bit console");
        e2e::ScratchDir dir;
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::WriteFile(dir / "open.ans", "\x1b[3;30H" + Glyphs + "\x1b[5;20HOPENING\r\n");
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(e2e::DoorSysCaller{})));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg", "/FD"};
        run.line = e2e::CallerLine::Stdio;
        run.sysopTerminal = true;
        run.sysopScreen.utf8 = utf8;
        e2e::PtyDoor door(run);
        ASSERT_TRUE(door.WaitForSysopText("OPENING")) << door.Dump();
        EXPECT_EQ(door.SysopScreen().Char(GlyphRow, GlyphColumn), utf8 ? 0xDB : '#') << door.Dump();
        const auto logged = [&] {
            return e2e::FileThere(dir / "brimval.log") ? e2e::ReadFile(dir / "brimval.log") : std::string();
        };
        if (utf8) {
            ASSERT_TRUE(e2e::ContinuePrompt(door));
            ASSERT_TRUE(door.WaitForSysopText("INSTRUCTIONS")) << door.Dump();
            EXPECT_EQ(logged().find(StandIns), std::string::npos) << logged();
            continue;
        }
        ASSERT_TRUE(e2e::WaitUntil(door, [&] { return logged().find(StandIns) != std::string::npos; }))
            << logged() << door.Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(door));
        ASSERT_TRUE(door.WaitForSysopText("INSTRUCTIONS")) << door.Dump();
        EXPECT_EQ(Count(logged(), StandIns), 1u) << logged();
        EXPECT_NE(logged().find("notice"), std::string::npos) << logged();
    }
}

}  // namespace
