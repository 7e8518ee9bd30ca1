// League play end to end on this machine: three boards (door directories),
// each with its own binkd on a loopback port, the first the league's hub.
// Callers play on every board with the real door; brimleague exports, binkd
// carries the packets, the hub imports and exports the standings, binkd
// carries them back and each member imports them. Then binkd is stopped in
// the middle of a large packet and started again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>

#include "league/bulletins.h"
#include "league/config.h"
#include "league/exporter.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/standings.h"
#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/Programs.h"
#include "support/PtyDoor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const Binkd = "/usr/sbin/binkd";

// A port on 127.0.0.1 that nothing listens on now.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        ADD_FAILURE() << "no free port";
    ::close(fd);
    return ntohs(a.sin_port);
}

bool Listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A program started in its own process group, so that stopping it stops
// the session processes it forked too; stopped (SIGTERM, as a sysop stops
// binkd) and reaped when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());  // a wrapper may be a bare name
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        group_ = pid_;
    }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits for the end; the exit status, or -1 at the deadline.
    int Wait(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline) return -1;
            ::usleep(5000);
        }
        return -1;
    }
    // The whole group, so the session processes a server forked stop too.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(-group_, SIGTERM);
        if (Wait(5000) < 0 && pid_ > 0) {
            ::kill(-group_, SIGKILL);
            Wait(5000);
        }
    }

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;
};

// Runs a program of the build to its end in dir; its exit status and output.
int RunTool(const std::string& dir, const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = e2e::ProgramArgv("brimleague");
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = dir + "/.tool-output";
    fs::remove(out);
    Process p(argv, dir, out);
    int rc = p.Wait(20000);
    output = e2e::ReadFile(out);
    return rc;
}

struct Board {
    std::string id, name, dir, address;
    int port = 0;
    std::vector<std::string> callers;
};

class LeagueEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Binkd)) << "binkd is needed (scripts/install-deps.sh installs it)";
        boards_ = {{"hub", "Hub Town BBS", root_ / "hub", "1:1/1@fidonet", FreePort(), {}},
                   {"east", "East Side", root_ / "east", "1:1/2@fidonet", FreePort(), {}},
                   {"west", "West End", root_ / "west", "1:1/3@fidonet", FreePort(), {}}};
        for (Board& b : boards_) MakeBoard(b);
        std::string roster;
        for (size_t k = 1; k < boards_.size(); ++k)
            roster += boards_[k].id + " " + Trimmed(e2e::ReadFile(boards_[k].dir + "/brimleague.pub")) + "\n";
        e2e::WriteFile(boards_[0].dir + "/brimleague.rst", roster);
        for (size_t k = 1; k < boards_.size(); ++k)
            fs::copy_file(boards_[0].dir + "/brimleague.pub", boards_[k].dir + "/hub.pub");
    }

    static std::string Trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

    void MakeBoard(Board& b) {
        for (const char* sub : {"", "/inbound", "/outbound", "/bso"}) fs::create_directories(b.dir + sub);
        e2e::MakeQuestionBank(b.dir);
        e2e::MakeScreens(b.dir);
        e2e::MakeConfig(b.dir, b.dir + "/DOOR.SYS", b.name, 3);
        const bool hub = b.id == "hub";
        e2e::WriteFile(b.dir + "/brimleague.cfg",
                       "# " + b.name + "\nboard " + b.id + "\nname " + b.name + "\nhub hub\n" +
                           "outbound " + b.dir + "/outbound\ninbound " + b.dir + "/inbound\n" +
                           (hub ? "" : "hubkey hub.pub\n"));
        std::string out;
        ASSERT_EQ(RunTool(b.dir, {"keygen"}, out), 0) << out;
    }

    // binkd's configuration: the hub knows both members, each member the
    // hub; packets go through each link's filebox; 1 MB/s on the hub's links,
    // so a large packet takes long enough to be stopped in the middle.
    void WriteBinkdConfig(const Board& b) {
        std::string text = "domain fidonet " + b.dir + "/bso 1\naddress " + b.address +
                           "\nsysname \"" + b.name + "\"\nlocation \"Loopback\"\nsysop \"Sysop\"\n"
                           "nodeinfo 115200,TCP,BINKP\niport " + std::to_string(b.port) +
                           "\nbindaddr 127.0.0.1\ninbound " + b.dir + "/inbound\ninbound-nonsecure " +
                           b.dir + "/inbound\nlog " + b.dir + "/binkd.log\nloglevel 4\nconlog 0\n"
                           "pid-file " + b.dir + "/binkd.pid\n";
        const Board& hub = boards_[0];
        if (&b == &hub) {
            for (size_t k = 1; k < boards_.size(); ++k) {
                const Board& m = boards_[k];
                fs::create_directories(hub.dir + "/outbound/" + m.id);
                text += "node " + m.address + " -bw 1M 127.0.0.1:" + std::to_string(m.port) + " pw" +
                        m.id + " - " + hub.dir + "/outbound/" + m.id + " -\n";
            }
        } else {
            text += "node " + hub.address + " 127.0.0.1:" + std::to_string(hub.port) + " pw" + b.id +
                    " - " + b.dir + "/outbound -\n";
        }
        e2e::WriteFile(b.dir + "/binkd.cfg", text);
    }

    std::unique_ptr<Process> StartHubBinkd() {
        const Board& hub = boards_[0];
        auto p = std::make_unique<Process>(
            std::vector<std::string>{Binkd, "-s", hub.dir + "/binkd.cfg"}, hub.dir,
            hub.dir + "/binkd.out");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!Listening(hub.port) && Clock::now() < deadline) ::usleep(5000);
        EXPECT_TRUE(Listening(hub.port)) << e2e::ReadFile(hub.dir + "/binkd.log");
        return p;
    }

    // A member's binkd calls the hub, sends what its filebox holds, takes
    // what the hub has for it, and ends.
    std::unique_ptr<Process> StartPoll(const Board& m) {
        return std::make_unique<Process>(
            std::vector<std::string>{Binkd, "-p", "-P", boards_[0].address, "-c",
                                     m.dir + "/binkd.cfg"},
            m.dir, m.dir + "/binkd.out");
    }
    void Poll(const Board& m) {
        auto p = StartPoll(m);
        ASSERT_EQ(p->Wait(20000), 0) << e2e::ReadFile(m.dir + "/binkd.log");
    }

    void Tool(const Board& b, const std::string& command) {
        std::string out;
        ASSERT_EQ(RunTool(b.dir, {command}, out), 0) << b.id << " " << command << ": " << out;
    }

    // One caller plays a whole game on the board's door.
    e2e::ScriptedCaller* Play(Board& b, const std::string& name, std::vector<bool> answers,
                              std::unique_ptr<e2e::PtyDoor>& door,
                              std::unique_ptr<e2e::ScriptedCaller>& caller) {
        e2e::DoorSysCaller who;
        who.name = name;
        e2e::WriteFile(b.dir + "/DOOR.SYS", e2e::CrLfLines(e2e::DoorSysLines(who)));
        e2e::DoorRun run;
        run.workDir = b.dir;
        run.args = {"brimval.cfg"};
        door = std::make_unique<e2e::PtyDoor>(run);
        caller = std::make_unique<e2e::ScriptedCaller>(*door, answers);
        EXPECT_TRUE(e2e::PlayWholeGame(*door, *caller)) << door->Dump();
        b.callers.push_back(name);
        return caller.get();
    }

    // The best ten of every game on every board, by each board's own top ten
    // (the door's brimval.BUL, written apart from the league log).
    std::vector<league::Entry> BestOfAllGames() {
        std::vector<league::Entry> all;
        for (const Board& b : boards_) {
            std::vector<e2e::TopTenEntry> list;
            EXPECT_TRUE(e2e::TopTenWellFormed(b.dir, &list));
            std::set<std::string> seen;
            for (const e2e::TopTenEntry& e : list) {
                if (e.name == "NO NAME" || e.name.empty()) continue;
                all.push_back({e.score, Today(), b.id, b.name, e.name});
                seen.insert(e.name);
            }
            // Every caller of the board is on its list (fewer than ten each).
            EXPECT_EQ(seen.size(), b.callers.size()) << b.id;
        }
        return league::TopTen(all);
    }

    static std::string Today() {
        time_t t = ::time(nullptr);
        struct tm tm {};
        localtime_r(&t, &tm);
        char d[16];
        std::strftime(d, sizeof d, "%m-%d-%Y", &tm);
        return d;
    }

    // The board's league.BLT is the league bulletin of these ten (its date
    // line aside), and leagueG.BLT is whole.
    void ExpectBulletin(const Board& b, const std::vector<league::Entry>& ten) {
        SCOPED_TRACE(b.id);
        std::vector<std::string> shown = e2e::FileLines(b.dir + "/league.BLT");
        std::vector<std::string> expected = league::PlainLeagueLines(ten, Today(), "00:00");
        ASSERT_EQ(shown.size(), 14u);
        for (size_t k = 0; k < 14; ++k)
            if (k != 1) {
                EXPECT_EQ(shown[k], expected[k]) << "line " << k + 1;
            }
        EXPECT_EQ(e2e::FileLines(b.dir + "/leagueG.BLT").size(), 14u);
    }

    static std::vector<std::string> LeaguePackets(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (league::IsPacketFileName(e.path().filename())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    e2e::ScratchDir root_;
    std::vector<Board> boards_;
};

TEST_F(LeagueEndToEnd, ThreeBoardsOverBinkdAndAStoppedTransfer) {
    for (Board& b : boards_) WriteBinkdConfig(b);
    Board &hub = boards_[0], &east = boards_[1], &west = boards_[2];

    // Four callers on each board, different answers, so twelve scores of
    // which the league keeps ten.
    const std::vector<std::vector<bool>> answers = {
        {true}, {false, true, true}, {true, false}, {true, true, false}};
    std::unique_ptr<e2e::PtyDoor> door;
    std::unique_ptr<e2e::ScriptedCaller> caller;
    for (Board& b : boards_)
        for (size_t k = 0; k < answers.size(); ++k) {
            Play(b, b.name.substr(0, b.name.find(' ')) + " Caller " + std::to_string(k + 1),
                 answers[k], door, caller);
            // No league bulletin yet: the door does not offer one.
            EXPECT_TRUE(caller->LeagueList().empty());
        }
    for (const Board& b : boards_)
        EXPECT_EQ(e2e::FileLines(b.dir + "/league.dat").size(), b.callers.size()) << b.id;

    // The nightly run on the members, binkd carries the packets to the hub.
    Tool(east, "export");
    Tool(west, "export");
    auto hubBinkd = StartHubBinkd();
    Poll(east);
    Poll(west);
    EXPECT_EQ(LeaguePackets(hub.dir + "/inbound"),
              (std::vector<std::string>{"brl-east-1.blg", "brl-west-1.blg"}));
    EXPECT_TRUE(LeaguePackets(east.dir + "/outbound").empty());
    Tool(hub, "import");
    Tool(hub, "export");
    EXPECT_TRUE(LeaguePackets(hub.dir + "/inbound").empty());
    Poll(east);
    Poll(west);
    for (Board* m : {&east, &west}) {
        EXPECT_EQ(LeaguePackets(m->dir + "/inbound"), std::vector<std::string>{"brl-hub-1.blg"});
        Tool(*m, "import");
    }
    std::vector<league::Entry> best = BestOfAllGames();
    ASSERT_EQ(best.size(), 10u);
    for (const Board& b : boards_) ExpectBulletin(b, best);

    // A caller on the east board now sees the league's list after the board's.
    Play(east, "East Newcomer", {true, true, true}, door, caller);
    ASSERT_FALSE(caller->LeagueList().empty()) << door->Dump();
    EXPECT_NE(caller->LeagueList()[0].find("Brimvale Trivia League Top Ten Scores"),
              std::string::npos);
    std::string firstShown = caller->LeagueList().at(3);
    EXPECT_NE(firstShown.find(best[0].name), std::string::npos) << firstShown;
    EXPECT_NE(firstShown.find(best[0].boardName), std::string::npos) << firstShown;

    // A large packet from the east board (its best ten and about 1 MB of
    // comment lines), and the hub's binkd stopped while it comes in.
    // The exporter works in its board's directory; the test's own working
    // directory is given back, since the scratch directories go at the end.
    const fs::path before = fs::current_path();
    fs::current_path(east.dir);
    league::Config eastCfg = league::LoadConfig("brimleague.cfg");
    league::InitCrypto();
    std::vector<std::string> big = league::Export(eastCfg, {::time(nullptr), 1 << 20});
    fs::current_path(before);
    ASSERT_EQ(big.size(), 1u);
    const std::string bigName = fs::path(big[0]).filename();
    const auto bigSize = fs::file_size(big[0]);
    ASSERT_GT(bigSize, 1000000u);
    auto poll = StartPoll(east);
    std::string partial;
    uintmax_t partialSize = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (partial.empty() && Clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(hub.dir + "/inbound"))
            if (e.path().extension() == ".dt" && e.is_regular_file() &&
                e.file_size() >= 64 * 1024 && e.file_size() < bigSize) {
                partial = e.path().filename();
                partialSize = e.file_size();
            }
        if (partial.empty()) ::usleep(2000);
    }
    ASSERT_FALSE(partial.empty()) << "no partial file seen\n" << e2e::ReadFile(hub.dir + "/binkd.log");
    hubBinkd->Stop();
    poll->Wait(20000);
    // The partial file is still there, the packet is not in the inbound
    // under its own name, and still in east's filebox.
    EXPECT_TRUE(fs::exists(hub.dir + "/inbound/" + partial));
    EXPECT_LT(partialSize, bigSize);
    EXPECT_FALSE(fs::exists(hub.dir + "/inbound/" + bigName));
    EXPECT_TRUE(fs::exists(big[0]));
    const std::string stateBefore = e2e::ReadFile(hub.dir + "/brimleague.state");
    Tool(hub, "import");
    EXPECT_EQ(e2e::ReadFile(hub.dir + "/brimleague.state"), stateBefore);
    EXPECT_TRUE(fs::exists(hub.dir + "/inbound/" + partial));
    EXPECT_FALSE(fs::exists(hub.dir + "/inbound/bad"));

    // Restarted, binkd finishes the transfer; the hub takes the packet once.
    hubBinkd = StartHubBinkd();
    Poll(east);
    EXPECT_EQ(LeaguePackets(hub.dir + "/inbound"), std::vector<std::string>{bigName});
    EXPECT_EQ(fs::file_size(hub.dir + "/inbound/" + bigName), bigSize);
    EXPECT_FALSE(fs::exists(hub.dir + "/inbound/" + partial));
    // binkd went on from the partial file rather than starting again.
    const std::string log = e2e::ReadFile(hub.dir + "/binkd.log");
    std::smatch resumed;
    ASSERT_TRUE(std::regex_search(log, resumed,
                                  std::regex("receiving " + std::regex_replace(bigName, std::regex("\\."), "\\.") +
                                             " \\([0-9]+ byte\\(s\\), off ([1-9][0-9]*)\\)")))
        << log;
    EXPECT_GE(std::stoull(resumed[1]), 64u * 1024) << resumed[0];
    std::cout << "partial " << partial << " of " << partialSize << " bytes; " << resumed[0] << "\n";
    std::string out;
    ASSERT_EQ(RunTool(hub.dir, {"import"}, out), 0) << out;
    EXPECT_EQ(out, "brimleague: took " + bigName + "\n");
    ASSERT_EQ(RunTool(hub.dir, {"import"}, out), 0) << out;
    EXPECT_EQ(out, "");
    Tool(hub, "export");
    Poll(east);
    Poll(west);
    for (Board* m : {&east, &west}) {
        EXPECT_EQ(LeaguePackets(m->dir + "/inbound"), std::vector<std::string>{"brl-hub-2.blg"});
        Tool(*m, "import");
    }
    hubBinkd->Stop();
    // Nothing lost (the newcomer is in), nothing counted twice (one line a
    // caller), and nothing refused on the way.
    std::vector<league::Entry> after = BestOfAllGames();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [](const league::Entry& e) { return e.name == "East Newcomer"; }));
    for (const Board& b : boards_) {
        ExpectBulletin(b, after);
        EXPECT_FALSE(fs::exists(b.dir + "/inbound/bad")) << b.id;
    }
}

}  // namespace
