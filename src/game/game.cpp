// The trivia game's main sequence: opening, daily-play check, the quiz, the
// bonus question and the end sequence.
#include "game/game.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display/clreol.h"
#include "display/clrmol.h"
#include "display/display.h"
#include "display/outputstep.h"
#include "display/showfile.h"
#include "dropfile/callerrecord.h"
#include "dropfile/textrules.h"
#include "game/bltsubs.h"
#include "game/gamefiles.h"
#include "game/league.h"
#include "game/questions.h"
#include "game/session.h"
#include "files/files.h"
#include "machine/platform.h"
#include "zudezu/doorstate.h"
#include "zudezu/notices.h"
#include "zudezu/sessionlog.h"
#include "zudezu/zudezu.h"

namespace {

// A process id is reused in time; a temporary file this old whose process
// is gone cannot belong to a door still at work.
constexpr int STALE_TEMPORARY_SECONDS = 300;
// The question bank as a whole, reported where the draw found nothing.
constexpr int PLACE_BANK = 1205;
// The door directory, checked at the start of the game.
constexpr int16_t PLACE_DOOR_DIRECTORY = 1206;

// Every call of the game: black background, no blink, no beep, no case change.
void Show(const std::string& text, int fore, int row, int column, int newLine, int centre,
          int useCodes) {
    std::string t = text;
    DisplayText(t, fore, 0, 0, 0, row, column, newLine, centre, 0, useCodes);
}

// The game rewrites its files in the door directory from its first step: a
// directory it cannot write is told to the sysop before the caller sees
// anything.
void RequireWritableDoorDirectory() {
    const int e = files::DirectoryWritable(".");
    if (e == 0) return;
    System& os = *Sys().system;
    const std::string dir = os.WorkingDirectory();
    RaiseErrno(e, PLACE_DOOR_DIRECTORY,
               "the door directory " + dir + " cannot be written by the door's user " + os.UserName() +
                   ": the game rewrites its files there; make that user the owner of the "
                   "directory and its files, or start the door as their owner");
}

// Which of the bank's files are missing, for the sysop.
void ReportUnusableBank() {
    std::string missing;
    int count = 0;
    for (int file = 1; file <= QUESTION_FILES; ++file) {
        if (files::Exists(QuestionFileName(file))) continue;
        if (count++ < 3) missing += (missing.empty() ? "" : ", ") + QuestionFileName(file);
    }
    std::string why = count == 0 ? "quesnu1 to quesnu30 hold no question that can be asked"
                                 : std::to_string(count) + " of quesnu1 to quesnu30 are missing (" + missing +
                                       (count > 3 ? ", ..." : "") + ")";
    LogError(err::FileNotFound, PLACE_BANK, "question bank unusable: " + why +
                                                 "; the caller was told there are no questions today");
}

// The next question; a question file the door could not read is told to
// the sysop as an error (the caller plays on with the rest of the bank).
std::optional<QuestionRecord> Draw(QuestionDraw& draw) {
    std::optional<QuestionRecord> question = draw.DrawQuestion();
    for (const QuestionDraw::Unreadable& u : draw.TakeUnreadable())
        LogError(u.number, PLACE_BANK, "question file unreadable, its questions left out: " + u.what);
    return question;
}

// What the sysop's list of nodes shows of the game.
void ReportProgress(const GameCounters& c, int16_t question) {
    Door.ProgressQuestion = question;
    Door.ProgressQuestions = static_cast<int16_t>(c.QuestionNumber - 1 + c.QuestionsLeft);
    Door.ProgressScore = c.Score;
    Door.ProgressRight = c.RightCount;
    Door.ProgressWrong = c.WrongCount;
}

void ShowStatValues(const GameCounters& c) {
    Show(BoardNumber(c.RightCount), 11, 17, 33, 1, 0, 1);
    Show(BoardNumber(c.QuestionsLeft), 11, 17, 69, 1, 0, 1);
    Show(BoardNumber(c.WrongCount), 11, 19, 33, 1, 0, 1);
    Show(BoardNumber(c.Score), 11, 19, 61, 1, 0, 1);
}

// The question number (or "Bonus Question:") and rows 7 to 14.
void ClearQuestionArea() {
    OutputStep step;
    ClrMol(5, 3, 15, 0);
    for (int row = 7; row <= 14; ++row) ClrEol(row, 1, 0);
    step.End();
}

[[noreturn]] void OutOfQuestions(const GameCounters& c) {
    OutputStep step;
    ClearQuestionArea();
    Show("}***} Sorry, you're out of questions for today! }***}", 12, 10, 0, 1, 1, 1);
    ClrEol(16, 1, 0);
    Show("Final Stats:", 12, 16, 3, 1, 0, 0);
    step.End();
    PressEnter();
    EndGame(c);
}

[[noreturn]] void BonusQuestion(GameCounters& c, QuestionDraw& draw) {
    ClearQuestionArea();
    // Drawn before it is announced: a bank with nothing left gives no bonus.
    std::optional<QuestionRecord> question = Draw(draw);
    if (!question) OutOfQuestions(c);

    Show("}***} Congratulations!  You've earned a bonus question! }***}", 12, 10, 0, 1, 1, 1);
    PressEnter();
    ShowFile(BOARD_SCREEN, 0, 1);
    OutputStep board;
    Show("Bonus Question:", 12, 5, 3, 1, 0, 0);
    ShowQuestion(*question);
    board.End();

    switch (AskAnswer(*question)) {
        case Answer::Quit:
            sessionlog::GameOutcome("quit");
            EndGame(c);
        case Answer::Right: {
            BonusAward award = BonusAwardFor(c.RightCount);
            c.Score += award.Points;
            ++c.RightCount;
            ReportProgress(c, c.QuestionNumber - 1);
            OutputStep step;
            Show("}That's} Right!", 12, 13, 52, 1, 0, 1);
            Show(award.Line, 12, 14, 52, 1, 0, 1);
            step.End();
            PressEnter();
            break;
        }
        case Answer::Wrong:
            // The board counts no wrong bonus answer; the log does.
            ++Door.ProgressWrong;
            Show("}Sorry, that's} Wrong!", 12, 14, 55, 1, 0, 1);
            PressEnter();
            break;
    }

    OutputStep stats;
    ClearQuestionArea();
    ClrEol(16, 1, 0);
    Show("Final Stats:", 12, 16, 3, 1, 0, 0);
    ShowStatValues(c);
    stats.End();
    PressEnter();
    EndGame(c);
}

// Temporary files of a door that was killed while it rewrote a file, in the
// door's directory and the drop file's; for a drop file that is a link, also
// beside the file it names, where its write-back makes them.
void RemoveLeftovers() {
    const std::string drop = files::Resolve(Door.DropFilePath);
    std::vector<std::string> dirs = {".", files::DirectoryOf(drop)};
    if (std::optional<std::string> linked = files::LinkedDirectory(drop)) dirs.push_back(*linked);
    files::RemoveStaleTemporaries(dirs, STALE_TEMPORARY_SECONDS);
}

}  // namespace

