// Fifty nodes in one door directory, each with its own drop file and
// configuration and a scripted caller, held at the end of their questions
// and let go together, so the top-ten updates and the daily-play entries of
// all of them meet; a reader meanwhile reads the bulletins again and again,
// as the BBS shows them. Several rounds in the same directory. And a busy
// board's day: 25 games at once, each asking the whole day's 20 questions,
// more than the bank holds between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::PtyDoor;

constexpr int Nodes = 50;
constexpr int Rounds = 3;
const char* const EndOfQuestions = "Sorry, you're out of questions for today!";

struct Node {
    std::string name;
    std::unique_ptr<PtyDoor> door;
    std::unique_ptr<e2e::ScriptedCaller> caller;
    bool held = false;
};

// Right and wrong answers by node, so that the games end with different
// scores.
std::vector<bool> AnswersOf(int node) {
    return {node % 2 == 0, node % 3 != 0, node % 5 != 1};
}

bool WaitingAtEndOfQuestions(PtyDoor& door) {
    VtScreen& s = door.CallerScreen();
    return s.TrimmedRow(10).find(EndOfQuestions) != std::string::npos &&
           s.TrimmedRow(23).find("Press (ENTER) to Continue") != std::string::npos &&
           s.CursorRow() == 23;
}

// Reads the three top-ten files over and over; every read must find a file
// missing or whole.
class BulletinReader {
public:
    explicit BulletinReader(std::string dir) : dir_(std::move(dir)), thread_([this] { Run(); }) {}
    ~BulletinReader() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Reads() const { return reads_; }
    std::vector<std::string> Torn() {
        std::lock_guard<std::mutex> lock(mutex_);
        return torn_;
    }

private:
    void Check(const std::string& name, size_t lines) {
        const std::string path = dir_ + "/" + name;
        if (!e2e::FileThere(path)) return;
        const std::string bytes = e2e::ReadFile(path);
        if (bytes.empty() && !e2e::FileThere(path)) return;  // replaced between the two looks
        size_t count = 0;
        for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
            ++count;
        if (count != lines || bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") {
            std::lock_guard<std::mutex> lock(mutex_);
            torn_.push_back(name + ":\n" + bytes);
        }
        ++reads_;
    }
    void Run() {
        while (!stop_) {
            Check("brimval.BLT", 14);
            Check("brimvalG.BLT", 14);
            Check("brimval.BUL", 11);
        }
    }

    std::string dir_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::mutex mutex_;
    std::vector<std::string> torn_;
    std::thread thread_;
};

TEST(Nodes, FiftyGamesEndingTogether) {
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    // Line 5, the questions a day, is read from brimval.cfg by every node.
    e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);

    std::vector<std::string> everyone;
    std::vector<int32_t> scores;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Node> nodes(Nodes);
        for (int n = 1; n <= Nodes; ++n) {
            Node& node = nodes[static_cast<size_t>(n - 1)];
            node.name = "Caller " + std::to_string(round) + "-" + std::to_string(n);
            e2e::DoorSysCaller who;
            who.name = node.name;
            const std::string cfg = e2e::MakeNode(dir.Path(), n, who, 3);
            e2e::DoorRun run;
            run.workDir = dir.Path();
            run.args = {cfg};
            node.door = std::make_unique<PtyDoor>(run);
            node.caller = std::make_unique<e2e::ScriptedCaller>(*node.door, AnswersOf(n));
        }

        BulletinReader reader(dir.Path());
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool released = false;
        for (;;) {
            bool running = false;
            int held = 0;
            for (Node& node : nodes) {
                if (!node.door->Running()) continue;
                running = true;
                node.door->Pump(2);
                if (!released && WaitingAtEndOfQuestions(*node.door)) {
                    node.held = true;
                    ++held;
                    continue;
                }
                node.caller->Respond();
            }
            if (held == Nodes) released = true;  // all let go in the next pass
            if (!running || Clock::now() > deadline) break;
        }
        reader.Stop();

        ASSERT_TRUE(released) << "not every node reached the end of its questions";
        for (Node& node : nodes) {
            SCOPED_TRACE(node.name);
            ASSERT_FALSE(node.door->Running()) << node.door->Dump();
            EXPECT_EQ(node.door->ExitCode(), 0);
            EXPECT_EQ(node.caller->Answered(), 3) << node.door->Dump();
            everyone.push_back(node.name);
            scores.push_back(node.caller->Score());
        }
        EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
        EXPECT_GT(reader.Reads(), 0);
        std::vector<std::string> torn = reader.Torn();
        EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, the first:\n" << torn.front();

        // Every game's daily-play entry, each whole.
        std::vector<std::string> played;
        ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
        EXPECT_EQ(std::multiset<std::string>(played.begin(), played.end()),
                  std::multiset<std::string>(everyone.begin(), everyone.end()));

        // The list holds the ten best scores of all games so far (a fresh
        // list's entries score 0 and give way only to more), each beside a
        // caller who made it.
        std::vector<e2e::TopTenEntry> list;
        ASSERT_TRUE(e2e::TopTenWellFormed(dir.Path(), &list));
        std::vector<int32_t> best = scores;
        best.insert(best.end(), 10, 0);
        std::sort(best.rbegin(), best.rend());
        best.resize(10);
        std::vector<int32_t> listed;
        for (const e2e::TopTenEntry& e : list) {
            listed.push_back(e.score);
            if (e.name == "NO NAME") continue;
            auto at = std::find(everyone.begin(), everyone.end(), e.name);
            ASSERT_NE(at, everyone.end()) << e.name;
            EXPECT_EQ(scores[static_cast<size_t>(at - everyone.begin())], e.score) << e.name;
        }
        EXPECT_EQ(listed, best);
        EXPECT_TRUE(e2e::AskedLogWellFormed(dir.Path()));

        // One whole line for every session, however many ended together.
        std::vector<e2e::SessionLine> sessions;
        ASSERT_TRUE(e2e::SessionLogWellFormed(dir / "brimval.log", &sessions));
        ASSERT_EQ(sessions.size(), everyone.size());
        std::multiset<std::string> logged;
        for (const e2e::SessionLine& s : sessions) {
            logged.insert(s.name);
            EXPECT_EQ(s.end, "finished") << s.name;
            EXPECT_EQ(s.answered, 3) << s.name;
            auto at = std::find(everyone.begin(), everyone.end(), s.name);
            ASSERT_NE(at, everyone.end()) << s.name;
            EXPECT_EQ(scores[static_cast<size_t>(at - everyone.begin())], s.score) << s.name;
        }
        EXPECT_EQ(logged, std::multiset<std::string>(everyone.begin(), everyone.end()));
    }
}

