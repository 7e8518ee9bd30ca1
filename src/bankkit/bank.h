// The question bank: 30 files "quesnu1".."quesnu30" of ten 166-byte records
// (question 75, answers A, B, C 30 each, the right letter 1), and a readable
// source form of it that sysops edit.
#pragma once
#include <string>
#include <vector>

namespace bank {

constexpr int Files = 30;
constexpr int RecordsPerFile = 10;
constexpr int RecordSize = 166;
constexpr size_t QuestionWidth = 75;
constexpr size_t AnswerWidth = 30;

struct Question {
    std::string text, a, b, c;
    std::string right;  // "A", "B" or "C"
    int file = 0, record = 0;  // where it stands in the bank, 1-based
    int sourceLine = 0;        // where it began in the source, 0 if none
};

// One problem found, with its place ("quesnu7 record 3" or "questions.txt line 12").
struct Problem {
    std::string where, what;
};

std::string FileName(int file);  // "quesnu7"

// Source form: blocks of "Q:", "A:", "B:", "C:", "Right:" lines; "#" lines and
// blank lines between blocks are ignored.
std::vector<Question> ParseSource(const std::string& text, const std::string& sourceName,
                                  std::vector<Problem>& problems);
std::string FormatSource(const std::vector<Question>& questions);

std::string PackRecord(const Question& q);
Question UnpackRecord(const std::string& bytes);  // exactly RecordSize bytes

// Field rules shared by the source check and the bank check.
void CheckQuestion(const Question& q, const std::string& where, std::vector<Problem>& problems);
void CheckDuplicates(const std::vector<Question>& questions,
                     const std::vector<std::string>& places, std::vector<Problem>& problems);

// Reads every record of a bank directory; missing files and short files are
// problems, records past the end are skipped.
std::vector<Question> ReadBank(const std::string& dir, std::vector<Problem>& problems);

// Writes the bank into dir: all files are built in a temporary directory and
// then moved in, so a failure never leaves a half-written bank.
bool WriteBank(const std::vector<Question>& questions, const std::string& dir,
               std::string& error);

}  // namespace bank