BonusAward BonusAwardFor(int16_t RightCount) {
    if (RightCount >= 20) return {10000, "You earned }10,000} points!"};
    if (RightCount >= 16) return {7000, "You earned }7000} points!"};
    return {5000, "You earned }5000} points!"};
}

std::string BoardNumber(int32_t Value) {
    return Value < 0 ? std::to_string(Value) : " " + std::to_string(Value);
}

void ShowQuestion(const QuestionRecord& Question) {
    OutputStep step;
    Show(Question.QuestionText, 14, 7, 3, 1, 0, 0);
    Show(Question.AnswerA, 14, 9, 0, 1, 1, 0);
    Show(Question.AnswerB, 14, 10, 0, 1, 1, 0);
    Show(Question.AnswerC, 14, 11, 0, 1, 1, 0);
    step.End();
}

Answer AskAnswer(const QuestionRecord& Question) {
    for (;;) {
        Show("[ ] Enter Choice", 11, 13, 20, 1, 0, 0);
        InputLine(1, 0, 0, 0, 1, "", 0, 0, 13, 21, 0);
        std::string answer = dropfile::Upper(Door.InputResult);
        if (answer == "Q") return Answer::Quit;
        if (answer == "A" || answer == "B" || answer == "C")
            return answer == Question.CorrectLetter ? Answer::Right : Answer::Wrong;
    }
}

void ShowStats(const GameCounters& Counters) {
    OutputStep step;
    ClrMol(17, 33, 8, 0);
    ClrMol(17, 69, 8, 0);
    ClrMol(19, 33, 8, 0);
    ClrMol(19, 61, 8, 0);
    ShowStatValues(Counters);
    step.End();
}

void EndGame(const GameCounters& Counters) {
    if (Door.SessionEnd.empty()) sessionlog::GameOutcome("finished");
    // The play is on record before the top ten is touched: whatever that step
    // meets (a stop while another node holds the list, a full disk, a kill),
    // the caller has had the day's game.
    if (Counters.PlayCounts) {
        RecordPlay(Caller.UserName);
        RecordLeagueGame(Counters.Score);
    }
    UpdateTopTen(Counters.Score);
    TopTenPrompt("Y");
    LeagueTopTenPrompt();
    ClearScreen(0);
    ExitDoor("Y");
}

