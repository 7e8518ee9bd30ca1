// Scripted games at the sysop's keyboard (LOCAL mode): what the board shows
// while the caller answers, the scoring, the bonus, the end sequence's files.
#include "game/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <set>

#include "game_fixture.h"
#include "files/files.h"

namespace gametest {
namespace {

// The screen as it stood when a key was taken.
struct Snapshot {
    int key;
    std::vector<uint16_t> cells;

    std::string Text(int row, int column, size_t length) const {
        std::string s;
        for (size_t i = 0; i < length; ++i) s += static_cast<char>(Cell(row, column + i) & 0xFF);
        return s;
    }
    std::string Row(int row) const {
        std::string s = Text(row, 1, 80);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int Fore(int row, int column) const { return (Cell(row, column) >> 8) & 0x0F; }
    uint16_t Cell(int row, size_t column) const {
        return cells[static_cast<size_t>(row - 1) * 80 + column - 1];
    }
};

// Keys typed by the sysop, each one recording the screen it answered.
class RecordingKeys : public KeySource {
public:
    explicit RecordingKeys(ConsoleModel& console) : console_(console) {}
    void Type(const std::string& text) {
        pending_.insert(pending_.end(), text.begin(), text.end());
    }
    int ReadKey() override {
        if (pending_.empty()) return 0;
        Snapshot s{static_cast<unsigned char>(pending_.front()), std::vector<uint16_t>(2000)};
        console_.CopyCells(s.cells.data());
        shots.push_back(std::move(s));
        pending_.pop_front();
        return shots.back().key;
    }
    int WaitHandle() const override { return -1; }
    bool Done() const { return pending_.empty(); }
    std::vector<Snapshot> shots;

private:
    ConsoleModel& console_;
    std::deque<char> pending_;
};

RandomSource SeededSource(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine]() { return std::uniform_int_distribution<int>(0, 99999)(*engine) / 100000.0; };
}

// Right answers "b", wrong "a" (every stored letter is B).
std::string Answers(int right, int wrong) {
    std::string s;
    for (int k = 0; k < right; ++k) s += "b\r";
    for (int k = 0; k < wrong; ++k) s += "a\r";
    return s;
}

class SessionTest : public GameTest {
protected:
    SessionTest() {
        Sys().keys = &typed;
        PutScreens();
        MakeFullBank();
    }

    // Plays a whole game; true when it ran to the end sequence's exit.
    bool Play(const std::string& script, RandomSource random = SeededSource(1)) {
        typed.Type(script);
        int code = RunUntilExit([&] { PlayGame(random); });
        return code == 0 && typed.Done();
    }

    // The shot of the key typed at the prompt that shows `text` on `row`.
    const Snapshot* ShotShowing(int row, const std::string& text) const {
        for (const Snapshot& s : typed.shots)
            if (s.Row(row).find(text) != std::string::npos) return &s;
        return nullptr;
    }

    std::string TopTenEntry(int k) {
        return files::SplitLines(Get("brimval.BUL")).at(static_cast<size_t>(k));
    }

