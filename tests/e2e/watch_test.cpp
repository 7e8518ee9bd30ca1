// brimwatch against the real door: a caller on a pty plays through the door
// while a sysop runs brimwatch in a terminal of its own, both read through
// libvterm. The watcher sees the caller's screen cell for cell, its keys act
// on the node, it may come and go, several may watch, one that stops reading
// never slows the caller, and another user is never served.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/E2eFiles.h"
#include "support/E2eSysop.h"
#include "support/PtyDoor.h"
#include "support/WatcherPty.h"

namespace {

namespace fs = std::filesystem;
namespace xterm = e2e::xterm;

constexpr const char* CtrlBracket = "\x1d";

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
        e2e::DoorSysCaller caller;
        caller.node = 4;
        caller.name = "Ann \x1b[2JCaller";  // the BBS's bytes, a control among them
        doorSys = e2e::DoorSysLines(caller);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg", "/FD"};
        run.line = e2e::CallerLine::Stdio;
        door = std::make_unique<e2e::PtyDoor>(run);
        ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return fs::exists(dir / "run/node4.sock"); }))
            << door->Dump();
    }

    std::unique_ptr<e2e::WatcherPty> Watch(std::vector<std::string> args = {"4"}) {
        e2e::WatchRun w;
        w.workDir = dir.Path();
        w.args = std::move(args);
        return std::make_unique<e2e::WatcherPty>(w, door.get());
    }

    // The watcher shows what the caller's terminal shows, rows 1 to 23.
    ::testing::AssertionResult Mirrors(e2e::WatcherPty& w) {
        w.WaitFor([&] { return e2e::SameCells(door->CallerScreen(), w.Screen(), 1, 23); }, 10000);
        return e2e::SameCells(door->CallerScreen(), w.Screen(), 1, 23);
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    std::unique_ptr<e2e::PtyDoor> door;
};

TEST_F(WatchTest, TheWatcherSeesTheCallersScreenAndItsKeysActOnTheNode) {
    auto w = Watch();
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    EXPECT_TRUE(Mirrors(*w)) << w->Dump() << door->Dump();
    EXPECT_NE(w->Bytes().find("Ctrl-] detaches"), std::string::npos) << "named when it attaches";
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS"));
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    std::string question;
    char right = 'A';
    ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right));
    EXPECT_TRUE(Mirrors(*w)) << w->Dump() << door->Dump();
    // The status line: the caller's name without its control, the time left.
    ASSERT_TRUE(w->WaitFor([&] { return w->Screen().RowText(24).find("Ann  [2JCaller") != std::string::npos; }))
        << w->Dump();
    const std::string before = w->Screen().RowText(25).substr(70, 3);

    // Up gives the caller five minutes: the status line shows it at once,
    // the drop file gets it back.
    w->Type(xterm::Up);
    ASSERT_TRUE(w->WaitFor([&] { return w->Screen().RowText(25).substr(70, 3) != before; })) << w->Dump();
    EXPECT_EQ(std::stoi(w->Screen().RowText(25).substr(70, 3)), std::stoi(before) + 5) << w->Dump();

    door->Type(std::string(1, right));
    ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
    EXPECT_TRUE(Mirrors(*w)) << w->Dump() << door->Dump();

    // F10: both sides type, Esc from the watcher ends it.
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); }));
    w->Type(xterm::F10);
    ASSERT_TRUE(door->WaitForText("Sysop CHAT active at")) << door->Dump();
    w->Type("hello caller");
    ASSERT_TRUE(door->WaitForText("hello caller")) << door->Dump();
    door->Type(" hi sysop");
    ASSERT_TRUE(w->WaitForText("hi sysop")) << w->Dump();
    w->Type(xterm::Esc);
    ASSERT_TRUE(door->WaitForText("Sysop CHAT ended at")) << door->Dump();
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    EXPECT_TRUE(Mirrors(*w)) << w->Dump() << door->Dump();

    // F8 sends the caller back to the BBS; the watcher is told and ends.
    ASSERT_TRUE(e2e::WaitUntil(*door, [&] { return e2e::PromptWaiting(*door); }));
    w->Type(xterm::F8);
    ASSERT_TRUE(door->WaitForText("Thank you for using")) << door->Dump();
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0);
    EXPECT_NE(w->Bytes().find("node 4 ended"), std::string::npos) << w->Bytes();
    EXPECT_FALSE(fs::exists(dir / "run/node4.sock"));
    const auto lines = e2e::FileLines(dir / "DOOR.SYS");
    ASSERT_GE(lines.size(), 19u);
    EXPECT_GE(std::stoi(lines[18]), 64) << "the five minutes went back to the BBS";
}

