// What earlier runs left in the door's directory: temporary files of a door
// killed while it rewrote a file, a top-ten data file that cannot be read, a
// bulletin directory that is gone. Each must cost the next game nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::PtyDoor;

// A process id that is certainly gone: a child that has been reaped.
pid_t DeadPid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A file written minutes ago.
void PutOld(const std::string& path, int minutes) {
    e2e::WriteFile(path, "half a file");
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= minutes * 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Leftovers : public ::testing::Test {
protected:
    Leftovers() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
    }

    // A node with its own drop-file directory and configuration.
    std::unique_ptr<PtyDoor> StartNode(int n) {
        e2e::DoorSysCaller who;
        who.name = "Caller " + std::to_string(n);
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {e2e::MakeNode(dir.Path(), n, who, 3)};
        return std::make_unique<PtyDoor>(run);
    }

    e2e::ScratchDir dir;
};

// A door killed mid-rewrite left its hidden temporary files; the next game
// removes them, in its directory and in its drop file's, but never a
// temporary file of a door still running.
TEST_F(Leftovers, StaleTemporaryFilesGoInTheNextGameLiveOnesStay) {
    auto running = StartNode(1);
    ASSERT_TRUE(running->WaitForText("Press (ENTER) to Continue")) << running->Dump();

    const std::string dead = std::to_string(DeadPid());
    const std::string live = std::to_string(running->Pid());
    const std::vector<std::string> stale = {dir / (".brimval.BUL." + dead + ".0.tmp"),
                                            dir / (".brimvalG.BLT." + dead + ".2.tmp"),
                                            dir / ("node2/.DOOR.SYS." + dead + ".0.tmp")};
    const std::string kept = dir / (".brimval.BLT." + live + ".1.tmp");
    std::filesystem::create_directories(dir / "node2");
    for (const std::string& p : stale) PutOld(p, 10);
    PutOld(kept, 10);

    // The next game sweeps them once its caller is past the opening screen,
    // while the other node still runs.
    auto next = StartNode(2);
    ASSERT_TRUE(next->WaitForText("Press (ENTER) to Continue")) << next->Dump();
    e2e::ScriptedCaller nextCaller(*next);
    ASSERT_TRUE(e2e::PlayWholeGame(*next, nextCaller)) << next->Dump();
    EXPECT_EQ(next->ExitCode(), 0);
    for (const std::string& p : stale) EXPECT_FALSE(e2e::FileThere(p)) << p;
    EXPECT_TRUE(e2e::FileThere(kept));

    e2e::ScriptedCaller caller(*running);
    ASSERT_TRUE(e2e::PlayWholeGame(*running, caller)) << running->Dump();
    EXPECT_EQ(running->ExitCode(), 0);
    EXPECT_TRUE(e2e::FileThere(kept));
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
}

// A drop file that is a link into the BBS's node directory is written back
// there, so a door killed during that write-back left its temporary file
// beside the file the link names: the next game removes it there too.
TEST_F(Leftovers, StaleTemporaryBesideALinkedDropFileGoes) {
    const std::string bbsNode = dir / "bbs/node3";
    std::filesystem::create_directories(bbsNode);
    std::filesystem::create_directories(dir / "node3");
    e2e::DoorSysCaller who;
    who.name = "Caller 3";
    who.node = 3;
    e2e::WriteFile(bbsNode + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(who)));
    std::filesystem::create_symlink(bbsNode + "/DOOR.SYS", dir / "node3/DOOR.SYS");
    const std::string stale = bbsNode + "/.DOOR.SYS." + std::to_string(DeadPid()) + ".0.tmp";
    PutOld(stale, 10);
    e2e::WriteFile(dir / "node3.cfg",
                   e2e::CrLfLines({dir / "node3/DOOR.SYS", "Night Owl BBS", "Sam", "Sysop", "3"}));
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.args = {"node3.cfg"};
    PtyDoor door(run);
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue")) << door.Dump();
    e2e::ScriptedCaller caller(door);
    ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
    EXPECT_FALSE(e2e::FileThere(stale));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "node3/DOOR.SYS"));
}

