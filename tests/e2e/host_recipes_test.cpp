// The launches the README knows only from the hosts' documentation, as it
// gives them: the argument vector with the host's placeholders filled in,
// its environment, the drop file written where that host writes it, and
// the caller on the line that host hands over (the door's standard streams
// on a pty, an inherited TCP socket, a socketpair end). The caller plays
// the game through and the right name is recorded. (The hosts reproduced
// from their source, Synchronet, WWIV and ENiGMA½, are in
// host_launch_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;

// `name` is the real name (line 6), the one recorded, as DOOR.SYS line 10.
std::vector<std::string> Door32(const std::string& type, const std::string& handle,
                                const std::string& bbs, const std::string& name) {
    return {type, handle, "38400", bbs, "7", name, "Nightjar", "20", "60", "1", "2"};
}

std::vector<std::string> DoorSys(const std::string& name) {
    e2e::DoorSysCaller c;
    c.name = name;
    return e2e::DoorSysLines(c);
}

std::vector<std::string> BbsDev(const std::string& alias) {
    return {"1.0", "stdio", "", alias, "u-77", "80", "25", "Y", "N", "", "", "CP437", "en",
            "ENiGMA 0.3", "Night Owl", "Sam", "20", "3", "N"};
}

struct Recipe {
    const char* host;
    CallerLine line;
    bool tcp;        // with CallerLine::Socket
    int socketFd;    // with CallerLine::Socket
    std::string dropPath;  // relative to the BBS's own tree
    std::string dropBytes;
    // The door's arguments; "@DROP@" is the drop file's full path.
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // "@DROP@" as above
    std::string name;  // shown and recorded
};

class HostRecipes : public ::testing::Test {
protected:
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    }
};

TEST_F(HostRecipes, EachHostLaunchPlaysAndRecordsTheCaller) {
    const std::vector<Recipe> recipes = {
        // Mystic: the node's temporary directory holds door32.sys; telnet
        // callers' socket is inherited, SSH callers are on standard I/O.
        {"Mystic telnet", CallerLine::Socket, true, 5, "mystic/temp 1/door32.sys",
         e2e::CrLfLines(Door32("2", "5", "Mystic 1.12", "Myst Net")),
         {"brimval.cfg", "--dropfile", "@DROP@", "--node", "1"}, {}, "Myst Net"},
        {"Mystic SSH", CallerLine::Stdio, false, 0, "mystic/temp2/door32.sys",
         e2e::CrLfLines(Door32("2", "0", "Mystic 1.12", "Myst Ssh")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "2"}, {}, "Myst Ssh"},
        // A host that names a BBSDEV.DRP by BBSDEV_DRP and puts the caller
        // on standard I/O.
        {"BBSDEV.DRP by environment", CallerLine::Stdio, false, 0, "bbs/drop/node3/BBSDEV.DRP",
         e2e::CrLfLines(BbsDev("Eni Dev")), {"brimval.cfg"}, {{"BBSDEV_DRP", "@DROP@"}},
         "Eni Dev"},
        // Magicka: Stdio = true; its script gets the node as $1 and reads
        // node$1/door.sys.
        {"Magicka", CallerLine::Stdio, false, 0, "magicka/node5/door.sys",
         e2e::CrLfLines(DoorSys("Magi Caller")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "5"}, {}, "Magi Caller"},
        // Maximus-NG xtern_door32: door32.sys in the node's temporary
        // directory (hex node number), the session socket kept open,
        // standard I/O not redirected.
        {"Maximus-NG", CallerLine::Socket, true, 6, "max/run/tmp/node0a/door32.sys",
         e2e::CrLfLines(Door32("2", "6", "Maximus 4.0", "Max Caller")),
         {"brimval.cfg", "--dropfile", "@DROP@", "--node", "10"}, {}, "Max Caller"},
        // ViSiON/3 io_mode SOCKET: a socketpair end on descriptor 3 and
        // DOOR_SOCKET_FD=3; DOOR.SYS in the door's working directory.
        {"ViSiON/3", CallerLine::Socket, false, 3, "door/DOOR.SYS",
         e2e::CrLfLines(DoorSys("Vis Caller")),
         {"brimval.cfg", "--dropfile", "@DROP@", "--node", "6"}, {{"DOOR_SOCKET_FD", "3"}},
         "Vis Caller"},
        // Talisman RUNDOOR: its script gets the node as $1, the drop file
        // is temp/$1/door.sys, the caller on standard I/O.
        {"Talisman", CallerLine::Stdio, false, 0, "talisman/temp/7/door.sys",
         e2e::CrLfLines(DoorSys("Tali Caller")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "7"}, {}, "Tali Caller"},
    };
    for (const Recipe& r : recipes) {
        SCOPED_TRACE(r.host);
        e2e::ScratchDir bbs;
        const std::string doorDir = bbs / "door";
        fs::create_directories(doorDir);
        e2e::MakeQuestionBank(doorDir);
        e2e::MakeScreens(doorDir);
        e2e::MakeConfig(doorDir, "/nowhere/DOOR.SYS", "Night Owl BBS", 1);
        const std::string drop = bbs / r.dropPath;
        fs::create_directories(fs::path(drop).parent_path());
        e2e::WriteFile(drop, r.dropBytes);
        auto fill = [&](std::string s) {
            for (size_t at; (at = s.find("@DROP@")) != std::string::npos;) s.replace(at, 6, drop);
            return s;
        };
        e2e::DoorRun run;
        run.workDir = doorDir;
        run.line = r.line;
        run.socketTcp = r.tcp;
        run.socketFd = r.socketFd;
        run.fakeTime = "@2026-12-22 10:00:00";
        for (const std::string& a : r.args) run.args.push_back(fill(a));
        for (const auto& [name, value] : r.env) run.env[name] = fill(value);
        e2e::PtyDoor door(run);
        e2e::ScriptedCaller caller(door);
        ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
        EXPECT_EQ(door.ExitCode(), 0) << door.Dump();
        EXPECT_EQ(caller.Answered(), 1) << door.Dump();
        std::vector<std::string> names;
        ASSERT_TRUE(e2e::PlayLogWellFormed(doorDir, &names));
        EXPECT_EQ(names, std::vector<std::string>{r.name}) << door.Dump();
        std::vector<e2e::TopTenEntry> list;
        ASSERT_TRUE(e2e::TopTenWellFormed(doorDir, &list));
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].name, r.name);
        EXPECT_EQ(list[0].score, caller.Score());
    }
}

}  // namespace
