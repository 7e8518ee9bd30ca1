// Each host's documented launch of a native door, as the README's "Running
// under your BBS" gives it: the argument vector with the host's
// placeholders filled in, its environment, the drop file written where and
// as that host writes it, and the caller on the line that host hands over
// (the door's standard streams on a pty, an inherited TCP socket, a
// socketpair end). The caller plays the game through and the right name is
// recorded.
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

std::string LfLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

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
        // Synchronet on standard I/O: %f is the node's DOOR.SYS (LF endings
        // on Unix), %# the node.
        {"Synchronet DOOR.SYS", CallerLine::Stdio, false, 0, "sbbs/node1/DOOR.SYS",
         LfLines(DoorSys("Lf Lines")), {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "1"},
         {}, "Lf Lines"},
        {"Synchronet DOOR32.SYS on standard I/O", CallerLine::Stdio, false, 0,
         "sbbs/node2/door32.sys", e2e::CrLfLines(Door32("0", "-1", "Synchronet 3.20", "Sync Io")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "2"}, {}, "Sync Io"},
        {"Synchronet socket", CallerLine::Socket, true, 4, "sbbs/node3/door32.sys",
         e2e::CrLfLines(Door32("2", "4", "Synchronet 3.20", "Sync Sock")),
         {"brimval.cfg", "--dropfile", "@DROP@", "--node", "3"}, {}, "Sync Sock"},
        // Mystic: the node's temporary directory holds door32.sys; telnet
        // callers' socket is inherited, SSH callers are on standard I/O.
        {"Mystic telnet", CallerLine::Socket, true, 5, "mystic/temp 1/door32.sys",
         e2e::CrLfLines(Door32("2", "5", "Mystic 1.12", "Myst Net")),
         {"brimval.cfg", "--dropfile", "@DROP@", "--node", "1"}, {}, "Myst Net"},
        {"Mystic SSH", CallerLine::Stdio, false, 0, "mystic/temp2/door32.sys",
         e2e::CrLfLines(Door32("2", "0", "Mystic 1.12", "Myst Ssh")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "2"}, {}, "Myst Ssh"},
        // ENiGMA½ abracadabra, io: stdio, args with {dropFilePath} and {node}.
        {"ENiGMA DOOR.SYS", CallerLine::Stdio, false, 0, "enigma/drop/node1/DOOR.SYS",
         e2e::CrLfLines(DoorSys("Eni Door")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "1"}, {}, "Eni Door"},
        {"ENiGMA DOOR32.SYS", CallerLine::Stdio, false, 0, "enigma/drop/node2/DOOR32.SYS",
         e2e::CrLfLines(Door32("2", "0", "ENiGMA 0.3", "Eni Thirtytwo")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "2"}, {}, "Eni Thirtytwo"},
        {"ENiGMA BBSDEV.DRP", CallerLine::Stdio, false, 0, "enigma/drop/node3/BBSDEV.DRP",
         e2e::CrLfLines(BbsDev("Eni Dev")), {"brimval.cfg"}, {{"BBSDEV_DRP", "@DROP@"}},
         "Eni Dev"},
        // WWIV: STDIO exec mode, %E the instance's door32.sys, %N the instance.
        {"WWIV", CallerLine::Stdio, false, 0, "wwiv/e/4/temp/door32.sys",
         e2e::CrLfLines(Door32("2", "0", "WWIV 5.8", "Wwiv Caller")),
         {"brimval.cfg", "/FD", "--dropfile", "@DROP@", "--node", "4"}, {}, "Wwiv Caller"},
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