// 25 games of 20 questions at once ask 500 questions of a bank of 300: each
// game still asks its whole day, never one question twice, and every game is
// recorded once.
TEST(Nodes, TwentyFiveFullDaysAtOnce) {
    constexpr int Games = 25, Questions = 20;
    e2e::ScratchDir dir;
    e2e::MakeQuestionBank(dir.Path());
    e2e::MakeScreens(dir.Path());
    // Line 5, the questions a day, is read from brimval.cfg by every node.
    e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", Questions);
    std::vector<Node> nodes(Games);
    std::vector<std::string> everyone;
    for (int n = 1; n <= Games; ++n) {
        Node& node = nodes[static_cast<size_t>(n - 1)];
        node.name = "Caller " + std::to_string(n);
        everyone.push_back(node.name);
        e2e::DoorSysCaller who;
        who.name = node.name;
        const std::string cfg = e2e::MakeNode(dir.Path(), n, who, Questions);
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {cfg};
        node.door = std::make_unique<PtyDoor>(run);
        // Odd nodes earn the bonus question (ten right of twenty), even ones not.
        node.caller = std::make_unique<e2e::ScriptedCaller>(
            *node.door, n % 2 ? std::vector<bool>{true, false} : std::vector<bool>{false, true, false});
    }
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    for (bool running = true; running && Clock::now() < deadline;) {
        running = false;
        for (Node& node : nodes) {
            if (!node.door->Running()) continue;
            running = true;
            node.door->Pump(2);
            node.caller->Respond();
        }
    }
    for (size_t k = 0; k < nodes.size(); ++k) {
        Node& node = nodes[k];
        SCOPED_TRACE(node.name);
        ASSERT_FALSE(node.door->Running()) << node.door->Dump();
        EXPECT_EQ(node.door->ExitCode(), 0);
        // The caller answers each question text once only, so a repeated
        // question would have stalled the game before its end.
        const bool bonus = k % 2 == 0;
        EXPECT_EQ(node.caller->Answered(), Questions + (bonus ? 1 : 0)) << node.door->Dump();
        EXPECT_EQ(node.door->CallerBytes().find("out of questions for today") != std::string::npos,
                  !bonus);
    }
    EXPECT_FALSE(e2e::FileThere(dir / "ZUDEZU.ERR")) << e2e::ReadFile(dir / "ZUDEZU.ERR");
    std::vector<std::string> played;
    ASSERT_TRUE(e2e::PlayLogWellFormed(dir.Path(), &played));
    EXPECT_EQ(std::multiset<std::string>(played.begin(), played.end()),
              std::multiset<std::string>(everyone.begin(), everyone.end()));
    EXPECT_TRUE(e2e::TopTenWellFormed(dir.Path()));
    EXPECT_TRUE(e2e::AskedLogWellFormed(dir.Path()));
}

}  // namespace