    RecordingKeys typed{console};
    // Opening screen, then the instructions.
    const std::string start = "\r\r";
};

TEST_F(SessionTest, ScoreNeverBelowZeroAndEachAnswerCounted) {
    PutConfig("20");
    // wrong, right, wrong, wrong, then a non-answer key and Enter alone, a right
    // answer in lower case, and "q".
    ASSERT_TRUE(Play(start + "a\r"
                             "b\r"
                             "a\r"
                             "a\r"
                             "x"
                             "\r"
                             "b\r"
                             "q"
                             "n"));
    // Shots: 0,1 start; then answer and Enter for each question.
    struct Stats {
        size_t shot;
        const char *right, *left, *wrong, *score, *verdict;
    };
    const Stats expected[] = {
        {3, " 0", " 19", " 1", " 0", "Sorry, that's Wrong!"},
        {5, " 1", " 18", " 1", " 1000", "That's Right!"},
        {7, " 1", " 17", " 2", " 500", "Sorry, that's Wrong!"},
        {9, " 1", " 16", " 3", " 0", "Sorry, that's Wrong!"},
        {13, " 2", " 15", " 3", " 1000", "That's Right!"},
    };
    ASSERT_EQ(typed.shots.size(), 16u);
    for (const Stats& e : expected) {
        const Snapshot& s = typed.shots[e.shot];
        EXPECT_EQ(s.key, '\r');
        EXPECT_EQ(s.Text(17, 33, 8), std::string(e.right) + std::string(8 - strlen(e.right), ' '));
        EXPECT_EQ(s.Text(17, 69, 8), std::string(e.left) + std::string(8 - strlen(e.left), ' '));
        EXPECT_EQ(s.Text(19, 33, 8), std::string(e.wrong) + std::string(8 - strlen(e.wrong), ' '));
        EXPECT_EQ(s.Text(19, 61, 8), std::string(e.score) + std::string(8 - strlen(e.score), ' '));
        EXPECT_EQ(s.Text(14, 55, strlen(e.verdict)), e.verdict) << e.shot;
    }
    // The question after the non-answer keys is still number 5, asked again.
    EXPECT_EQ(typed.shots[10].Text(5, 13, 3), " 5 ");
    EXPECT_EQ(typed.shots[11].Text(5, 13, 3), " 5 ");
    EXPECT_EQ(typed.shots[11].Text(13, 20, 16), "[ ] Enter Choice");
    // Quit on question 6: the score so far goes to the list, the play is logged.
    EXPECT_EQ(TopTenEntry(1), " 1000 ,John Smith");
    EXPECT_EQ(Get("player.dat"), "\"12-22-2026\"\r\n\"JOHN SMITH\"\r\n");
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 6u);
}

TEST_F(SessionTest, BoardValuesInTheirPlacesAndColours) {
    PutConfig("20");
    Put("quesnu3",
        std::string(166, ' ') + Record("Which sea lies east of Brimvale?", "The Grey Sea",
                                       "The Amber Sea", "The Salt Marsh", 'B'));
    ASSERT_TRUE(Play(start + "b\r"
                             "q"
                             "n",
                     ScriptedDraw({{3, 2}}).Source()));
    const Snapshot& ask = typed.shots[2];
    EXPECT_EQ(ask.Text(5, 13, 2), " 1");
    EXPECT_EQ(ask.Fore(5, 14), 15);
    EXPECT_EQ(ask.Text(7, 3, 33), "Which sea lies east of Brimvale? ");
    EXPECT_EQ(ask.Fore(7, 3), 14);
    EXPECT_EQ(ask.Text(9, 25, 12), "The Grey Sea");
    EXPECT_EQ(ask.Text(10, 25, 13), "The Amber Sea");
    EXPECT_EQ(ask.Text(11, 25, 14), "The Salt Marsh");
    EXPECT_EQ(ask.Text(9, 24, 1), " ");
    EXPECT_EQ(ask.Fore(10, 25), 14);
    EXPECT_EQ(ask.Text(13, 20, 16), "[ ] Enter Choice");
    EXPECT_EQ(ask.Fore(13, 20), 11);

    const Snapshot& after = typed.shots[3];
    EXPECT_EQ(after.Text(14, 55, 13), "That's Right!");
    EXPECT_EQ(after.Fore(14, 55), 15);  // the word between the braces
    EXPECT_EQ(after.Fore(14, 62), 12);
    EXPECT_EQ(after.Text(17, 33, 2), " 1");
    EXPECT_EQ(after.Fore(17, 34), 11);
    EXPECT_EQ(after.Text(17, 69, 3), " 19");
    EXPECT_EQ(after.Fore(17, 70), 11);
    EXPECT_EQ(after.Text(19, 61, 5), " 1000");
    EXPECT_EQ(after.Fore(19, 62), 11);
    EXPECT_EQ(after.Text(19, 33, 2), " 0");

    // The next question's board: the last one's text and verdict are gone.
    const Snapshot& next = typed.shots[4];
    EXPECT_EQ(next.Text(5, 13, 2), " 2");
    EXPECT_EQ(next.Text(14, 50, 28), std::string(28, ' '));
}

TEST_F(SessionTest, OpeningScreenNamesTheBoardAndTheSysop) {
    PutConfig("20");
    ASSERT_TRUE(Play(start + "q"
                             "n"));
    const Snapshot& open = typed.shots[0];
    EXPECT_EQ(open.Row(1), "Welcome to the trivia door");
    EXPECT_EQ(open.Text(18, 28, 29), "Running on: Harbour Light BBS");
    EXPECT_EQ(open.Text(19, 28, 24), "Your Sysop: Ada Lovelace");
    EXPECT_EQ(open.Fore(18, 28), 15);
    EXPECT_EQ(open.Fore(19, 40), 12);
    EXPECT_EQ(typed.shots[1].Row(1), "Answer A, B or C; Q quits.");
}

TEST_F(SessionTest, NineRightIsOutOfQuestionsWithoutBonus) {
    PutConfig("10");
    ASSERT_TRUE(Play(start + Answers(9, 1) +
                     "\r"
                     "n"));
    const Snapshot* notice = ShotShowing(10, "Sorry, you're out of questions for today!");
    ASSERT_TRUE(notice);
    // The plain-copy rule drops a "*}" pair, so the centring counts 47 characters.
    EXPECT_EQ(notice->Row(10),
              std::string(15, ' ') + "*** Sorry, you're out of questions for today! ***");
    EXPECT_EQ(notice->Text(16, 3, 12), "Final Stats:");
    EXPECT_EQ(notice->Text(17, 33, 2), " 9");
    EXPECT_EQ(notice->Text(17, 69, 2), " 0");
    EXPECT_EQ(notice->Text(19, 61, 5), " 8500");
    EXPECT_FALSE(ShotShowing(10, "bonus question"));
    EXPECT_EQ(TopTenEntry(1), " 8500 ,John Smith");
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 10u);
}

