// The pieces of the game's main sequence, apart so tests can drive them.
#pragma once
#include <cstdint>
#include <string>

#include "game/questions.h"

// The screens the game shows: the opening, the instructions, the board.
inline constexpr const char* OPEN_SCREEN = "open.ans";
inline constexpr const char* INSTRUCTIONS_SCREEN = "instruct.ans";
inline constexpr const char* BOARD_SCREEN = "main.ans";
inline constexpr const char* GAME_SCREENS[] = {OPEN_SCREEN, INSTRUCTIONS_SCREEN, BOARD_SCREEN};

constexpr int32_t POINTS_RIGHT = 1000;
constexpr int32_t POINTS_WRONG = 500;
constexpr int16_t BONUS_THRESHOLD = 10;

// The game's counters, as they stand when the quiz begins.
struct GameCounters {
    int16_t QuestionsLeft = 0;
    int16_t RightCount = 0;  // bonus included
    int16_t WrongCount = 0;
    int32_t Score = 0;
    int16_t QuestionNumber = 1;
    // Whether the end sequence records the play: a quiz that could not ask a
    // single question (an empty bank) uses up nobody's day.
    bool PlayCounts = true;
};

enum class Answer { Right, Wrong, Quit };

struct BonusAward {
    int32_t Points;
    const char* Line;  // with its colour codes
};
// The award for a right bonus answer after RightCount right answers; 20 and
// more earn the top award.
BonusAward BonusAwardFor(int16_t RightCount);

// Decimal with one leading blank in place of a plus sign.
std::string BoardNumber(int32_t Value);

// The question and its three answers on the board.
void ShowQuestion(const QuestionRecord& Question);
// Asks until A, B, C or Q is typed (any case).
Answer AskAnswer(const QuestionRecord& Question);
// Clears and redraws the four statistics.
void ShowStats(const GameCounters& Counters);
// The play recorded (a caller stopped or hung up anywhere after this has
// still played), the top ten, the list, back to the BBS. Never returns.
[[noreturn]] void EndGame(const GameCounters& Counters);

// RunGame after InitDoor: terminal check, opening screen, daily-play check,
// the quiz with questions drawn through Random, the end sequence.
[[noreturn]] void PlayGame(const RandomSource& Random);
