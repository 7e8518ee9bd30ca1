// The question draw: record layout, the asked log, skipping what cannot be
// asked, never repeating within a game, and the end of the bank.
#include "game/questions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>
#include <random>
#include <set>

#include "game_fixture.h"
#include "files/files.h"

namespace gametest {
namespace {

RandomSource Seeded(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine]() { return std::uniform_int_distribution<int>(0, 9999)(*engine) / 10000.0; };
}

class DrawTest : public GameTest {};

TEST_F(DrawTest, ReadsRecordAtItsOffsetAndLogsItsPair) {
    std::string file7;
    for (int n = 1; n <= 10; ++n) file7 += Record(QuestionFor(7, n), "Red", "Green", "Blue", 'C');
    ASSERT_EQ(file7.substr(332, 13), "Question 7-3?");
    Put("quesnu7", file7);

    QuestionDraw draw(ScriptedDraw({{7, 3}}).Source());
    draw.StartGame();
    std::optional<QuestionRecord> q = draw.DrawQuestion();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->QuestionText, Record(QuestionFor(7, 3), "", "", "", ' ').substr(0, 75));
    EXPECT_EQ(q->AnswerA, "Red" + std::string(27, ' '));
    EXPECT_EQ(q->AnswerB, "Green" + std::string(25, ' '));
    EXPECT_EQ(q->AnswerC, "Blue" + std::string(26, ' '));
    EXPECT_EQ(q->CorrectLetter, "C");
    EXPECT_EQ(Get("qasked.dat"), "7,3\r\n");
}

TEST_F(DrawTest, SkipsWhatCannotBeAskedAndCreatesNoFile) {
    Put("quesnu1", Record("", "A", "B", "C", 'A') +                        // no question
                       Record("Lower-case letter?", "A", "B", "C", 'b') +  // unwinnable
                       Record("Zero letter?", "A", "B", "C", '\0') +
                       Record("Good one?", "A", "B", "C", 'A') +
                       Record("Cut short?", "A", "B", "C", 'A').substr(0, 100));
    QuestionDraw draw(
        ScriptedDraw({{5, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 5}, {1, 9}, {1, 4}}).Source());
    draw.StartGame();
    std::optional<QuestionRecord> q = draw.DrawQuestion();
    ASSERT_TRUE(q);
    EXPECT_EQ(draw.LastPair(), QuestionPair(1, 4));
    EXPECT_EQ(Get("qasked.dat"), "1,4\r\n");
    EXPECT_FALSE(Exists("quesnu5"));
    EXPECT_EQ(Get("quesnu1").size(), 4u * 166 + 100);
}

TEST_F(DrawTest, NeverRepeatsAPairEvenWhenAnotherGameDeletesTheLog) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{2, 2}, {2, 2}, {3, 3}}).Source());
    draw.StartGame();
    ASSERT_TRUE(draw.DrawQuestion());
    QuestionDraw(ScriptedDraw({}).Source()).StartGame();  // another node's game begins
    EXPECT_FALSE(Exists("qasked.dat"));
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(3, 3));
    EXPECT_EQ(Get("qasked.dat"), "3,3\r\n");
}

TEST_F(DrawTest, AvoidsPairsAnotherNodeLogged) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{4, 4}, {4, 5}}).Source());
    draw.StartGame();
    Put("qasked.dat", "4,4\r\n");
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(4, 5));
    EXPECT_EQ(Get("qasked.dat"), "4,4\r\n4,5\r\n");
}

// The log is followed between draws: pairs other nodes append are avoided
// at the next draw, a last line still being written counts as it stands and
// once ended, and a log another game deleted and began anew is read afresh
// (pairs gone with the old one are free again).
TEST_F(DrawTest, FollowsWhatOtherNodesAppendBetweenDraws) {
    MakeFullBank();
    auto append = [](const std::string& bytes) {
        std::ofstream("qasked.dat", std::ios::binary | std::ios::app) << bytes;
    };
    QuestionDraw draw(ScriptedDraw({{1, 1},
                                    {5, 5}, {5, 6},
                                    {7, 2}, {7, 3},
                                    {7, 2}, {1, 1}, {7, 4},
                                    {8, 8}, {5, 5}})
                          .Source());
    draw.StartGame();
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(1, 1));

    append("5,5\r\n");
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(5, 6));

    append("7,2");  // another node's entry, its line end not written yet
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(7, 3));
    EXPECT_EQ(Get("qasked.dat"), "1,1\r\n5,5\r\n5,6\r\n7,2\r\n7,3\r\n");
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(7, 4));

    QuestionDraw(ScriptedDraw({}).Source()).StartGame();  // another node's game begins
    append("8,8\r\n");                                   // and asks its first question
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(5, 5));
    EXPECT_EQ(Get("qasked.dat"), "8,8\r\n5,5\r\n");
}

// A node that logs the pair drawn while this one waits for the log's lock
// has it avoided, not asked twice on the board.
TEST_F(DrawTest, APairLoggedWhileTheDrawWaitsForTheLockIsAvoided) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{3, 3}, {3, 4}}).Source());
    draw.StartGame();
    // Another node holds the lock for its entry.
    const int other = ::open("qasked.dat", O_RDWR | O_CREAT | O_APPEND, 0666);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::optional<QuestionPair> drawn;
    std::thread node([&] {
        if (draw.DrawQuestion()) drawn = draw.LastPair();
    });
    // Until the kernel shows a lock waited for ("->" in /proc/locks).
    bool waiting = false;
    for (int k = 0; k < 2000 && !waiting; ++k) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) waiting = waiting || line.find("->") != std::string::npos;
        if (!waiting) ::usleep(1000);
    }
    EXPECT_TRUE(waiting) << "the draw never waited for the lock";
    ASSERT_EQ(::write(other, "3,3\r\n", 5), 5);
    ::flock(other, LOCK_UN);
    ::close(other);
    node.join();
    EXPECT_EQ(drawn, std::optional<QuestionPair>(QuestionPair(3, 4)));
    EXPECT_EQ(Get("qasked.dat"), "3,3\r\n3,4\r\n");
}