TEST_F(SessionTest, TenRightEarnTheBonus) {
    PutConfig("10");
    ASSERT_TRUE(Play(start + Answers(10, 0) +
                     "\r"
                     "b\r"
                     "\r"
                     "n"));
    const Snapshot* notice = ShotShowing(10, "Congratulations!  You've earned a bonus question!");
    ASSERT_TRUE(notice);
    const Snapshot* bonus = ShotShowing(5, "Bonus Question:");
    ASSERT_TRUE(bonus);
    EXPECT_EQ(bonus->Text(5, 3, 15), "Bonus Question:");
    EXPECT_EQ(bonus->Fore(5, 3), 12);
    EXPECT_EQ(bonus->Text(17, 33, 8), std::string(8, ' '));  // a fresh board
    const Snapshot* award = ShotShowing(14, "You earned 5000 points!");
    ASSERT_TRUE(award);
    EXPECT_EQ(award->Text(13, 52, 13), "That's Right!");
    EXPECT_EQ(award->Text(14, 52, 23), "You earned 5000 points!");
    const Snapshot* final = ShotShowing(16, "Final Stats:");
    ASSERT_TRUE(final);
    EXPECT_EQ(final->Text(17, 33, 3), " 11");
    EXPECT_EQ(final->Text(17, 69, 2), " 0");
    EXPECT_EQ(final->Text(19, 33, 2), " 0");
    EXPECT_EQ(final->Text(19, 61, 6), " 15000");
    EXPECT_EQ(final->Row(14), "");
    EXPECT_EQ(TopTenEntry(1), " 15000 ,John Smith");
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 11u);
}