void PlayGame(const RandomSource& Random) {
    GameCounters c;  // a game ended before the quiz reports a score of 0

    ClearScreen(0);
    DetectTerminal();
    if (Caller.AnsiActive == 0) {
        sessionlog::GameOutcome("no-ansi");
        Show("Sorry....You need ANSI to use this door!", 15, 5, 5, 0, 0, 0);
        PressEnter();
        ClearScreen(0);
        ExitDoor("Y");
    }

    // The opening screen with its names and prompt: one write, at the wait.
    OutputStep opening;
    ClearScreen(0);
    ShowFile(OPEN_SCREEN, 0, 1);
    Show("Running on: ", 15, 18, 28, 0, 0, 0);
    Show("Your Sysop: ", 15, 19, 28, 0, 0, 0);
    Show(Door.BbsName, 12, 18, 40, 0, 0, 0);
    Show(Caller.SysopName, 12, 19, 40, 0, 0, 0);
    ClrEol(22, 1, 0);
    PressEnter();
    opening.End();

    // Bulletins a killed door left behind the data file, and its temporary
    // files; here rather than at start, so the caller's first screen does
    // not wait for them.
    RepairBulletins();
    RemoveLeftovers();
    if (HasPlayedToday(Caller.UserName)) {
        sessionlog::GameOutcome("played-today");
        ClearScreen(0);
        Show("Sorry....You already played ~Brimvale Trivia~ today!", 12, 3, 0, 1, 1, 1);
        Show("Please come back and play ~Brimvale Trivia~ tomorrow.", 12, 4, 0, 1, 1, 1);
        PressEnter();
        EndGame(c);
    }

    c.QuestionsLeft = ReadQuestionsPerDay();
    c.PlayCounts = false;  // until the first question is on the board
    QuestionDraw draw(Random);
    draw.StartGame();
    ShowFile(INSTRUCTIONS_SCREEN, 1, 1);
    ShowFile(BOARD_SCREEN, 0, 1);

    // The questions' turns are one step: each wait in it sends what came
    // before it, so the caller gets one write per wait: the board cleared
    // after a question with the next one and its prompt, then the verdict
    // with the figures and the press-ENTER prompt.
    OutputStep turns;
    for (;;) {
        std::optional<QuestionRecord> question = Draw(draw);
        if (!question) {
            // Not one question in the whole bank: the caller hears only the
            // game's own words, so the sysop must hear why.
            if (!c.PlayCounts) ReportUnusableBank();
            turns.End();
            // The bank is used up before the day's count: the last values stand.
            ShowStats(c);
            OutOfQuestions(c);
        }
        c.PlayCounts = true;
        ReportProgress(c, c.QuestionNumber);
        Show(BoardNumber(c.QuestionNumber), 15, 5, 13, 1, 0, 0);
        ShowQuestion(*question);

        Answer answer = AskAnswer(*question);
        if (answer == Answer::Quit) {
            sessionlog::GameOutcome("quit");
            turns.End();
            EndGame(c);
        }
        if (answer == Answer::Right) {
            Show("}That's} Right!", 12, 14, 55, 1, 0, 1);
            ++c.RightCount;
            c.Score += POINTS_RIGHT;
        } else {
            Show("}Sorry, that's} Wrong!", 12, 14, 55, 1, 0, 1);
            ++c.WrongCount;
            c.Score = c.Score > 0 ? c.Score - POINTS_WRONG : 0;
        }
        --c.QuestionsLeft;
        ++c.QuestionNumber;
        ReportProgress(c, c.QuestionNumber - 1);

        ShowStats(c);
        PressEnter();
        ClrEol(7, 1, 0);
        for (int row = 9; row <= 11; ++row) ClrMol(row, 23, 30, 0);
        ClrMol(14, 50, 28, 0);
        ClrMol(5, 13, 3, 0);

        if (c.QuestionsLeft <= 0) {
            turns.End();
            if (c.RightCount >= BONUS_THRESHOLD) BonusQuestion(c, draw);
            OutOfQuestions(c);
        }
    }
}

void RunGame(const std::string& CommandLine) { RunGame(commandline::FromLine(CommandLine)); }

void NameGame() {
    Door.ProgramTitle = "Brimvale Trivia";
    Door.ProgramVersion = " v1.0";
    Door.ProgramShortName = "brimval";
    Door.KeyboardTimeout = 240;
}

void RunGame(const commandline::Arguments& Arguments) {
    NameGame();
    InitDoor(Arguments);
    DoorEntry([] {
        RequireWritableDoorDirectory();
        PlayGame(SystemRandomSource());
    });
}
