// A write that fails as on a full disk, simulated by a file-size limit on the
// program (which starts with SIGXFSZ at its default, so it must ignore the
// signal itself for the write to fail with an error): while the door hands
// DOOR.SYS back, while it rewrites the top-ten files, and while the installer
// writes the configuration. The old file must stay whole, nothing half
// written may be left behind, and the door must end through DoorError with
// the error in ZUDEZU.ERR.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::PtyDoor;

// Programs started while it lives cannot write a file past `bytes`. The test
// process ignores SIGXFSZ for its own writes meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        savedSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t savedSignal_ = SIG_DFL;
};

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Files of the directory as name and bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& n : Names(dir)) files[n] = e2e::ReadFile(dir + "/" + n);
    return files;
}

class DiskFull : public ::testing::Test {
protected:
    DiskFull() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
    }

    void WriteDoorSys(const std::string& name) {
        e2e::DoorSysCaller who;
        who.name = name;
        doorSys = e2e::CrLfLines(e2e::DoorSysLines(who));
        e2e::WriteFile(dir / "DOOR.SYS", doorSys);
    }

    std::unique_ptr<PtyDoor> Start(rlim_t limit = RLIM_INFINITY) {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        run.fakeTime = "+0 x10";  // DoorError's two-second pause passes quickly
        if (limit == RLIM_INFINITY) return std::make_unique<PtyDoor>(run);
        FileSizeLimit l(limit);
        return std::make_unique<PtyDoor>(run);
    }

    // The one line of ZUDEZU.ERR, for error `number` at `place`.
    void ExpectLogged(int number, int place) {
        std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
        ASSERT_EQ(log.size(), 1u) << e2e::ReadFile(dir / "ZUDEZU.ERR");
        EXPECT_EQ(log[0].rfind("ReruDirar: ERROR #  " + std::to_string(number) + "  in Line " +
                                   std::to_string(place) + "  ON ",
                               0),
                  0u)
            << log[0];
    }

    e2e::ScratchDir dir;
    std::string doorSys;
};

// The caller hangs up at the first question; DOOR.SYS (over 300 bytes) cannot
// be written under a limit of 200.
TEST_F(DiskFull, DropFileKeptWholeWhenItsRewriteFails) {
    WriteDoorSys("John Smith");
    ASSERT_GT(doorSys.size(), 200u);
    auto door = Start(200);
    e2e::ScriptedCaller caller(*door);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (door->Running() && door->CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") ==
                                  std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door->Dump();
        door->Pump(20);
        caller.Respond();
    }
    const auto before = Names(dir.Path());
    door->HangUp();
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);

    EXPECT_EQ(e2e::ReadFile(dir / "DOOR.SYS"), doorSys);
    ExpectLogged(61, 30);  // disk full, in the DOOR.SYS writer
    std::set<std::string> after = Names(dir.Path());
    after.erase("ZUDEZU.ERR");
    after.erase("brimval.log");
    EXPECT_EQ(after, before) << "a temporary file was left behind";
    EXPECT_FALSE(e2e::FileThere(dir / "player.dat"));
}

// Nothing fits, not even the error's line: the door still ends through
// DoorError (its line on standard error fits), and no empty ZUDEZU.ERR is
// left for the sysop to wonder at.
TEST_F(DiskFull, ErrorLogThatCannotBeWrittenIsNotLeftEmpty) {
    WriteDoorSys("John Smith");
    auto door = Start(40);
    e2e::ScriptedCaller caller(*door);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (door->Running() && door->CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") ==
                                  std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door->Dump();
        door->Pump(20);
        caller.Respond();
    }
    door->HangUp();
    ASSERT_TRUE(door->WaitForExit()) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "DOOR.SYS"), doorSys);
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << "size " << e2e::ReadFile(dir / "ZUDEZU.ERR").size();
    EXPECT_NE(door->ErrorOutput().find("error 61 (Disk Full) in line 30"), std::string::npos)
        << door->ErrorOutput();
}