TEST_F(SessionTest, WrongBonusCostsNothing) {
    PutConfig("12");
    ASSERT_TRUE(Play(start + Answers(10, 2) +
                     "\r"
                     "c\r"
                     "\r"
                     "n"));
    const Snapshot* verdict = nullptr;
    for (const Snapshot& s : typed.shots)
        if (s.Row(5) == "  Bonus Question:" &&
            s.Row(14).find("Sorry, that's Wrong!") != std::string::npos)
            verdict = &s;
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->Text(14, 55, 20), "Sorry, that's Wrong!");
    const Snapshot* final = ShotShowing(16, "Final Stats:");
    ASSERT_TRUE(final);
    EXPECT_EQ(final->Text(17, 33, 3), " 10");
    EXPECT_EQ(final->Text(19, 33, 2), " 2");
    EXPECT_EQ(final->Text(19, 61, 5), " 9000");
}

struct AwardCase {
    int right;
    int score;
    const char* line;
};

class BonusAwardTest : public SessionTest, public ::testing::WithParamInterface<AwardCase> {};

TEST_P(BonusAwardTest, AwardByRightAnswers) {
    const AwardCase& c = GetParam();
    PutConfig(std::to_string(c.right));
    ASSERT_TRUE(Play(start + Answers(c.right, 0) +
                     "\r"
                     "b\r"
                     "\r"
                     "n"));
    const Snapshot* award = ShotShowing(14, c.line);
    ASSERT_TRUE(award) << c.right;
    EXPECT_EQ(award->Text(13, 52, 13), "That's Right!");
    EXPECT_EQ(TopTenEntry(1), " " + std::to_string(c.score) + " ,John Smith");
    const Snapshot* final = ShotShowing(16, "Final Stats:");
    ASSERT_TRUE(final);
    EXPECT_EQ(final->Text(17, 33, 3), " " + std::to_string(c.right + 1));
}

INSTANTIATE_TEST_SUITE_P(Table, BonusAwardTest,
                         ::testing::Values(AwardCase{10, 15000, "You earned 5000 points!"},
                                           AwardCase{15, 20000, "You earned 5000 points!"},
                                           AwardCase{16, 23000, "You earned 7000 points!"},
                                           AwardCase{19, 26000, "You earned 7000 points!"},
                                           AwardCase{20, 30000, "You earned 10,000 points!"},
                                           AwardCase{25, 35000, "You earned 10,000 points!"}),
                         [](const auto& info) { return "Right" + std::to_string(info.param.right); });

TEST_F(SessionTest, QuitOnTheFirstQuestionStillEndsProperly) {
    PutConfig("20");
    ASSERT_TRUE(Play(start + "Q"
                             "\r\r"));
    const Snapshot* prompt = ShotShowing(11, "Would you like to see the Top Ten List? [Y/n] >");
    ASSERT_TRUE(prompt);
    // Enter alone shows the list: the score 0 has not entered it.
    const Snapshot& list = typed.shots.back();
    EXPECT_EQ(list.Row(1), std::string(25, ' ') + "Brimvale Trivia Top Ten Scores");
    EXPECT_EQ(list.Row(4),
              std::string(10, ' ') + " 1. NO NAME" + std::string(35, ' ') + "         0");
    EXPECT_EQ(Get("player.dat"), "\"12-22-2026\"\r\n\"JOHN SMITH\"\r\n");
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 1u);
}

TEST_F(SessionTest, PlayedTodayIsRefusedButOfferedTheList) {
    PutConfig("20");
    Put("player.dat", "\"12-21-2026\"\r\n\"Other Caller\"\r\n\"12-22-2026\"\r\n\"JOHN SMITH\"\r\n");
    ASSERT_TRUE(
        Play("\r"
             "\r"
             "\r\r"));
    const Snapshot& refused = typed.shots[1];
    EXPECT_EQ(refused.Row(3),
              std::string(14, ' ') + "Sorry....You already played Brimvale Trivia today!");
    EXPECT_EQ(refused.Row(4),
              std::string(13, ' ') + "Please come back and play Brimvale Trivia tomorrow.");
    EXPECT_EQ(refused.Fore(3, 16), 12);
    EXPECT_EQ(refused.Fore(3, 44), 9);  // "~Brimvale Trivia~"
    EXPECT_TRUE(ShotShowing(11, "Would you like to see the Top Ten List?"));
    EXPECT_EQ(typed.shots.back().Row(1), std::string(25, ' ') + "Brimvale Trivia Top Ten Scores");
    EXPECT_EQ(Get("player.dat"),
              "\"12-21-2026\"\r\n\"Other Caller\"\r\n\"12-22-2026\"\r\n\"JOHN SMITH\"\r\n"
              "\"12-22-2026\"\r\n\"JOHN SMITH\"\r\n");
    EXPECT_FALSE(Exists("qasked.dat"));
}