TEST_F(WatchTest, WatchersComeAndGoAndSeveralSeeTheSame) {
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    auto first = Watch();
    EXPECT_TRUE(Mirrors(*first)) << first->Dump();
    first->Type(CtrlBracket);
    ASSERT_TRUE(first->WaitForExit()) << first->Dump();
    EXPECT_EQ(first->ExitCode(), 0);
    EXPECT_NE(first->Bytes().find("detached from node 4"), std::string::npos) << first->Bytes();
    ASSERT_TRUE(door->Running()) << "the caller is undisturbed";

    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS"));
    auto second = Watch();
    auto third = Watch();
    EXPECT_TRUE(Mirrors(*second)) << second->Dump();
    EXPECT_TRUE(Mirrors(*third)) << third->Dump();
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    std::string question;
    char right = 'A';
    ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right));
    EXPECT_TRUE(Mirrors(*second)) << second->Dump();
    EXPECT_TRUE(Mirrors(*third)) << third->Dump();
    EXPECT_TRUE(e2e::SameCells(second->Screen(), third->Screen(), 24, 25)) << "the same status line";
}

// A watcher stopped for the rest of the game (a frozen SSH session): the
// caller plays the whole game; woken, the watcher learns the node ended.
TEST_F(WatchTest, AStoppedWatcherNeverSlowsTheCaller) {
    auto w = Watch();
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    ASSERT_TRUE(Mirrors(*w));
    w->Signal(SIGSTOP);
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS"));
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    std::string question;
    for (int turn = 0; turn < 3; ++turn) {
        std::string next;
        char right = 'A';
        ASSERT_TRUE(e2e::NextQuestion(*door, question, next, right)) << door->Dump();
        question = next;
        door->Type(std::string(1, right));
        ASSERT_TRUE(door->WaitForTextAt(14, 55, "That's Right!")) << door->Dump();
        ASSERT_TRUE(e2e::ContinuePrompt(*door));
    }
    ASSERT_TRUE(e2e::FinishGame(*door));
    EXPECT_EQ(door->ExitCode(), 0);
    w->Signal(SIGCONT);
    ASSERT_TRUE(w->WaitForExit()) << w->Dump();
    EXPECT_EQ(w->ExitCode(), 0);
}

TEST_F(WatchTest, TheListShowsTheLiveNodeWithItsCallerCleaned) {
    std::string question;
    char right = 'A';
    ASSERT_TRUE(e2e::OpenGame(*door));
    ASSERT_TRUE(e2e::NextQuestion(*door, "", question, right));
    auto list = Watch({});
    ASSERT_TRUE(list->WaitForExit()) << list->Dump();
    EXPECT_EQ(list->ExitCode(), 0);
    const std::string& shown = list->Bytes();
    EXPECT_NE(shown.find("Ann"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << "the name's escape never reaches the terminal";
    EXPECT_NE(shown.find("stdio"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1/3"), std::string::npos) << shown;
}

// Run as root, the test starts brimwatch as nobody: it is refused, and the
// caller plays on.
TEST_F(WatchTest, AnotherUserIsRefusedWhileTheCallerPlaysOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start brimwatch as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    e2e::WatchRun run;
    run.workDir = dir.Path();
    run.args = {"4"};
    run.uid = nobody->pw_uid;
    e2e::WatcherPty w(run, door.get());
    ASSERT_TRUE(w.WaitForExit()) << w.Dump();
    EXPECT_NE(w.ExitCode(), 0);
    EXPECT_EQ(w.Bytes().find("OPENING"), std::string::npos) << "nothing of the caller's screen";
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("INSTRUCTIONS")) << door->Dump();
    EXPECT_TRUE(door->Running());
}

// A watcher that dies in its chat ends the chat as Esc would; one that dies
// in its shell lets the door go on as after the shell. The caller is never
// left waiting on a sysop who is gone.
TEST_F(WatchTest, AWatcherThatDiesInItsChatOrShellLetsTheCallerGoOn) {
    ASSERT_TRUE(door->WaitForText("OPENING")) << door->Dump();
    {
        auto w = Watch();
        ASSERT_TRUE(Mirrors(*w));
        w->Type(xterm::F10);
        ASSERT_TRUE(door->WaitForText("Sysop CHAT active at")) << door->Dump();
        w->Signal(SIGKILL);
        ASSERT_TRUE(door->WaitForText("Sysop CHAT ended at")) << door->Dump();
    }
    ASSERT_TRUE(e2e::ContinuePrompt(*door)) << "the press-ENTER after the chat";
    {
        e2e::WatchRun run;
        run.workDir = dir.Path();
        run.args = {"4"};
        run.env["SHELL"] = "/bin/sh";
        e2e::WatcherPty w(run, door.get());
        ASSERT_TRUE(w.WaitFor([&] { return e2e::SameCells(door->CallerScreen(), w.Screen(), 1, 23); }));
        w.Type(xterm::F5);
        ASSERT_TRUE(door->WaitForText("Sysop has exited to DOS ...")) << door->Dump();
        w.Type("echo IN-THE-SHELL\n");
        ASSERT_TRUE(w.WaitForText("IN-THE-SHELL")) << w.Dump();
        w.Signal(SIGKILL);
        ASSERT_TRUE(door->WaitForText("I'm back. Thanks for waiting!")) << door->Dump();
    }
    ASSERT_TRUE(e2e::ContinuePrompt(*door));
    ASSERT_TRUE(door->WaitForText("OPENING")) << "back where it was: " << door->Dump();
    EXPECT_TRUE(door->Running());
}

}  // namespace
