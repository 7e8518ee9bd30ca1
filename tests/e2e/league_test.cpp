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
#include <sodium.h>
#include <sys/file.h>
#include <sys/inotify.h>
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
        if (pid_ <= 0) return code_;
        while (pid_ > 0) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (Clock::now() > deadline) return -1;
            ::usleep(5000);
        }
        return -1;
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    // Killed outright, as the system kills a process: no chance to clean up.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(-group_, SIGKILL);
        Wait(5000);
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
    int code_ = -1;
};

// Starts brimleague in dir, its output to `output`.
std::unique_ptr<Process> StartTool(const std::string& dir, const std::vector<std::string>& args,
                                   const std::string& output) {
    std::vector<std::string> argv = e2e::ProgramArgv("brimleague");
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove(output);
    return std::make_unique<Process>(argv, dir, output);
}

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


// The cases below run the real brimleague in the same three board
// directories, without binkd: the packets are put where binkd would put them.
class LeagueTool : public LeagueEndToEnd {
protected:
    void SetUp() override {
        LeagueEndToEnd::SetUp();
        league::InitCrypto();
    }

    // A packet as the board's own key signs it.
    std::string SignedBy(const Board& b, const league::Packet& p) {
        return league::FormatPacket(p, league::LoadSecretKey(b.dir + "/brimleague.key"));
    }
    league::Packet Scores(const Board& b, uint64_t seq, int32_t score, const std::string& date,
                          const std::string& name) {
        league::Packet p;
        p.kind = league::Kind::Scores;
        p.board = b.id;
        p.boardName = b.name;
        p.seq = seq;
        p.time = ::time(nullptr);
        p.questions = 20;
        p.entries = {{score, date, b.id, b.name, name}};
        return p;
    }
    void Drop(const Board& to, const league::Packet& p, const std::string& bytes) {
        e2e::WriteFile(to.dir + "/inbound/" + league::PacketFileName(p.board, p.seq), bytes);
    }
    static std::string Log(const Board& b) { return e2e::ReadFile(b.dir + "/brimleague.log"); }
    static std::vector<std::string> Temporaries(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename();
            if (n.rfind(".brimleague-", 0) == 0 || n.rfind(".tmp-", 0) == 0 ||
                (n[0] == '.' && n.ends_with(".tmp")))
                names.push_back(n);
        }
        return names;
    }
};

// A member's key signs whatever its holder writes; the hub takes only what a
// game can give, and a number that would end the board's numbers is refused.
TEST_F(LeagueTool, TheHubRefusesSignedPacketsNoGameCanGive) {
    Board &hub = boards_[0], &east = boards_[1];
    const std::string today = Today();
    league::Packet first = Scores(east, 1, 9000, today, "Ann");
    Drop(hub, first, SignedBy(east, first));
    Tool(hub, "import");
    const std::string state = e2e::ReadFile(hub.dir + "/brimleague.state");
    ASSERT_NE(state, "");

    league::Packet noCount = Scores(east, 5, 900, today, "Old");
    noCount.questions = 0;
    league::Packet late = Scores(east, 6, 900, today, "Late");
    late.time = ::time(nullptr) + 3 * 86400;
    // A count no board has, signed by the board's key.
    std::string tooMany;
    {
        std::string body = SignedBy(east, Scores(east, 7, 900, today, "Many"));
        body = body.substr(0, body.rfind("sig "));
        body.replace(body.find("questions 20"), 12, "questions 1001");
        league::SecretKey sk = league::LoadSecretKey(east.dir + "/brimleague.key");
        std::array<unsigned char, 64> sig;
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                             body.size(), sk.data());
        tooMany = body + "sig " + league::ToHex(sig.data(), sig.size()) + "\n";
    }
    struct Case {
        league::Packet packet;
        std::string bytes, reason;
    } cases[] = {
        {Scores(east, 2, 2147483647, "12-31-9999", "Eve"), "",
         "score 2147483647 of Eve is more than a game of 20 questions gives (30000)"},
        {Scores(east, 3, 30001, today, "Max"), "",
         "score 30001 of Max is more than a game of 20 questions gives (30000)"},
        {Scores(east, 4, 900, "12-31-9999", "Fut"), "",
         "date 12-31-9999 of Fut is more than a day ahead of this clock"},
        {noCount, "", "no questions line (questions a game)"},
        {late, "", "time " + std::to_string(late.time) + " is more than a day ahead of this clock"},
        {Scores(east, 7, 900, today, "Many"), tooMany, "malformed: questions 1001 (1 to 1000)"},
        {Scores(east, UINT64_MAX, 900, today, "Last"), "",
         "sequence number 18446744073709551615 jumps more than 1000000 past 1"},
        {Scores(east, 1000002, 900, today, "Jump"), "",
         "sequence number 1000002 jumps more than 1000000 past 1"},
        {Scores(boards_[2], 1000001, 900, today, "West"), "",
         "sequence number 1000001 jumps more than 1000000 past 0"},
    };
    for (Case& c : cases) {
        const Board& signer = c.packet.board == "east" ? east : boards_[2];
        const std::string name = league::PacketFileName(c.packet.board, c.packet.seq);
        SCOPED_TRACE(name);
        Drop(hub, c.packet, c.bytes.empty() ? SignedBy(signer, c.packet) : c.bytes);
        std::string out;
        ASSERT_EQ(RunTool(hub.dir, {"import"}, out), 0) << out;
        EXPECT_EQ(out, "brimleague: refused " + name + " (moved to bad/): " + c.reason + "\n");
        EXPECT_NE(Log(hub).find("refused " + name + " (moved to bad/): " + c.reason + "\n"), std::string::npos);
        EXPECT_TRUE(fs::exists(hub.dir + "/inbound/bad/" + name));
        EXPECT_EQ(e2e::ReadFile(hub.dir + "/brimleague.state"), state);
    }
    // The board goes on with its next number; nothing of the refused counted.
    league::Packet next = Scores(east, 2, 9500, today, "Ann");
    Drop(hub, next, SignedBy(east, next));
    std::string out;
    ASSERT_EQ(RunTool(hub.dir, {"import"}, out), 0);
    EXPECT_EQ(out, "brimleague: took brl-east-2.blg\n");
    std::vector<std::string> shown = e2e::FileLines(hub.dir + "/league.BLT");
    ASSERT_EQ(shown.size(), 14u);
    EXPECT_NE(shown[3].find(" 1. Ann"), std::string::npos) << shown[3];
    EXPECT_NE(shown[3].find("9500"), std::string::npos) << shown[3];
    EXPECT_EQ(shown[4].find("Eve"), std::string::npos);

    // The real exporter names the board's questions a game (3 here).
    Tool(east, "export");
    std::vector<std::string> sent = LeaguePackets(east.dir + "/outbound");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(e2e::ReadFile(east.dir + "/outbound/" + sent[0]).find("\nquestions 3\n"), std::string::npos);
}