TEST_F(SessionTest, CountOfZeroPlaysTheDefaultTwenty) {
    PutConfig("0");
    ASSERT_TRUE(Play(start + Answers(0, 20) +
                     "\r"
                     "n"));
    EXPECT_TRUE(ShotShowing(10, "Sorry, you're out of questions for today!"));
    EXPECT_EQ(files::SplitLines(Get("qasked.dat")).size(), 20u);
}

TEST_F(SessionTest, FullBankDayWithBonusNeverRepeats) {
    PutConfig("299");
    ASSERT_TRUE(Play(start + Answers(299, 0) +
                         "\r"
                         "b\r"
                         "\r"
                         "n",
                     SeededSource(42)));
    std::vector<std::string> log = files::SplitLines(Get("qasked.dat"));
    EXPECT_EQ(log.size(), 300u);
    EXPECT_EQ(std::set<std::string>(log.begin(), log.end()).size(), 300u);
    EXPECT_TRUE(ShotShowing(14, "You earned 10,000 points!"));
    EXPECT_EQ(TopTenEntry(1), " 309000 ,John Smith");
}

TEST_F(SessionTest, BankUsedUpEndsTheQuiz) {
    PutConfig("300");
    // Three hundred asked: no question is left for the bonus.
    ASSERT_TRUE(Play(start + Answers(300, 0) +
                         "\r"
                         "n",
                     SeededSource(5)));
    EXPECT_TRUE(ShotShowing(10, "Sorry, you're out of questions for today!"));
    EXPECT_FALSE(ShotShowing(10, "bonus"));
    EXPECT_EQ(TopTenEntry(1), " 300000 ,John Smith");
}

// A quiz that cannot ask a single question uses up nobody's day: the caller
// may come back once the bank is installed.
TEST_F(SessionTest, NoQuestionAskedRecordsNoPlay) {
    for (int f = 1; f <= 30; ++f) std::filesystem::remove(QuestionFileName(f));
    PutConfig("20");
    ASSERT_TRUE(Play(start +
                     "\r"
                     "n"));
    EXPECT_TRUE(ShotShowing(10, "Sorry, you're out of questions for today!"));
    EXPECT_FALSE(Exists("player.dat"));
    EXPECT_TRUE(Exists("brimval.BUL"));
}

TEST_F(SessionTest, SmallBankRunsOutBeforeTheDay) {
    for (int f = 1; f <= 30; ++f) std::filesystem::remove(QuestionFileName(f));
    Put("quesnu4", Record("Only one?", "A", "B", "C", 'B') + Record("", "", "", "", ' ') +
                       Record("And two?", "A", "B", "C", 'B'));
    PutConfig("20");
    ASSERT_TRUE(Play(start + Answers(2, 0) +
                     "\r"
                     "n"));
    const Snapshot* notice = ShotShowing(10, "Sorry, you're out of questions for today!");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Text(17, 33, 2), " 2");
    EXPECT_EQ(notice->Text(17, 69, 3), " 18");
    EXPECT_EQ(Get("qasked.dat").size(), 10u);  // "4,1" and "4,3", each with CR LF
    EXPECT_FALSE(Exists("quesnu1"));
}

}  // namespace
}  // namespace gametest
