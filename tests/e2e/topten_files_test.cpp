// Top-ten files a game meets as a sysop's board may have them: a data file
// far larger than any list, a plain bulletin that is a link to /dev/zero, a
// door directory that takes no new file though its files are writable. Each
// game ends as usual (the play recorded, DOOR.SYS handed back, no error),
// and the sysop finds what the door got over in ZUDEZU.ERR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/NoWrite.h"
#include "support/PtyDoor.h"

namespace {

using e2e::PtyDoor;

struct Notice {
    int number;
    int place;
    const char* says;
};

struct Case {
    const char* name;
    // Before the second caller's game, in the door's directory after a first one.
    std::function<void(const std::string& dir)> make;
    bool readOnlyDirectory;
    bool listShown;  // the caller saw the list, which holds the new score
    bool movedAside;  // the data file kept as brimval.BUL.damaged-...
    std::vector<Notice> notices;
};

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::map<std::string, uint64_t> Inodes(const std::string& dir) {
    std::map<std::string, uint64_t> inodes;
    for (const std::string& n : Names(dir)) inodes[n] = e2e::InodeOf(dir + "/" + n);
    return inodes;
}

class TopTenFiles : public ::testing::TestWithParam<Case> {
protected:
    TopTenFiles() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 1);
    }

    // One game of one question, answered right, by `name`; `atTheEnd` runs
    // when the caller is at the last prompt before the end sequence.
    std::unique_ptr<PtyDoor> Play(const std::string& name, e2e::ScriptedCaller*& caller,
                                  const std::function<void()>& atTheEnd = [] {}) {
        e2e::DoorSysCaller who;
        who.name = name;
        doorSys = e2e::DoorSysLines(who);
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        auto door = std::make_unique<PtyDoor>(run);
        callers.push_back(std::make_unique<e2e::ScriptedCaller>(*door));
        caller = callers.back().get();
        bool atEnd = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (door->Running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the game did not end\n" << door->Dump();
                break;
            }
            door->Pump(20);
            VtScreen& s = door->CallerScreen();
            if (!atEnd && s.TrimmedRow(10).find("out of questions for today") != std::string::npos &&
                s.TrimmedRow(23).find("Press (ENTER) to Continue") != std::string::npos &&
                s.CursorRow() == 23) {
                atEnd = true;
                atTheEnd();
            }
            caller->Respond();
        }
        door->Pump(0);
        EXPECT_TRUE(atEnd) << door->Dump();
        EXPECT_EQ(door->ExitCode(), 0);
        return door;
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    std::vector<std::unique_ptr<e2e::ScriptedCaller>> callers;
};

TEST_P(TopTenFiles, GameEndsAsUsualAndTheSysopIsTold) {
    const Case& c = GetParam();
    e2e::ScriptedCaller* caller = nullptr;
    Play("Ann Early", caller);
    // A log that a directory taking no new file must hold already.
    e2e::WriteFile(dir / "ZUDEZU.ERR", "");
    c.make(dir.Path());
    std::map<std::string, uint64_t> inodes;
    std::unique_ptr<e2e::NoWrite> locked;
    bool skip = false;
    // The directory stops taking new files while the game runs, so that the
    // game's own files are there already.
    auto door = Play("John Smith", caller, [&] {
        inodes = Inodes(dir.Path());
        if (!c.readOnlyDirectory) return;
        locked = std::make_unique<e2e::NoWrite>(dir.Path());
        skip = !locked->Locked();
    });
    locked.reset();
    if (skip) GTEST_SKIP() << "cannot take the directory's write right away";

    ASSERT_EQ(caller->Answered(), 1) << door->Dump();
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(played, (std::vector<std::string>{"Ann Early", "John Smith"}));
    EXPECT_EQ(e2e::FileLines(dir / "DOOR.SYS").size(), doorSys.size());
    EXPECT_NE(door->CallerBytes().find("Thank you for using"), std::string::npos) << door->Dump();
    if (c.listShown) {
        EXPECT_NE(caller->ListClosedAt(), 0u) << door->Dump();
        std::vector<e2e::TopTenEntry> list;
        ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const e2e::TopTenEntry& e) {
            return e.name == "John Smith" && e.score == 1000;
        })) << e2e::ReadFile(dir / "brimval.BUL");
    } else {
        EXPECT_NE(door->CallerBytes().find("Sorry, couldn't find the Top Ten List!"),
                  std::string::npos)
            << door->Dump();
    }
    size_t aside = 0;
    for (const std::string& n : Names(dir.Path()))
        if (n.rfind("brimval.BUL.damaged-", 0) == 0 && e2e::ReadFile(dir / n).size() > 70 * 1024)
            ++aside;
    EXPECT_EQ(aside, c.movedAside ? 1u : 0u);
    if (c.readOnlyDirectory) {
        // Rewritten where they are: no file made, none replaced.
        EXPECT_EQ(Inodes(dir.Path()), inodes);
    }

    const std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
    ASSERT_EQ(log.size(), c.notices.size()) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    for (size_t k = 0; k < log.size(); ++k) {
        const Notice& n = c.notices[k];
        EXPECT_EQ(log[k].rfind("ReruDirar: NOTICE #  " + std::to_string(n.number) + "  in Line " +
                                   std::to_string(n.place) + "  ON ",
                               0),
                  0u)
            << log[k];
        EXPECT_NE(log[k].find(n.says), std::string::npos) << log[k];
    }
    if (c.readOnlyDirectory && !log.empty()) {
        for (const char* f : {"brimval.BUL", "brimval.BLT", "brimvalG.BLT"})
            EXPECT_NE(log[0].find(f), std::string::npos) << f << " in " << log[0];
    }
}

// A whole list with more after it than any reader of a text file holds.
void LargeDataFile(const std::string& dir) {
    e2e::WriteFile(dir + "/brimval.BUL",
                   e2e::ReadFile(dir + "/brimval.BUL") + std::string(70 * 1024, 'x') + "\r\n");
}

void BulletinIsDevZero(const std::string& dir) {
    std::filesystem::remove(dir + "/brimval.BLT");
    std::filesystem::create_symlink("/dev/zero", dir + "/brimval.BLT");
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Boards, TopTenFiles,
    ::testing::Values(
        Case{"DataFileOver64Kb", LargeDataFile, false, true, true,
             {{7, 1401, "brimval.BUL could not be read"}}},
        Case{"BulletinLinkedToDevZero", BulletinIsDevZero, false, false, false,
             {{75, 1404, "bulletin brimval.BLT not written"},
              {75, 1405, "bulletin brimval.BLT not shown"}}},
        Case{"DirectoryTakesNoNewFile", [](const std::string&) {}, true, true, false,
             {{70, 1404, "rewritten in place"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
