// The caller's line dropped at points spread over a whole game: after the
// door has sent k bytes, for k from the first byte to the last wait before
// the score goes into the top ten. Every run must end within a second with
// exit code 0, hand DOOR.SYS back with the minutes left, record no daily
// play, log no error, and leave every shared file well-formed. A line
// dropped at the top-ten question comes after the score went in: the play
// is recorded, so the caller cannot play again by hanging up there.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/E2eCaller.h"
#include "support/E2eFiles.h"
#include "support/PtyDoor.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::PtyDoor;

constexpr int Points = 60;
constexpr int AtOnce = 10;

struct Game {
    Game() {
        e2e::MakeQuestionBank(dir.Path());
        e2e::MakeScreens(dir.Path());
        e2e::MakeConfig(dir.Path(), dir / "DOOR.SYS", "Night Owl BBS", 3);
        doorSys = e2e::DoorSysLines();
        e2e::WriteFile(dir / "DOOR.SYS", e2e::CrLfLines(doorSys));
        inode = e2e::InodeOf(dir / "DOOR.SYS");
    }

    void Start() {
        e2e::DoorRun run;
        run.workDir = dir.Path();
        run.args = {"brimval.cfg"};
        door = std::make_unique<PtyDoor>(run);
        // Right, wrong, right.
        caller = std::make_unique<e2e::ScriptedCaller>(*door, std::vector<bool>{true, false});
    }

    e2e::ScratchDir dir;
    std::vector<std::string> doorSys;
    uint64_t inode = 0;
    std::unique_ptr<PtyDoor> door;
    std::unique_ptr<e2e::ScriptedCaller> caller;

    size_t hangUpAt = 0;
    bool atTopTenQuestion = false;  // hang up there instead
    bool hungUp = false;
    Clock::time_point hungUpTime;
    bool ended = false;
    long endMs = -1;  // from the hang-up to the end
};

// Plays the games side by side; each caller hangs up as soon as its door has
// sent hangUpAt bytes.
void RunTogether(std::vector<std::unique_ptr<Game>>& games) {
    for (auto& g : games) g->Start();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool running = false;
        for (auto& g : games) {
            if (g->ended) continue;
            if (!g->door->Running()) {
                g->ended = true;
                if (g->hungUp)
                    g->endMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     Clock::now() - g->hungUpTime)
                                                     .count());
                continue;
            }
            running = true;
            if (g->hungUp) continue;
            g->door->Pump(2);
            VtScreen& s = g->door->CallerScreen();
            const bool asked =
                s.CursorRow() == 11 &&
                s.TrimmedRow(11).find("Would you like to see the Top Ten List? [Y/n] >") !=
                    std::string::npos;
            if (g->atTopTenQuestion ? asked : g->door->CallerBytes().size() >= g->hangUpAt) {
                g->door->HangUp();
                g->hungUp = true;
                g->hungUpTime = Clock::now();
            } else {
                g->caller->Respond();
            }
        }
        if (!running || Clock::now() > deadline) return;
    }
}

