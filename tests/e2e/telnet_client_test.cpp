// Debian's own telnet client as the caller, inside tmux: a small launcher
// accepts its connection on 127.0.0.1 and starts the door with the accepted
// socket as an inherited descriptor and a DOOR32.SYS naming it, as Mystic
// does. The stock client must go to character mode on the door's
// negotiation (single keys reach the door without Enter) and show the
// shipped board row by row.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"
#include "support/TmuxPane.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxPane;

bool Matches(const std::string& text, const char* pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// The board as the shipped main.ans lays it out around question n.
::testing::AssertionResult BoardInPlace(const TmuxPane& p, int n) {
    struct RowRule {
        int row;
        std::string pattern;
    };
    const std::vector<RowRule> rules = {
        {1, "^╔(═)+╗$"},
        {2, "^║ *B R I M V A L E    T R I V I A *║$"},
        {3, "^╚(═)+╝$"},
        {5, "^  Question: +" + std::to_string(n) + "$"},
        {6, "^  (─)+$"},
        {7, "^  Question [0-9]+-[0-9]+: which is right\\?$"},
        {9, "^                    A\\)  A\\) (the right|a wrong) one"},
        {10, "^                    B\\)  B\\) (the right|a wrong) one"},
        {11, "^                    C\\)  C\\) (the right|a wrong) one"},
        {13, "^                   \\[ \\] Enter Choice"},
        {15, "^  (─)+$"},
        {17, "Right Answers:.*Questions Left:"},
        {19, "Wrong Answers:.*Score:"},
        {20, "^(═)+ Answer A, B or C  -  Q quits (═)+$"},
    };
    for (const RowRule& r : rules) {
        if (!std::regex_search(p.Row(r.row), std::regex(r.pattern)))
            return ::testing::AssertionFailure()
                   << "row " << r.row << " is \"" << p.Row(r.row) << "\", not /" << r.pattern
                   << "/\n"
                   << p.Dump();
    }
    return ::testing::AssertionSuccess();
}

class TelnetClient : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"telnet", "tmux"})
            if (!e2e::ProgramOnPath(program))
                GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh)";
        if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
        e2e::MakeQuestionBank(dir.Path());
        for (const char* screen : {"open.ans", "instruct.ans", "main.ans"})
            fs::copy_file(std::string(BRIM_SOURCE_DIR) + "/data/screens/" + screen, dir / screen);
        e2e::MakeConfig(dir.Path(), "/nowhere/DOOR.SYS", "Night Owl BBS", 3);
    }
    e2e::ScratchDir dir{true};
};

TEST_F(TelnetClient, StockClientPlaysAWholeGameInCharacterMode) {
    // The host's listener; the client connects to it from the tmux pane.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
    TmuxPane pane("telnet 127.0.0.1 " + std::to_string(ntohs(a.sin_port)));
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "telnet never connected\n" << pane.Dump();
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(accepted, 0);

    // The node's DOOR32.SYS names the socket at descriptor 5.
    fs::create_directories(dir / "node2");
    const std::string drop = dir / "node2/DOOR32.SYS";
    e2e::WriteFile(drop, e2e::CrLfLines({"2", "5", "38400", "Mystic 1.12", "7", "Joan Real",
                                         "Nightjar", "20", "60", "1", "2"}));
    e2e::DoorRun run;
    run.workDir = dir.Path();
    run.line = e2e::CallerLine::Socket;
    run.acceptedSocket = accepted;
    run.socketFd = 5;
    run.fakeTime = "@2026-12-22 10:00:00";
    run.args = {"brimval.cfg", "--dropfile", drop, "--node", "2"};
    e2e::PtyDoor door(run);
    ::close(accepted);

    // Replies by what the pane shows; a reply waits for the pane to change
    // after the last one, so a prompt still showing is never answered twice.
    std::vector<std::string> repliedTo;
    int questions = 0, score = 0;
    bool sawTopTen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (door.Running()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << pane.Dump() << door.Dump();
        const bool changed = pane.WaitFor(
            [&](const TmuxPane& t) { return t.Rows() != repliedTo || !door.Running(); }, 200);
        if (!changed || !door.Running()) continue;
        const auto [row, column] = pane.Cursor();
        const std::string bottom = pane.Row(23);
        const size_t enterAt = bottom.find("Press (ENTER) to Continue");
        if (row == 13 && pane.Row(13).find("[ ] Enter Choice") != std::string::npos &&
            pane.Row(5).find("Question:") != std::string::npos) {
            int file = 0, record = 0;
            ASSERT_EQ(std::sscanf(pane.Row(7).c_str(), " Question %d-%d", &file, &record), 2)
                << pane.Dump();
            ++questions;
            ASSERT_TRUE(BoardInPlace(pane, questions));
            repliedTo = pane.Rows();
            // One key, no Enter: only a client in character mode sends it now.
            pane.Type(std::string(1, static_cast<char>(e2e::RightLetter(file, record) + 32)));
            ASSERT_TRUE(pane.WaitForText("That's Right!", 5000))
                << "the key never reached the door\n" << pane.Dump();
            score += 1000;
            continue;
        }
        if (pane.Row(5).find("Bonus Question") != std::string::npos && row == 13) {
            int file = 0, record = 0;
            ASSERT_EQ(std::sscanf(pane.Row(7).c_str(), " Question %d-%d", &file, &record), 2)
                << pane.Dump();
            repliedTo = pane.Rows();
            pane.Type(std::string(1, e2e::RightLetter(file, record)));
            continue;
        }
        if (row == 11 && pane.Row(11).find("Would you like to see the Top Ten List? [Y/n] >") !=
                             std::string::npos) {
            repliedTo = pane.Rows();
            pane.Type("y");
            continue;
        }
        if (enterAt != std::string::npos && row == 23 &&
            column >= static_cast<int>(enterAt + 25) + 1) {
            for (const std::string& r : pane.Rows())
                if (Matches(r, "1\\. Joan Real +[0-9]+")) sawTopTen = true;
            repliedTo = pane.Rows();
            pane.Key("Enter");
        }
    }
    EXPECT_EQ(door.ExitCode(), 0) << door.Dump();
    EXPECT_EQ(questions, 3) << pane.Dump();
    EXPECT_TRUE(sawTopTen) << pane.Dump();
    EXPECT_NE(e2e::ReadFile(dir / "player.dat").find("Joan Real"), std::string::npos);
    std::vector<e2e::TopTenEntry> list;
    ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].name, "Joan Real");
    EXPECT_GE(list[0].score, score);
    // The host's descriptor is as it was: blocking.
    EXPECT_FALSE(door.DoorSocketFlags() & O_NONBLOCK);
}

}  // namespace