// Two exports at once: each its own number and its own packet. Two imports
// at once: each packet taken once, none refused, no merge lost.
TEST_F(LeagueTool, TwoRunsAtOnceWaitForEachOther) {
    Board &hub = boards_[0], &east = boards_[1], &west = boards_[2];
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        auto a = StartTool(east.dir, {"export"}, east.dir + "/.out-a");
        auto b = StartTool(east.dir, {"export"}, east.dir + "/.out-b");
        ASSERT_EQ(a->Wait(20000), 0) << e2e::ReadFile(east.dir + "/.out-a");
        ASSERT_EQ(b->Wait(20000), 0) << e2e::ReadFile(east.dir + "/.out-b");
    }
    std::vector<std::string> expected;
    for (int k = 1; k <= 2 * Rounds; ++k) expected.push_back(league::PacketFileName("east", k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(LeaguePackets(east.dir + "/outbound"), expected);
    EXPECT_EQ(Trimmed(e2e::ReadFile(east.dir + "/brimleague.seq")), std::to_string(2 * Rounds));

    const std::string today = Today();
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(round);
        league::Packet pe = Scores(east, round, 100 * round, today, "East Player");
        league::Packet pw = Scores(west, round, 100 * round + 1, today, "West Player");
        Drop(hub, pe, SignedBy(east, pe));
        Drop(hub, pw, SignedBy(west, pw));
        auto a = StartTool(hub.dir, {"import"}, hub.dir + "/.out-a");
        auto b = StartTool(hub.dir, {"import"}, hub.dir + "/.out-b");
        ASSERT_EQ(a->Wait(20000), 0) << e2e::ReadFile(hub.dir + "/.out-a");
        ASSERT_EQ(b->Wait(20000), 0) << e2e::ReadFile(hub.dir + "/.out-b");
        const std::string both = e2e::ReadFile(hub.dir + "/.out-a") + e2e::ReadFile(hub.dir + "/.out-b");
        std::vector<std::string> lines;
        for (size_t at = 0; at < both.size();) {
            size_t end = both.find('\n', at);
            lines.push_back(both.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "brimleague: took " + league::PacketFileName("east", round),
                             "brimleague: took " + league::PacketFileName("west", round)}));
        ASSERT_TRUE(LeaguePackets(hub.dir + "/inbound").empty());
        ASSERT_FALSE(fs::exists(hub.dir + "/inbound/bad"));
        const std::string state = e2e::ReadFile(hub.dir + "/brimleague.state");
        EXPECT_NE(state.find("seen east " + std::to_string(round) + " "), std::string::npos) << state;
        EXPECT_NE(state.find("seen west " + std::to_string(round) + " "), std::string::npos) << state;
        EXPECT_NE(state.find("entry " + std::to_string(100 * round + 1) + "\t"), std::string::npos) << state;
    }
}