// A first game makes the top-ten files; the second caller's bulletins cannot
// be written (the plain bulletin is over the limit): the data file, written
// first, holds the score, both bulletins stay as the first game left them,
// and the door ends at once, DOOR.SYS not handed back. The play was recorded
// before the top ten was touched. The next door, with room again, makes the
// bulletins from the list as it starts.
TEST_F(DiskFull, TopTenFilesKeptWholeWhenTheirRewriteFails) {
    WriteDoorSys("Mary Jones");
    {
        auto first = Start();
        e2e::ScriptedCaller caller(*first);
        ASSERT_TRUE(e2e::PlayWholeGame(*first, caller)) << first->Dump();
        ASSERT_EQ(first->ExitCode(), 0);
    }
    const std::string plain = e2e::ReadFile(dir / "brimval.BLT");
    ASSERT_GT(plain.size(), 600u);
    ASSERT_LT(e2e::ReadFile(dir / "brimval.BUL").size(), 600u);

    WriteDoorSys("John Smith");
    const uint64_t inode = e2e::InodeOf(dir / "DOOR.SYS");
    const auto before = Contents(dir.Path());
    auto door = Start(600);
    e2e::ScriptedCaller caller(*door);
    ASSERT_TRUE(e2e::PlayWholeGame(*door, caller)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_EQ(caller.ListClosedAt(), 0u) << "the list was shown after a failed update";

    ExpectLogged(61, 1404);  // disk full, in WriteTopTen
    auto after = Contents(dir.Path());
    after.erase("ZUDEZU.ERR");
    after.erase("qasked.dat");  // this game's questions
    auto expected = before;
    expected.erase("qasked.dat");
    for (const char* f : {"brimval.BLT", "brimvalG.BLT", "DOOR.SYS"})
        EXPECT_EQ(after[f], expected[f]) << f;
    EXPECT_NE(after["brimval.BUL"].find(" 3000 ,John Smith\r\n"), std::string::npos)
        << after["brimval.BUL"];
    after.erase("brimval.BUL");
    expected.erase("brimval.BUL");
    EXPECT_EQ(after["player.dat"].rfind(expected["player.dat"], 0), 0u) << after["player.dat"];
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, (std::vector<std::string>{"Mary Jones", "John Smith"}));
    EXPECT_EQ(after.size(), expected.size()) << "a temporary file was left behind";
    EXPECT_EQ(e2e::InodeOf(dir / "DOOR.SYS"), inode);

    // The next caller (already played: John again) only starts the door.
    auto next = Start();
    e2e::ScriptedCaller nextCaller(*next);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (next->Running() && next->CallerBytes().find("already played") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << next->Dump();
        next->Pump(20);
        nextCaller.Respond();
    }
    next->HangUp();
    ASSERT_TRUE(next->WaitForExit()) << next->Dump();
    EXPECT_TRUE(e2e::TopTenWellFormed(dir.Path()));
}

// The installer over a limit of 10 bytes: it says so, ends with a failure
// code, and the old configuration is still there, whole.
TEST_F(DiskFull, InstallerKeepsTheOldConfiguration) {
    const std::string old = e2e::ReadFile(dir / "brimval.cfg");
    const auto before = Names(dir.Path());
    e2e::DoorRun run;
    run.program = "instbrim";
    run.workDir = dir.Path();
    run.line = e2e::CallerLine::None;
    run.sysopTerminal = true;
    std::unique_ptr<PtyDoor> installer;
    {
        FileSizeLimit l(10);
        installer = std::make_unique<PtyDoor>(run);
    }
    ASSERT_TRUE(installer->WaitForSysopText("Number of questions per day")) << installer->Dump();
    installer->SysopType("/bbs/node1/DOOR.SYS\rNew BBS\rJane\rDoe\r15\r");
    ASSERT_TRUE(installer->WaitForExit()) << installer->Dump();
    EXPECT_NE(installer->ExitCode(), 0);
    EXPECT_TRUE(installer->WaitForSysopText("Error:", 0) ||
                installer->SysopBytes().find("Error:") != std::string::npos)
        << installer->Dump();
    EXPECT_EQ(e2e::ReadFile(dir / "brimval.cfg"), old);
    EXPECT_EQ(Names(dir.Path()), before) << "a temporary file was left behind";
}

}  // namespace
