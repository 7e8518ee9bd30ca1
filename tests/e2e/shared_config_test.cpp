// One brimval.cfg serving three nodes at once, as a host runs them: the same
// door directory and configuration for all, each node's own drop file named
// by --dropfile and its number by --node. All three games run together, the
// sysop's status line of each shows its node and caller, and all three
// plays are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

TEST(SharedConfig, ThreeNodesAtOnceFromOneConfiguration) {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    // Line 1 names no drop file that exists; line 5 the questions a day.
    e2e::MakeConfig(dir.Path(), "/nowhere/DOOR.SYS", "Night Owl BBS", 2);

    struct Node {
        int number;
        std::string name;
        std::unique_ptr<e2e::PtyDoor> door;
        std::unique_ptr<e2e::ScriptedCaller> caller;
        bool sawStatus = false;
    };
    std::vector<Node> nodes;
    const std::vector<std::pair<int, std::string>> who = {{2, "Ada Two"}, {5, "Bo Five"}, {11, "Cy Eleven"}};
    for (const auto& [n, name] : who) nodes.push_back({n, name, {}, {}});
    for (Node& node : nodes) {
        const std::string sub = dir / ("node " + std::to_string(node.number));
        std::filesystem::create_directories(sub);
        e2e::DoorSysCaller caller;
        caller.name = node.name;
        caller.node = 9;  // what the drop file says; --node wins
        e2e::WriteFile(sub + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(caller)));
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.sysopTerminal = true;
        run.fakeTime = "@2026-12-22 10:00:00";
        run.args = {"brimval.cfg", "--dropfile", sub + "/DOOR.SYS", "--node",
                    std::to_string(node.number)};
        node.door = std::make_unique<e2e::PtyDoor>(run);
        node.caller = std::make_unique<e2e::ScriptedCaller>(*node.door);
    }
    // All three run together: each is pumped and answered in turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool running = true; running;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        running = false;
        for (Node& node : nodes) {
            if (!node.door->Running()) continue;
            running = true;
            node.door->Pump(5);
            const std::string status = node.door->SysopScreen().TrimmedRow(24);
            const std::string number = std::to_string(node.number);
            // The number at column 1, the caller's name after the rate.
            if (status.rfind(number, 0) == 0 && status.find_first_of(" (", number.size()) == number.size() &&
                status.find(") " + node.name) != std::string::npos)
                node.sawStatus = true;
            node.caller->Respond();
        }
    }
    std::multiset<std::string> expected;
    for (Node& node : nodes) {
        SCOPED_TRACE(node.name);
        node.door->Pump(0);
        EXPECT_EQ(node.door->ExitCode(), 0) << node.door->Dump();
        EXPECT_EQ(node.caller->Answered(), 2) << node.door->Dump();
        EXPECT_TRUE(node.sawStatus) << node.door->Dump();
        expected.insert(node.name);
    }
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(std::multiset<std::string>(played.begin(), played.end()), expected);
    std::vector<e2e::TopTenEntry> list;
    ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
    for (const Node& node : nodes)
        EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                [&](const e2e::TopTenEntry& e) { return e.name == node.name; }))
            << node.name << "\n" << e2e::ReadFile(dir / "brimval.BUL");
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
}

// Node files of the DOS era: four lines (drop file, BBS, sysop's names),
// all that start-up reads, beside one brimval.cfg whose line 5 every node's
// game takes; a node file of five lines keeps its own count. With no fifth
// line anywhere the game ends at once with the error, both files named.
TEST(SharedConfig, FourLineNodeFileTakesTheQuestionsFromBrimvalCfg) {
    struct Case {
        const char* what;
        std::vector<std::string> node;  // node2.cfg after its drop-file line
        bool shared;                    // a brimval.cfg of five lines
        int questions;                  // 0: the game ends with error 62
    };
    const Case cases[] = {
        {"four lines", {"Night Owl BBS", "Sam", "Sysop"}, true, 2},
        {"five lines", {"Night Owl BBS", "Sam", "Sysop", "1"}, true, 1},
        {"four lines, no brimval.cfg", {"Night Owl BBS", "Sam", "Sysop"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::ScratchDir dir;
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        if (c.shared) e2e::MakeConfig(dir.Path(), "/nowhere/DOOR.SYS", "Night Owl BBS", 2);
        std::filesystem::create_directories(dir / "node2");
        e2e::DoorSysCaller who;
        who.node = 2;
        const std::vector<std::string> doorSys = e2e::DoorSysLines(who);
        e2e::WriteFile(dir / "node2/DOOR.SYS", e2e::CrLfLines(doorSys));
        const uint64_t inode = e2e::InodeOf(dir / "node2/DOOR.SYS");
        std::vector<std::string> node = {dir / "node2/DOOR.SYS"};
        node.insert(node.end(), c.node.begin(), c.node.end());
        e2e::WriteFile(dir / "node2.cfg", e2e::CrLfLines(node));

        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"node2.cfg"};
        // DoorError's two-second pause passes quickly.
        if (!c.questions && !e2e::FaketimeLibrary().empty()) run.fakeTime = "+0 x10";
        e2e::PtyDoor door(run);
        e2e::ScriptedCaller caller(door);
        ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
        EXPECT_EQ(door.ExitCode(), 0);
        std::vector<std::string> played;
        ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
        if (c.questions) {
            EXPECT_EQ(caller.Answered(), c.questions) << door.Dump();
            EXPECT_NE(caller.ListClosedAt(), 0u) << door.Dump();
            EXPECT_EQ(played, std::vector<std::string>{"John Smith"});
            EXPECT_TRUE(e2e::DoorSysWrittenBack(dir / "node2/DOOR.SYS", inode, doorSys));
            EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
        } else {
            EXPECT_EQ(caller.Answered(), 0);
            EXPECT_TRUE(played.empty());
            const std::vector<std::string> log = e2e::FileLines(dir / "ZUDEZU.ERR");
            ASSERT_EQ(log.size(), 1u) << e2e::ReadFile(dir / "ZUDEZU.ERR");
            EXPECT_EQ(log[0].rfind("ReruDirar: ERROR #  62  in Line 1301  ON ", 0), 0u) << log[0];
            EXPECT_NE(door.ErrorOutput().find("NODE2.CFG has fewer than 5 lines and there is no brimval.cfg"),
                      std::string::npos)
                << door.ErrorOutput();
        }
    }
}

}  // namespace
