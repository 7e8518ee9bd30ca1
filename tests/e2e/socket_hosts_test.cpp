// The caller on a socket the host hands over: a telnet connection a host
// accepted (DOOR32.SYS comm type 2, as Mystic and Maximus-NG launch) and a
// socketpair end a host that speaks telnet itself passes (ViSiON/3's
// DOOR_SOCKET_FD). A scripted telnet peer negotiates, sends IAC IAC, a
// subnegotiation cut across writes and CR NUL, and hangs up mid-question.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using e2e::CallerLine;
using e2e::PtyDoor;

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

class SocketHost : public ::testing::Test {
protected:
    SocketHost() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        // One configuration for every node; its line 1 is not the drop file.
        e2e::MakeConfig(dir.Path(), "/nowhere/DOOR.SYS", "Night Owl BBS", 3);
        std::filesystem::create_directories(dir / "node 2");
    }
    void SetUp() override {
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    }
    std::string Door32(const std::string& type, const std::string& handle) {
        const std::string path = dir.Path() + "/node 2/door32.sys";
        e2e::WriteFile(path, e2e::CrLfLines({type, handle, "38400", "Mystic 1.12", "7",
                                               "Joan Real", "Nightjar", "20", "60", "1", "2"}));
        return path;
    }
    e2e::DoorRun Run(bool tcp, int fd) {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.line = CallerLine::Socket;
        run.socketTcp = tcp;
        run.socketFd = fd;
        run.fakeTime = "@2026-12-22 10:00:00";
        return run;
    }
    e2e::ScratchDir dir{true};
};

TEST_F(SocketHost, TelnetPeerIsFilteredAndAHangUpEndsTheDoorAtOnce) {
    e2e::DoorRun run = Run(true, 5);
    run.args = {"brimval.cfg", "--dropfile", Door32("2", "5"), "--node", "4"};
    PtyDoor door(run);
    const std::string offers =
        B({IAC, WILL, 1, IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 3, IAC, DO, 0});
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue")) << door.Dump();
    ASSERT_EQ(door.CallerBytes().substr(0, offers.size()), offers);
    // The client agrees to everything, asks for two options the door lacks
    // (twice), and sends its terminal type in a cut subnegotiation.
    const size_t before = door.CallerBytes().size();
    door.Type(B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, WILL, 24, IAC, DO, 31, IAC, WILL, 24}));
    door.Type(B({IAC, SB, 24, 0}) + "xte");
    door.Type("rm" + B({IAC, SE, IAC, DO, 31}));
    // IAC IAC is a data byte 255: what follows is data too, not a request
    // (read as IAC + a command, it would be "DO 39" and get its WONT).
    door.Type(B({IAC, IAC, DO, 39}));
    // The answers may come in pieces: wait (bounded) for the last of them.
    for (int i = 0; i < 100 && door.CallerBytes().find(B({IAC, WONT, 31}), before) == std::string::npos; ++i)
        door.Pump(50);
    door.Pump(100);  // and anything wrongly sent after it
    const std::string answers = door.CallerBytes().substr(before);
    EXPECT_EQ(answers.find(B({IAC, DONT, 24})), answers.rfind(B({IAC, DONT, 24})));
    EXPECT_NE(answers.find(B({IAC, DONT, 24})), std::string::npos);
    EXPECT_NE(answers.find(B({IAC, WONT, 31})), std::string::npos);
    EXPECT_EQ(answers.find(B({IAC, WILL, 1})), std::string::npos);  // agreed: no answer
    EXPECT_EQ(answers.find(B({IAC, WONT, 39})), std::string::npos);
    // Enter as CR NUL goes on.
    while (door.CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") == std::string::npos &&
           door.Running()) {
        ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue", 5000) ||
                    door.CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") != std::string::npos)
            << door.Dump();
        if (door.CallerScreen().TrimmedRow(13).find("[ ] Enter Choice") != std::string::npos) break;
        door.TypeAndAwaitOutput("\r" + B({0}));
    }
    ASSERT_TRUE(door.WaitForTextAt(13, 20, "[ ] Enter Choice")) << door.Dump();
    const auto hungUp = std::chrono::steady_clock::now();
    door.HangUp();
    ASSERT_TRUE(door.WaitForExit(1000)) << door.Dump();
    EXPECT_LT(std::chrono::steady_clock::now() - hungUp, std::chrono::seconds(1));
    EXPECT_EQ(e2e::ReadFile(dir / "player.dat").find("Joan Real"), std::string::npos);
    EXPECT_FALSE(door.DoorSocketFlags() & O_NONBLOCK);
}