TEST(FaultCarrier, LineDroppedAtEveryPointOfAGame) {
    // A whole game first: how many bytes the door sends before the play is
    // recorded.
    Game reference;
    reference.Start();
    ASSERT_TRUE(e2e::PlayWholeGame(*reference.door, *reference.caller)) << reference.door->Dump();
    ASSERT_EQ(reference.door->ExitCode(), 0);
    ASSERT_EQ(reference.caller->Answered(), 3) << reference.door->Dump();
    const size_t listClosed = reference.caller->ListClosedAt();
    ASSERT_GT(listClosed, 1000u) << reference.door->Dump();
    std::vector<std::string> names;
    ASSERT_TRUE(e2e::PlayLogWellFormed(reference.dir.Path(), &names));
    ASSERT_EQ(names, std::vector<std::string>{"John Smith"});

    // Games differ by a few bytes (the questions drawn have numbers of one or
    // two digits), so the last point keeps clear of the top-ten question's
    // screen.
    const size_t beforeTopTen = reference.caller->BeforeTopTenAt();
    ASSERT_GT(reference.caller->TopTenAnsweredAt(), beforeTopTen + 60);
    // The margin keeps the last point ahead of the final stats' prompt and
    // its erase (about 100 bytes), whatever the game's own byte count.
    const size_t last = beforeTopTen - 200;
    std::vector<size_t> points;
    for (int i = 0; i < Points; ++i)
        points.push_back(1 + (last - 1) * static_cast<size_t>(i) / (Points - 1));

    // The door sends a screen at a time, so several points can land in one
    // burst; the points still have to reach every part of the game.
    std::set<size_t> cutsSeen;
    for (size_t first = 0; first < points.size(); first += AtOnce) {
        std::vector<std::unique_ptr<Game>> games;
        for (size_t i = first; i < points.size() && i < first + AtOnce; ++i) {
            games.push_back(std::make_unique<Game>());
            games.back()->hangUpAt = points[i];
        }
        RunTogether(games);
        for (auto& g : games) {
            const std::string d = g->dir.Path();
            SCOPED_TRACE("line dropped after " + std::to_string(g->hangUpAt) + " of " +
                         std::to_string(listClosed) + " bytes");
            ASSERT_TRUE(g->ended) << g->door->Dump();
            ASSERT_TRUE(g->hungUp) << "the door ended by itself:\n" << g->door->Dump();
            ASSERT_EQ(g->caller->ListClosedAt(), 0u) << "the game went on to its end";
            cutsSeen.insert(g->door->CallerBytes().size());
            EXPECT_LE(g->endMs, 1000);
            EXPECT_EQ(g->door->ExitCode(), 0) << g->door->Dump();
            EXPECT_TRUE(e2e::DoorSysWrittenBack(d + "/DOOR.SYS", g->inode, g->doorSys));
            std::vector<std::string> played;
            EXPECT_TRUE(e2e::PlayLogWellFormed(d, &played));
            EXPECT_TRUE(played.empty()) << "a daily-play entry for a game cut short";
            EXPECT_TRUE(e2e::TopTenWellFormed(d));
            EXPECT_TRUE(e2e::AskedLogWellFormed(d));
            EXPECT_FALSE(e2e::FileThere(d + "/ZUDEZU.ERR")) << e2e::ReadFile(d + "/ZUDEZU.ERR");
        }
    }
    // Opening, instructions, three questions with their verdicts, the end of
    // the questions: at least one cut in each of these nine waits for the
    // caller. A cut in what the door sends without waiting for the caller
    // (after the terminal's answer to its probe, after a pause) ends at
    // either side of it, as fast as the machine happens to be.
    std::string seen;
    for (size_t c : cutsSeen) seen += " " + std::to_string(c);
    EXPECT_GE(cutsSeen.size(), 9u) << "cuts at" << seen << " of " << listClosed;
}

TEST(FaultCarrier, LineDroppedAtTheTopTenQuestionStillRecordsThePlay) {
    std::vector<std::unique_ptr<Game>> games;
    for (int k = 0; k < 3; ++k) {
        games.push_back(std::make_unique<Game>());
        games.back()->atTopTenQuestion = true;
    }
    RunTogether(games);
    for (auto& g : games) {
        const std::string d = g->dir.Path();
        ASSERT_TRUE(g->ended) << g->door->Dump();
        ASSERT_TRUE(g->hungUp) << "the top-ten question never showed:\n" << g->door->Dump();
        EXPECT_LE(g->endMs, 1000);
        EXPECT_EQ(g->door->ExitCode(), 0) << g->door->Dump();
        EXPECT_EQ(g->caller->ListClosedAt(), 0u);
        EXPECT_TRUE(e2e::DoorSysWrittenBack(d + "/DOOR.SYS", g->inode, g->doorSys));
        std::vector<std::string> played;
        EXPECT_TRUE(e2e::PlayLogWellFormed(d, &played));
        EXPECT_EQ(played, std::vector<std::string>{"John Smith"});
        std::vector<e2e::TopTenEntry> list;
        ASSERT_TRUE(e2e::TopTenWellFormed(d, &list));
        EXPECT_EQ(list.at(0).name, "John Smith");
        EXPECT_EQ(list.at(0).score, 1500);  // right, wrong, right
        EXPECT_FALSE(e2e::FileThere(d + "/ZUDEZU.ERR")) << e2e::ReadFile(d + "/ZUDEZU.ERR");
    }
}

}  // namespace