// A run that finds the lock held waits for it (up to 30 seconds) and then
// does its work.
TEST_F(LeagueTool, ARunWaitsWhileTheLockIsHeld) {
    Board& hub = boards_[0];
    league::Packet p = Scores(boards_[1], 1, 500, Today(), "Ann");
    Drop(hub, p, SignedBy(boards_[1], p));
    // Not inherited by the run: its copy would hold the lock for it.
    int fd = ::open((hub.dir + "/brimleague.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto run = StartTool(hub.dir, {"import"}, hub.dir + "/.out-a");
    ::usleep(500 * 1000);
    EXPECT_TRUE(run->Running());
    EXPECT_EQ(LeaguePackets(hub.dir + "/inbound"), std::vector<std::string>{"brl-east-1.blg"});
    ::close(fd);
    EXPECT_EQ(run->Wait(10000), 0);
    EXPECT_EQ(e2e::ReadFile(hub.dir + "/.out-a"), "brimleague: took brl-east-1.blg\n");
}

// The mailer's filebox only ever gains whole packets (renamed in, never
// written in place), however an export is killed; the next run sweeps what
// a killed one left in the door directory.
TEST_F(LeagueTool, AKilledExportLeavesNothingHalfInTheFilebox) {
    Board& east = boards_[1];
    const std::string box = east.dir + "/outbound";
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, box.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Tool(east, "export");
    std::vector<std::string> created, moved;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (char* at = buf; at < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(at);
            (ev->mask & IN_CREATE ? created : moved).push_back(ev->len ? ev->name : "");
            at += sizeof(inotify_event) + ev->len;
        }
    ::close(watch);
    EXPECT_TRUE(created.empty()) << created.at(0);
    EXPECT_EQ(moved, std::vector<std::string>{"brl-east-1.blg"});

    const league::PublicKey key = league::LoadPublicKey(east.dir + "/brimleague.pub");
    for (int round = 0; round < 30; ++round) {
        auto run = StartTool(east.dir, {"export"}, east.dir + "/.out-a");
        ::usleep(static_cast<useconds_t>(round * 150));
        run->Kill();
        for (const auto& e : fs::directory_iterator(box)) {
            const std::string name = e.path().filename();
            ASSERT_TRUE(league::IsPacketFileName(name)) << "round " << round << ": " << name;
            league::ReadResult r;
            ASSERT_EQ(league::ReadPacket(e2e::ReadFile(e.path()), r), std::nullopt) << name;
            EXPECT_TRUE(league::SignatureValid(r, key)) << name;
        }
    }
    Tool(east, "export");
    EXPECT_TRUE(Temporaries(east.dir).empty()) << Temporaries(east.dir).at(0);
    EXPECT_TRUE(Temporaries(box).empty());
}

// A run stopped after storing the state and before removing the packet:
// the next finds the packet it took last and removes it, not refusing it.
TEST_F(LeagueTool, ThePacketTakenLastFoundAgainIsRemoved) {
    Board &hub = boards_[0], &east = boards_[1];
    Tool(east, "export");
    const std::string bytes = e2e::ReadFile(east.dir + "/outbound/brl-east-1.blg");
    e2e::WriteFile(hub.dir + "/inbound/brl-east-1.blg", bytes);
    Tool(hub, "import");
    const std::string state = e2e::ReadFile(hub.dir + "/brimleague.state");
    e2e::WriteFile(hub.dir + "/inbound/brl-east-1.blg", bytes);
    std::string out;
    ASSERT_EQ(RunTool(hub.dir, {"import"}, out), 0) << out;
    EXPECT_EQ(out, "brimleague: removed brl-east-1.blg (taken before)\n");
    EXPECT_TRUE(LeaguePackets(hub.dir + "/inbound").empty());
    EXPECT_FALSE(fs::exists(hub.dir + "/inbound/bad"));
    EXPECT_EQ(e2e::ReadFile(hub.dir + "/brimleague.state"), state);
    EXPECT_NE(Log(hub).find("removed brl-east-1.blg: the packet taken last from east (sequence 1), the same bytes again"),
              std::string::npos);
}

// A configuration with a remark after a value: the error names the file,
// the line and the value.
TEST_F(LeagueTool, AConfigurationErrorNamesTheLineAndTheValue) {
    Board& west = boards_[2];
    e2e::WriteFile(west.dir + "/brimleague.cfg", "# West\nboard west   # our id\nname West End\n");
    std::string out;
    EXPECT_EQ(RunTool(west.dir, {"export"}, out), 1);
    EXPECT_EQ(out, "brimleague: brimleague.cfg line 2: board \"west   # our id\": a league id is 1 to 16 "
                   "of a-z and 0-9 (a remark goes on a line of its own)\n");
}

}  // namespace