// A whole game: binary agreed and turned off again at the end, the
// host's descriptor left blocking as it was.
TEST_F(SocketHost, WholeTelnetGameHandsTheSocketBackAsItWas) {
    e2e::DoorRun run = Run(true, 5);
    run.args = {"brimval.cfg", "--dropfile", Door32("2", "5")};
    PtyDoor door(run);
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue")) << door.Dump();
    door.Type(B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0}));
    e2e::ScriptedCaller caller(door);
    ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
    // What the door sent last, as it ended, may come in pieces.
    for (int i = 0; i < 20 && !door.CallerBytes().ends_with(B({IAC, WONT, 0, IAC, DONT, 0})); ++i)
        door.Pump(50);
    const std::string& bytes = door.CallerBytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 6), B({IAC, WONT, 0, IAC, DONT, 0}))
        << door.Dump();
    EXPECT_FALSE(door.DoorSocketFlags() & O_NONBLOCK) << door.ErrorOutput();
    EXPECT_NE(e2e::ReadFile(dir / "player.dat").find("Joan Real"), std::string::npos);
}

// ViSiON/3: a socketpair end on descriptor 3, named by DOOR_SOCKET_FD; the
// host does the telnet work, so nothing is added to the bytes.
TEST_F(SocketHost, UnixSocketFromTheEnvironmentIsPassedClean) {
    e2e::DoorRun run = Run(false, 3);
    e2e::WriteFile(dir.Path() + "/node 2/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines()));
    run.args = {"brimval.cfg", "--dropfile", dir.Path() + "/node 2/DOOR.SYS"};
    run.env["DOOR_SOCKET_FD"] = "3";
    PtyDoor door(run);
    e2e::ScriptedCaller caller(door);
    ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
    EXPECT_EQ(door.CallerBytes().find('\xFF'), std::string::npos);
}

// RERUDIRAR_TELNET=0: a host that hands over a TCP socket it has cleaned
// itself gets no negotiation, and the caller's bytes are all data.
TEST_F(SocketHost, TelnetOffLeavesATcpSocketClean) {
    e2e::DoorRun run = Run(true, 5);
    run.args = {"brimval.cfg", "--dropfile", Door32("2", "5")};
    run.env["RERUDIRAR_TELNET"] = "0";
    PtyDoor door(run);
    e2e::ScriptedCaller caller(door);
    ASSERT_TRUE(e2e::PlayWholeGame(door, caller)) << door.Dump();
    EXPECT_EQ(door.CallerBytes().find('\xFF'), std::string::npos) << "telnet was spoken";
    EXPECT_NE(e2e::ReadFile(dir / "player.dat").find("Joan Real"), std::string::npos);
}

// A DOOR32.SYS naming a descriptor the door opened itself (the sysop's
// console, the first free number) is refused.
TEST_F(SocketHost, DescriptorTheDoorOpenedItselfIsRefused) {
    e2e::DoorRun run = Run(true, 5);
    run.sysopTerminal = true;
    run.args = {"brimval.cfg", "--dropfile", Door32("2", "3")};
    PtyDoor door(run);
    ASSERT_TRUE(door.WaitForExit(15000)) << door.Dump();
    EXPECT_NE(door.ErrorOutput().find("error 80"), std::string::npos) << door.Dump();
    EXPECT_NE(door.ErrorOutput().find("descriptor 3"), std::string::npos) << door.Dump();
}

}  // namespace