// A data file with a score out of range stopped every game's end with
// error 6. Now the game ends as usual, the play is recorded, the damaged
// file is kept aside for the sysop and the list starts with this caller.
TEST_F(Leftovers, DamagedTopTenDataFileIsMovedAsideAndTheGameEnds) {
    std::string damaged = "brimval.BLT\r\n 99999999999 ,Too Much\r\n";
    for (int k = 0; k < 9; ++k) damaged += " 0 ,NO NAME\r\n";
    e2e::WriteFile(dir / "brimval.BUL", damaged);
    auto door = StartNode(1);
    e2e::ScriptedCaller caller(*door);
    ASSERT_TRUE(e2e::PlayWholeGame(*door, caller)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_GT(caller.ListClosedAt(), 0u) << "the list was not shown";

    std::vector<e2e::TopTenEntry> list;
    ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
    EXPECT_EQ(list.at(0).name, "Caller 1");
    EXPECT_EQ(list.at(0).score, 3000);
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, std::vector<std::string>{"Caller 1"});

    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("brimval.BUL.damaged-", 0) == 0)
            aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(e2e::ReadFile(aside[0]), damaged);
    std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("ReruDirar: NOTICE #  6  in Line ", 0), 0u) << log[0];
}

// A node that held the bulletins' lock and died (the test holds it while a
// game ends, then lets go without writing them): the game did not wait for
// it, its score is in the data file, the bulletins still show the list
// before it; the next door, a caller turned away as having played today,
// makes them from the data file as it starts its game.
TEST_F(Leftovers, BulletinsLeftBehindByADeadHolderAreMadeByTheNextDoor) {
    {
        auto first = StartNode(1);
        e2e::ScriptedCaller caller(*first);
        ASSERT_TRUE(e2e::PlayWholeGame(*first, caller)) << first->Dump();
    }
    const std::string plain = e2e::ReadFile(dir / "brimval.BLT");
    const std::string lock = std::filesystem::canonical(dir.Path()).string() + "/brimval.BUL.bulletins.lock";
    int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        auto second = StartNode(2);
        e2e::ScriptedCaller caller(*second);
        ASSERT_TRUE(e2e::PlayWholeGame(*second, caller)) << second->Dump();
        EXPECT_EQ(second->ExitCode(), 0);
    }
    ::close(held);
    const std::vector<std::string> data = e2e::FileLines(dir / "brimval.BUL");
    ASSERT_EQ(data.size(), 11u);
    EXPECT_NE(e2e::ReadFile(dir / "brimval.BUL").find("Caller 2"), std::string::npos);
    EXPECT_EQ(e2e::ReadFile(dir / "brimval.BLT"), plain) << "the bulletins did not wait for their lock";
    EXPECT_FALSE(e2e::TopTenWellFormed(dir.Path()));

    auto again = StartNode(1);
    e2e::ScriptedCaller caller(*again);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (again->Running() && again->CallerBytes().find("already played") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << again->Dump();
        again->Pump(20);
        caller.Respond();
    }
    again->HangUp();
    ASSERT_TRUE(again->WaitForExit()) << again->Dump();
    EXPECT_TRUE(e2e::TopTenWellFormed(dir.Path()));
    EXPECT_NE(e2e::ReadFile(dir / "brimval.BLT").find("Caller 2"), std::string::npos);
}

// The bulletin's directory is gone (unmounted): the update logs it and goes
// on, the data file takes the score, the play is recorded, and the caller
// is told the list cannot be found instead of the door ending in an error.
TEST_F(Leftovers, BulletinDirectoryGoneIsLoggedAndTheGameEnds) {
    std::string data = "gone/BULLET.BLT\r\n";
    for (int k = 0; k < 10; ++k) data += " 0 ,NO NAME\r\n";
    e2e::WriteFile(dir / "brimval.BUL", data);
    auto door = StartNode(1);
    e2e::ScriptedCaller caller(*door);
    ASSERT_TRUE(e2e::PlayWholeGame(*door, caller)) << door->Dump();
    EXPECT_EQ(door->ExitCode(), 0);
    EXPECT_NE(door->CallerBytes().find("Sorry, couldn't find the Top Ten List!"), std::string::npos)
        << door->Dump();

    std::vector<std::string> lines = e2e::FileLines(dir / "brimval.BUL");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], " 3000 ,Caller 1");
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, std::vector<std::string>{"Caller 1"});
    std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
    ASSERT_EQ(log.size(), 2u) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    for (const std::string& l : log)
        EXPECT_EQ(l.rfind("ReruDirar: NOTICE #  76  in Line ", 0), 0u) << l;
    EXPECT_FALSE(e2e::FileThere(dir / "gone"));
}

}  // namespace