TEST_F(DrawTest, FindsTheLastFreePairWhateverTheSourceGives) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{1, 1}}).Source());  // stuck on one pair
    draw.StartGame();
    std::string log;
    for (int f = 1; f <= 30; ++f)
        for (int n = 1; n <= 10; ++n)
            if (!(f == 30 && n == 10)) log += std::to_string(f) + "," + std::to_string(n) + "\r\n";
    Put("qasked.dat", log);
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(30, 10));
    // Every pair is logged now, by other nodes but one: the draw goes on
    // among theirs, never this game's own, whatever the source gives.
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_NE(draw.LastPair(), QuestionPair(30, 10));
}

// A busy board: other nodes' games have logged the whole bank. A game still
// asks every question once, those no other node asked first; it is out of
// questions only when it has asked the whole bank itself.
TEST_F(DrawTest, OtherNodesQuestionsNeverEndAGame) {
    MakeFullBank();
    QuestionDraw draw(Seeded(11));
    draw.StartGame();
    std::string log;
    for (int f = 1; f <= 30; ++f)
        for (int n = 1; n <= 10; ++n)
            if (f > 2) log += std::to_string(f) + "," + std::to_string(n) + "\r\n";
    Put("qasked.dat", log);
    std::set<QuestionPair> asked;
    for (int k = 0; k < 300; ++k) {
        ASSERT_TRUE(draw.DrawQuestion()) << "draw " << k;
        ASSERT_TRUE(asked.insert(draw.LastPair()).second) << "asked again at draw " << k;
        // The twenty pairs nobody else asked come first.
        if (k < 20) {
            EXPECT_LE(draw.LastPair().first, 2) << "draw " << k;
        }
    }
    EXPECT_FALSE(draw.DrawQuestion());
}

TEST_F(DrawTest, DamagedLogPairsDoNotUseUpTheDraw) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{1, 1}}).Source());
    draw.StartGame();
    // Every real pair but one, and 300 pairs that name no record.
    std::string log;
    for (int f = 1; f <= 30; ++f)
        for (int n = 1; n <= 10; ++n) {
            if (!(f == 12 && n == 7)) log += std::to_string(f) + "," + std::to_string(n) + "\r\n";
            log += std::to_string(f + 30) + "," + std::to_string(-n) + "\r\n";
        }
    Put("qasked.dat", log);
    ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_EQ(draw.LastPair(), QuestionPair(12, 7));
}

// Another node's log of a million lines (every pair but one, over and over)
// is read a line at a time in flat memory, and the one free pair is found.
TEST_F(DrawTest, MillionLineLogReadInFlatMemory) {
    MakeFullBank();
    QuestionDraw draw(ScriptedDraw({{1, 1}}).Source());
    draw.StartGame();
    {
        std::ofstream log("qasked.dat", std::ios::binary);
        for (int k = 0; k < 1000000; ++k) {
            int pair = k % 299;  // 0..298: every pair but 30,10
            log << pair / 10 + 1 << "," << pair % 10 + 1 << "\r\n";
        }
    }
    long growth = PeakGrowthKb([&] {
        return draw.DrawQuestion() && draw.LastPair() == QuestionPair(30, 10);
    });
    ASSERT_GE(growth, 0) << "the free pair was not drawn";
    EXPECT_LT(growth, 4 * 1024) << "kilobytes";
}

TEST_F(DrawTest, WholeBankOnceThenNothing) {
    MakeFullBank();
    QuestionDraw draw(Seeded(7));
    draw.StartGame();
    std::set<std::string> texts;
    for (int k = 0; k < 300; ++k) {
        std::optional<QuestionRecord> q = draw.DrawQuestion();
        ASSERT_TRUE(q) << "draw " << k;
        texts.insert(q->QuestionText);
    }
    EXPECT_EQ(texts.size(), 300u);
    EXPECT_EQ(draw.Asked().size(), 300u);
    EXPECT_FALSE(draw.DrawQuestion());
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 300u);
}

TEST_F(DrawTest, SmallOrEmptyBankEnds) {
    MakeBank(1, 3, [](int, int) { return 'A'; });
    QuestionDraw draw(Seeded(3));
    draw.StartGame();
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(draw.DrawQuestion());
    EXPECT_FALSE(draw.DrawQuestion());
    for (int f = 2; f <= 30; ++f) EXPECT_FALSE(Exists(QuestionFileName(f)));

    std::filesystem::remove("quesnu1");
    QuestionDraw empty(Seeded(4));
    empty.StartGame();
    EXPECT_FALSE(empty.DrawQuestion());
    EXPECT_FALSE(Exists("qasked.dat"));
}

TEST_F(DrawTest, NewGameStartsWithEmptyLogAndMayAskAgain) {
    MakeFullBank();
    QuestionDraw first(ScriptedDraw({{9, 9}}).Source());
    first.StartGame();
    ASSERT_TRUE(first.DrawQuestion());
    QuestionDraw second(ScriptedDraw({{9, 9}}).Source());
    second.StartGame();
    EXPECT_FALSE(Exists("qasked.dat"));
    ASSERT_TRUE(second.DrawQuestion());
    EXPECT_EQ(second.LastPair(), QuestionPair(9, 9));
    EXPECT_EQ(Get("qasked.dat"), "9,9\r\n");
}

}  // namespace
}  // namespace gametest
